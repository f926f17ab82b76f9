// Check every error's message, the status classification, and the
// retry and unwrapping rules.
#include "error.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using N = Status::Name;

TEST(Error, MessageOfEveryVariant) {
  struct Case {
    Error error;
    const char* message;
  } cases[] = {
      {Error::LibraryLoad{"/x/lib.so", {"cannot open it"}},
       "could not load the Vantrel client library from /x/lib.so: cannot open it"},
      {Error::MissingSymbol{"/x/lib.so", "viErrCode"},
       "the Vantrel client library at /x/lib.so does not export viErrCode"},
      {Error::LibraryNotFound{}, "no Vantrel client library found; pass --library or set VANTREL_LIBRARY"},
      {Error::ApplicationNotStarted{"Zelkor_Oak"}, "the application is not running (no Zelkor_Oak server)"},
      {Error::FailedToConnect{N::FailedToConnect}, "could not connect to the running application: FailedToConnect"},
      {Error::Busy{N::SwBusy}, "the application is busy; retry the command"},
      {Error::PreconditionFailed{"LA"}, "command needs the LA page to be open first"},
      {Error::PageLimitReached{}, "the application is holding its maximum number of pages; close one first"},
      {Error::UnspecifiedFailure{}, "the application refused the command without giving a reason"},
      {Error::Timeout{30s}, "command did not finish within 30s"},
      {Error::Command{Status::from_code(7777)}, "command failed: Other(7777)"},
      {Error::InteriorNul{}, "command contains an interior NUL byte and cannot be sent"},
      {Error::InvalidArgument{"find", "too many"}, "invalid find: too many"},
      {Error::UnquotableParameter{"parameter is empty"},
       "parameter cannot be expressed in a command: parameter is empty"},
      {Error::MissingFileExtension{"the image path", ".png"},
       "the image path must name a file with an extension, such as .png"},
      {Error::NothingToExport{"exerciser"}, "the exerciser report has no rows, so there is nothing to export"},
      {Error::ReportTooLargeToScan{12500000, 10000000},
       "the report holds 12500000 rows, more than the 10000000 that can be read in one go; narrow the capture"},
      {Error::UnknownColumn{"Dat", {"Time", "Data"}}, "no column named Dat; the report has Time, Data"},
      {Error::UnknownColumn{"Dat", {}}, "no column named Dat; the report has "},
      {Error::NoTimestampColumn{{"Time", "Data"}},
       "the report has no timestamp column (one whose name begins with Timestamp); it has Time, Data"},
      {Error::BaselineUnreadable{"good.csv", "it holds no header line"},
       "could not read the baseline good.csv: it holds no header line"},
      {Error::BaselineColumnsDiffer{"good.csv", {"Timestamp", "Data"}, {"Timestamp", "Addr", "Data"}},
       "the baseline good.csv has the columns Timestamp, Data; the report has Timestamp, Addr, Data"},
      {Error::TempDirUnavailable{"/tmp/gone", "No such file or directory"},
       "could not make a temporary folder in /tmp/gone: No such file or directory"},
      {Error::UnexpectedReply{"a row or column count"}, "could not make sense of a row or column count"},
      {Error::NotUtf8{*check_utf8("ab\xff")},
       "the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
      {Error::Unsupported{"export_report", "no layout"}, "export_report is not available over Vantrel: no layout"},
      {Error::TargetNotFound{2, "X"}, "could not find X (find step 2)"},
      {Error::UnknownSignal{1, "Addr", "Value searches use the label name alone."},
       "find step 1: the capture has no signal named Addr. Value searches use the label name alone."},
      {Error::Cancelled{}, "the call was cancelled"},
      {Error::ViewLeftMoved{Error::TargetNotFound{2, "X"}, true},
       "could not find X (find step 2); the waveform view was left moved, but the image was written"},
      {Error::ViewLeftMoved{Error::TargetNotFound{2, "X"}, false},
       "could not find X (find step 2); the waveform view was left moved"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(Error, DurationsInTheirLargestWholeUnit) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {
      {30s, "30s"}, {1500ms, "1.5s"}, {250ms, "250ms"}, {250us, "250µs"}, {100ns, "100ns"}, {0ns, "0ns"},
      {1s + 1ns, "1.000000001s"}, {1250us, "1.25ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_duration(c.d), c.text) << c.d.count();
}

TEST(Error, FromStatusClassifiesTheCommandPath) {
  struct Case {
    Status status;
    Error error;
  } cases[] = {
      {N::FailedToCommunicate, Error::Busy{N::FailedToCommunicate}},
      {N::PreviousCmdProcessing, Error::Busy{N::PreviousCmdProcessing}},
      {N::SwBusy, Error::Busy{N::SwBusy}},
      {N::DecodeExportNotReady, Error::Busy{N::DecodeExportNotReady}},
      {N::WaveformNotReady, Error::Busy{N::WaveformNotReady}},
      {N::DllNotReady, Error::Busy{N::DllNotReady}},
      {N::SubWndInvalid, Error::PreconditionFailed{"any"}},
      {N::LaSubWndInvalid, Error::PreconditionFailed{"LA"}},
      {N::PaSubWndInvalid, Error::PreconditionFailed{"PA"}},
      {N::PxSubWndInvalid, Error::PreconditionFailed{"PX"}},
      {N::SubWndCntExceed, Error::PageLimitReached{}},
      {N::ApplicationNotStarted, Error::UnspecifiedFailure{}},
      {N::NoError, Error::Command{N::NoError}},
      {N::FailedToConnect, Error::Command{N::FailedToConnect}},
      {N::CaptureNotRunning, Error::Command{N::CaptureNotRunning}},
      {Status::from_code(7777), Error::Command{Status::from_code(7777)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Error::from_status(c.status), c.error) << c.status.text();
  EXPECT_EQ(Error::from_status(N::NoError).message(), "command failed: NoError");
}

TEST(Error, OnlyBusyIsRetryableLookingThroughViewLeftMoved) {
  Error busy = Error::Busy{N::SwBusy};
  EXPECT_TRUE(busy.is_retryable());
  EXPECT_FALSE(Error(Error::Command{N::SwBusy}).is_retryable());
  EXPECT_FALSE(Error(Error::Timeout{1s}).is_retryable());

  Error moved = Error::ViewLeftMoved{Error::ViewLeftMoved{busy, false}, true};
  EXPECT_TRUE(moved.is_retryable());
  EXPECT_EQ(moved.underlying(), busy);
  EXPECT_FALSE(Error(Error::ViewLeftMoved{Error::TargetNotFound{0, "x"}, false}).is_retryable());
  EXPECT_EQ(busy.underlying(), busy);
}

TEST(Error, SourceChainOnlyForLoaderAndDecodingErrors) {
  EXPECT_EQ(Error(Error::LibraryLoad{"p", {"dl says no"}}).source(), "dl says no");
  EXPECT_EQ(Error(Error::NotUtf8{*check_utf8("\xe2\x82")}).source(), "incomplete utf-8 byte sequence from index 0");
  EXPECT_EQ(Error(Error::MissingSymbol{"p", "viRead"}).source(), std::nullopt);
  EXPECT_EQ(Error(Error::ViewLeftMoved{Error::LibraryLoad{"p", {"x"}}, false}).source(), std::nullopt);
}

TEST(Error, CopiesOwnTheirNestedCause) {
  Error copy = Error::Busy{N::SwBusy};
  {
    Error original = Error::ViewLeftMoved{Error::UnknownColumn{"a", {"b"}}, true};
    copy = original;
  }
  EXPECT_EQ(copy.message(), "no column named a; the report has b; the waveform view was left moved, but the image was written");
}

}  // namespace
}  // namespace vantrel
