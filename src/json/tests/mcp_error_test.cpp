// Check that every core error becomes the JSON-RPC error an agent can act
// on: code, the error's own message, and the whole data object.
#include "mcp_error.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using N = Status::Name;

TEST(ToMcpError, EveryVariant) {
  struct Case {
    Error error;
    bool unsafe_to_repeat;
    std::int32_t code;
    const char* message;
    const char* data;
  } cases[] = {
      {Error::LibraryLoad{"/x/lib.so", {"cannot open it"}}, false, -32603,
       "could not load the Vantrel client library from /x/lib.so: cannot open it",
       R"j({"kind":"library_unavailable","retryable":false,"remedy":"pass --library PATH or set VANTREL_LIBRARY"})j"},
      {Error::MissingSymbol{"/x/lib.so", "viErrCode"}, false, -32603,
       "the Vantrel client library at /x/lib.so does not export viErrCode",
       R"j({"kind":"library_unavailable","retryable":false})j"},
      {Error::LibraryNotFound{}, false, -32603,
       "no Vantrel client library found; pass --library or set VANTREL_LIBRARY",
       R"j({"kind":"library_unavailable","retryable":false})j"},
      {Error::ApplicationNotStarted{"Zelkor_Oak"}, false, -32603,
       "the application is not running (no Zelkor_Oak server)",
       R"j({"kind":"application_not_started","retryable":false,"server_name":"Zelkor_Oak"})j"},
      {Error::FailedToConnect{N::FailedToConnect}, false, -32603,
       "could not connect to the running application: FailedToConnect",
       R"j({"kind":"failed_to_connect","retryable":true,"status_code":3})j"},
      {Error::Busy{N::SwBusy}, true, -32603, "the application is busy; retry the command",
       R"j({"kind":"busy","retryable":true,"status_code":1004})j"},
      {Error::PreconditionFailed{"PX"}, false, -32600, "command needs the PX page to be open first",
       R"j({"kind":"precondition_failed","retryable":false,"required_page":"PX","remedy":"no exerciser page is in front: open a capture first (`vantrel open PATH` / `open_capture`), or close the pages in front of one (`vantrel close` / `close_capture`)"})j"},
      {Error::PageLimitReached{}, true, -32600,
       "the application is holding its maximum number of pages; close one first",
       R"j({"kind":"page_limit_reached","retryable":false,"remedy":"call close_capture, then retry"})j"},
      {Error::UnspecifiedFailure{}, false, -32603, "the application refused the command without giving a reason",
       R"j({"kind":"unspecified_failure","retryable":false,"note":"the application returned a bare failure; its status code is indistinguishable from application-not-started on the wire"})j"},
      {Error::Timeout{300s}, false, -32603, "command did not finish within 300s",
       R"j({"kind":"timeout","retryable":true,"waited_ms":300000})j"},
      {Error::Timeout{300s}, true, -32603, "command did not finish within 300s",
       R"j({"kind":"timeout","retryable":false,"waited_ms":300000,"reason":"the application may already have run this command and been slow to answer, so sending it again could apply it twice; check the current state before deciding"})j"},
      {Error::Timeout{1500ms + 999us}, false, -32603, "command did not finish within 1.500999s",
       R"j({"kind":"timeout","retryable":true,"waited_ms":1500})j"},
      {Error::Command{Status::from_code(1020)}, false, -32603, "command failed: Other(1020)",
       R"j({"kind":"command_failed","retryable":false,"status_code":1020})j"},
      {Error::Command{Status::Name::ConnectionNotValid}, false, -32603, "command failed: ConnectionNotValid",
       R"j({"kind":"command_failed","retryable":true,"status_code":4})j"},
      {Error::Command{Status::Name::ConnectionLost}, false, -32603, "command failed: ConnectionLost",
       R"j({"kind":"command_failed","retryable":true,"status_code":5})j"},
      {Error::Command{Status::Name::ConnectionNotValid}, true, -32603, "command failed: ConnectionNotValid",
       R"j({"kind":"command_failed","retryable":false,"status_code":4,"reason":"the connection dropped while this command was under way, so the application may have run it; check the current state before sending it again"})j"},
      {Error::InteriorNul{}, false, -32602, "command contains an interior NUL byte and cannot be sent",
       R"j({"kind":"invalid_parameter","retryable":false,"reason":"interior NUL byte"})j"},
      {Error::InvalidArgument{"time_per_div", "must be positive"}, false, -32602,
       "invalid time_per_div: must be positive",
       R"j({"kind":"invalid_parameter","retryable":false,"parameter":"time_per_div","reason":"must be positive"})j"},
      {Error::UnquotableParameter{"parameter is empty"}, false, -32602,
       "parameter cannot be expressed in a command: parameter is empty",
       R"j({"kind":"invalid_parameter","retryable":false,"reason":"parameter is empty"})j"},
      {Error::MissingFileExtension{"the report path", ".csv"}, false, -32602,
       "the report path must name a file with an extension, such as .csv",
       R"j({"kind":"invalid_parameter","retryable":false,"reason":"the report path must name a file with an extension, such as .csv"})j"},
      {Error::NothingToExport{"Exerciser"}, false, -32600,
       "the Exerciser report has no rows, so there is nothing to export",
       R"j({"kind":"nothing_to_export","retryable":false,"reason":"the Exerciser report has no rows; capture something, or wait for the analysis to finish, before exporting"})j"},
      {Error::ReportTooLargeToScan{12500000, 10000000}, false, -32602,
       "the report holds 12500000 rows, more than the 10000000 that can be read in one go; narrow the capture",
       R"j({"kind":"report_too_large_to_scan","retryable":false,"reason":"the report holds 12500000 rows, more than the 10000000 that can be read in one go; capture less, or export it to a file instead"})j"},
      {Error::UnknownColumn{"Dat", {"Time", "Data"}}, false, -32602, "no column named Dat; the report has Time, Data",
       R"j({"kind":"unknown_column","retryable":false,"column":"Dat","did_you_mean":"Data","available_columns":["Time","Data"],"reason":"omit the column to search every field; naming one that is not in the report is refused rather than widened"})j"},
      {Error::UnknownColumn{"Dat", {}}, false, -32602, "no column named Dat; the report has ",
       R"j({"kind":"unknown_column","retryable":false,"column":"Dat","available_columns":[],"reason":"omit the column to search every field; naming one that is not in the report is refused rather than widened"})j"},
      {Error::NoTimestampColumn{{"Time", "Data"}}, false, -32600,
       "the report has no timestamp column (one whose name begins with Timestamp); it has Time, Data",
       R"j({"kind":"no_timestamp_column","retryable":false,"available_columns":["Time","Data"],"reason":"intervals are measured between the rows' timestamps, and this report has no column whose name begins with Timestamp to read them from"})j"},
      {Error::BaselineUnreadable{"good.csv", "it holds no header line"}, false, -32602,
       "could not read the baseline good.csv: it holds no header line",
       R"j({"kind":"baseline_unreadable","retryable":false,"path":"good.csv","reason":"it holds no header line"})j"},
      {Error::BaselineColumnsDiffer{"good.csv", {"Timestamp", "Data"}, {"Timestamp", "Addr", "Data"}}, false, -32602,
       "the baseline good.csv has the columns Timestamp, Data; the report has Timestamp, Addr, Data",
       R"j({"kind":"baseline_columns_differ","retryable":false,"path":"good.csv","baseline_columns":["Timestamp","Data"],"report_columns":["Timestamp","Addr","Data"],"reason":"rows can be compared only between reports of the same columns: export the baseline with export_report's default layout from a capture of the same kind"})j"},
      {Error::TempDirUnavailable{"/tmp/gone", "No such file or directory"}, false, -32603,
       "could not make a temporary folder in /tmp/gone: No such file or directory",
       R"j({"kind":"temp_dir_unavailable","retryable":false,"path":"/tmp/gone","reason":"No such file or directory"})j"},
      {Error::UnexpectedReply{"a row or column count"}, false, -32603, "could not make sense of a row or column count",
       R"j({"kind":"unexpected_reply","retryable":false,"what":"a row or column count"})j"},
      {Error::NotUtf8{*check_utf8("ab\xff")}, false, -32603,
       "the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2",
       R"j({"kind":"response_not_utf8","retryable":false})j"},
      {Error::Unsupported{"export_report", "the Exerciser report has one layout"}, false, -32601,
       "export_report is not available over Vantrel: the Exerciser report has one layout",
       R"j({"kind":"unsupported","retryable":false,"tool":"export_report","reason":"the Exerciser report has one layout"})j"},
      {Error::TargetNotFound{2, "the 3rd rising edge of CLK(0)"}, false, -32600,
       "could not find the 3rd rising edge of CLK(0) (find step 2)",
       R"j({"kind":"target_not_found","retryable":false,"step":2,"what":"the 3rd rising edge of CLK(0)","view_restored":true})j"},
      {Error::UnknownSignal{1, "Addr", "Value searches use the label name alone."}, false, -32602,
       "find step 1: the capture has no signal named Addr. Value searches use the label name alone.",
       R"j({"kind":"unknown_signal","retryable":false,"step":1,"signal":"Addr","view_restored":true,"reason":"Value searches use the label name alone. Names are matched exactly, case included."})j"},
      {Error::ViewLeftMoved{Error::TargetNotFound{2, "X"}, true}, false, -32600,
       "could not find X (find step 2); the waveform view was left moved, but the image was written",
       R"j({"kind":"target_not_found","retryable":false,"step":2,"what":"X","view_restored":false,"image_written":true})j"},
      {Error::ViewLeftMoved{Error::Busy{N::WaveformNotReady}, false}, false, -32603,
       "the application is busy; retry the command; the waveform view was left moved",
       R"j({"kind":"busy","retryable":true,"status_code":1024,"view_restored":false,"image_written":false})j"},
  };
  for (const auto& c : cases) {
    const McpError mapped = to_mcp_error(c.error, c.unsafe_to_repeat);
    SCOPED_TRACE(std::string(c.message) + " (unsafe_to_repeat " + (c.unsafe_to_repeat ? "true" : "false") + ")");
    EXPECT_EQ(mapped.code, c.code);
    EXPECT_EQ(mapped.message, c.message);
    ASSERT_TRUE(mapped.data);
    // The order of the members carries no meaning, so compare them unordered.
    EXPECT_EQ(nlohmann::json::parse(mapped.data->dump()), nlohmann::json::parse(c.data));
  }
}

// Check that a file status of a call that sent a path gets the path and
// what to check about it, looked at through ViewLeftMoved, and that the same
// status without a path, or another status with one, gets neither.
TEST(ToMcpError, FileStatusesNameThePathSent) {
  const SentPath image{"/shots/a.png", PathUse::Written};
  const McpError moved =
      to_mcp_error(Error::ViewLeftMoved{Error::Command{N::InputFileDirInvalid}, false}, false, image);
  ASSERT_TRUE(moved.data);
  EXPECT_EQ(nlohmann::json::parse(moved.data->dump()),
            nlohmann::json::parse(R"j({"kind":"command_failed","retryable":false,"status_code":1010,"view_restored":false,"image_written":false,"path":"/shots/a.png","remedy":"the application could not write /shots/a.png: the path is resolved on the application's host, so check there that it is absolute and that its folder exists"})j"));
  for (const McpError& plain : {to_mcp_error(Error::Command{N::InputFileDirInvalid}, false),
                                to_mcp_error(Error::Command{N::CaptureNotRunning}, false, image)}) {
    ASSERT_TRUE(plain.data);
    EXPECT_FALSE(plain.data->contains("path")) << plain.message;
    EXPECT_FALSE(plain.data->contains("remedy")) << plain.message;
  }
}

}  // namespace
}  // namespace vantrel
