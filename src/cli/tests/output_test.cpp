// Check what vantrel prints for results, summaries and failures, as tables of
// records and the exact text they give.
#include "output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"
#include "export_file.hpp"
#include "report_export.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(Output, FailureWithItsCauses) {
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("cause " + std::to_string(i));
  struct Case {
    Failure failure;
    std::string text;
  } cases[] = {
      {{"could not write to standard output", {}}, "Error: could not write to standard output\n"},
      {{"could not connect to the application", {"the application is busy; retry the command"}},
       "Error: could not connect to the application\n\nCaused by:\n    the application is busy; retry the command\n"},
      {{"could not load the Vantrel client library", {"no such library", "not found"}},
       "Error: could not load the Vantrel client library\n\nCaused by:\n    0: no such library\n    1: not found\n"},
      {{"m", eleven}, "Error: m\n\nCaused by:\n    0: cause 0\n    1: cause 1\n    2: cause 2\n    3: cause 3\n"
                      "    4: cause 4\n    5: cause 5\n    6: cause 6\n    7: cause 7\n    8: cause 8\n"
                      "    9: cause 9\n   10: cause 10\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_text(c.failure), c.text) << c.failure.message;
}

TEST(Output, FailuresFromErrors) {
  const Error load = Error::LibraryLoad{"/x/lib.so", {"cannot open shared object file"}};
  const Error busy = Error::Busy{Status::Name::SwBusy};
  EXPECT_EQ(with_causes("could not load the Vantrel client library", load),
            (Failure{"could not load the Vantrel client library",
                     {"could not load the Vantrel client library from /x/lib.so: cannot open shared object file",
                      "cannot open shared object file"}}));
  EXPECT_EQ(with_causes("could not connect to the application", busy),
            (Failure{"could not connect to the application", {"the application is busy; retry the command"}}));
  EXPECT_EQ(from_error(busy), (Failure{"the application is busy; retry the command", {}}));
  EXPECT_EQ(from_error(Error::NotUtf8{{"a\xff", 1, 1}}),
            (Failure{"the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1",
                     {"invalid utf-8 sequence of 1 bytes from index 1"}}));
}

TEST(Output, ChangesInPercent) {
  const struct {
    std::optional<double> percent;
    const char* text;
  } cases[] = {
      {0.0, "0%"},  {100.0, "+100%"}, {-100.0, "-100%"}, {-14.285714, "-14.3%"},
      {0.04, "0%"}, {-0.04, "0%"},    {2.25, "+2.3%"},   {std::nullopt, "new"},
  };
  for (const auto& c : cases) EXPECT_EQ(change_text(c.percent), c.text) << c.text;
}

TEST(Output, TenthsOfSeconds) {
  struct Case {
    std::chrono::nanoseconds waited;
    const char* text;
  } cases[] = {
      {0ns, "0.0"},          {49'999'999ns, "0.0"}, {50ms, "0.1"},         {1s, "1.0"},
      {12'349ms, "12.3"},    {12'350ms, "12.4"},    {3'599'960ms, "3600.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tenths_of_seconds(c.waited), c.text) << c.waited.count();
}

TEST(Output, ShortestDecimal) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {42.5, "42.5"}, {100, "100"}, {0, "0"}, {0.1, "0.1"}, {-3.25, "-3.25"}, {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text) << c.text;
}

TEST(Output, CaptureStatus) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    CaptureStatus status;
    const char* text;
  } cases[] = {
      {{42.5, "Wait For Trigger", false, true}, "state\tWait For Trigger\nready\tfalse\ntriggered\ttrue\nprogress\t42.5%\n"},
      {{100, "Analysis Finished", true, false}, "state\tAnalysis Finished\nready\ttrue\ntriggered\tfalse\nprogress\t100%\n"},
      {{std::nullopt, "Idle", true, false}, "state\tIdle\nready\ttrue\ntriggered\tfalse\nprogress\t-\n"},
      {{inf, "Idle", true, false}, "state\tIdle\nready\ttrue\ntriggered\tfalse\nprogress\t-\n"},
      {{std::numeric_limits<double>::quiet_NaN(), "Idle", true, false},
       "state\tIdle\nready\ttrue\ntriggered\tfalse\nprogress\t-\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(capture_status_text(c.status), c.text) << c.text;
}

TEST(Output, CaptureWait) {
  const CaptureWait settled{{100, "Analysis Finished", true, true}, 1'250ms, 3, true};
  EXPECT_EQ(capture_wait_text(settled),
            "settled\ttrue\nstate\tAnalysis Finished\ntriggered\ttrue\nwaited\t1.3s\npolls\t3\n");
  const CaptureWait busy{{std::nullopt, "Capturing", false, false}, 30'040ms, 33, false};
  EXPECT_EQ(capture_wait_text(busy), "settled\tfalse\nstate\tCapturing\ntriggered\tfalse\nwaited\t30.0s\npolls\t33\n");
}

// A page of `n` rows from `offset`.
TransactionPage page_of(std::uint64_t offset, std::uint64_t n, std::uint64_t total_rows, std::uint64_t total_matched,
                        bool filtered) {
  TransactionPage page;
  page.headers = {"Timestamp", "Data"};
  page.rows.assign(n, {"0 ns", "0x1F"});
  page.offset = offset;
  page.total_rows = total_rows;
  page.total_matched = total_matched;
  page.filtered = filtered;
  return page;
}

// Check the status lines of waits, a phase with line ends in it kept on one line.
TEST(Output, StatusLinesOfWaits) {
  // Plain texts in the table: mingw's gcc takes a table of strings for one
  // that may be read before it is made (-Wmaybe-uninitialized).
  struct Case {
    std::optional<double> progress;
    const char* state;
    std::chrono::nanoseconds waited;
    std::uint64_t timeout;
    const char* text;
  } cases[] = {
      {42.5, "Wait For Trigger", 3140ms, 30, "# Wait For Trigger, 42.5%, 3.1s of 30s"},
      {std::nullopt, "Busy\r\nnow\t", 0ms, 0, "# Busy  now , -, 0.0s of 0s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wait_progress_text(CaptureStatus{c.progress, c.state, false, false}, c.waited, c.timeout), c.text);
  }
  EXPECT_EQ(export_wait_text({1250ms, 48213}), "# waiting for the application's export: 1.3s, 48213 bytes so far");
  EXPECT_EQ(export_wait_text({1250ms, 48213, 0, 2000}), "# waiting for the application's export: 1.3s, 48213 bytes so far");
  EXPECT_EQ(export_wait_text({1250ms, 48213, 741, 2000}),
            "# waiting for the application's export: 1.3s, 48213 bytes so far, 37%");
  EXPECT_EQ(export_wait_text({100ms, 9, 3, 3}), "# waiting for the application's export: 0.1s, 9 bytes so far, 100%");
}

TEST(Output, PageSummaries) {
  struct Case {
    TransactionPage page;
    const char* summary;
  } cases[] = {
      {page_of(0, 50, 1234, 1234, false), "rows 0-49 of 1234"},
      {page_of(1230, 4, 1234, 1234, false), "rows 1230-1233 of 1234"},
      {page_of(1300, 0, 1234, 1234, false), "no rows at offset 1300 of 1234"},
      {page_of(0, 0, 0, 0, false), "no rows at offset 0 of 0"},
      {page_of(1, 2, 12, 6, true), "rows 1-2 of 6 matched (12 scanned)"},
      // Past the last match, rows matched all the same.
      {page_of(6, 0, 12, 6, true), "no rows at offset 6 of 6 matched (12 scanned)"},
      {page_of(50, 0, 2001, 28, true), "no rows at offset 50 of 28 matched (2001 scanned)"},
      {page_of(0, 0, 12, 0, true), "no rows matched of 12 scanned"},
      {page_of(50, 0, 12, 0, true), "no rows matched of 12 scanned"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_summary(c.page), c.summary) << c.summary;
}

TEST(Output, PageSummaryLines) {
  TransactionPage exerciser = page_of(0, 2, 12, 12, false);
  exerciser.source = ReportSource::Exerciser;
  exerciser.marker_rows = 1;
  EXPECT_EQ(page_summary_line(exerciser), "# rows 0-1 of 12 from the exerciser report, 1 annotation rows\n");
  EXPECT_EQ(page_summary_line(page_of(0, 0, 9, 0, true)), "# no rows matched of 9 scanned from the logic analyzer report\n");
}

TEST(Output, TransactionsAsTsv) {
  TransactionPage page = page_of(0, 0, 0, 0, false);
  EXPECT_EQ(transactions_text(page), "Timestamp\tData\n");
  page.rows = {{"1 ns", ""}, {"", "** Capture Stopped"}};
  EXPECT_EQ(transactions_text(page), "Timestamp\tData\n1 ns\t\n\t** Capture Stopped\n");
  EXPECT_EQ(transactions_text(TransactionPage{}), "\n");
}

TEST(Output, TransactionSummaries) {
  TransactionSummary summary;
  summary.total_rows = 9;
  summary.total_matched = 9;
  EXPECT_EQ(summary_text(summary), "column\tvalue\trows\n");
  EXPECT_EQ(summary_line(summary), "# 9 rows from the logic analyzer report\n");

  summary.total_matched = 7;
  summary.filtered = true;
  summary.marker_rows = 1;
  summary.first_timestamp = "10 ns";
  summary.last_timestamp = "90 ns";
  summary.source = ReportSource::Exerciser;
  summary.groups = {{"Addr", {{"50h", 4}, {"", 2}}, 1, 3}, {"ACK", {{"ACK", 7}}, 0, 1}};
  EXPECT_EQ(summary_text(summary), "column\tvalue\trows\nAddr\t50h\t4\nAddr\t\t2\nACK\tACK\t7\n");
  EXPECT_EQ(summary_line(summary),
            "# 7 of 9 rows matched from the exerciser report, 1 annotation row, 10 ns to 90 ns; Addr: 1 row holds 1 "
            "other value\n");
  summary.marker_rows = 2;
  summary.groups = {{"Addr", {{"50h", 4}}, 3, 3}};
  EXPECT_EQ(summary_line(summary),
            "# 7 of 9 rows matched from the exerciser report, 2 annotation rows, 10 ns to 90 ns; Addr: 3 rows hold 2 "
            "other values\n");
  TransactionSummary one;
  one.total_rows = 1;
  one.total_matched = 1;
  EXPECT_EQ(summary_line(one), "# 1 row from the logic analyzer report\n");
}

TEST(Output, SummaryLinesOfExportsAndImages) {
  EXPECT_EQ(exported_line({"/tmp/r.csv", 9, ReportSource::LogicAnalyzer}, false),
            "# wrote 9 rows of the logic analyzer report to /tmp/r.csv\n");
  EXPECT_EQ(exported_line({"C:\\r.txt", 0, ReportSource::Exerciser}, false),
            "# wrote 0 rows of the exerciser report to C:\\r.txt\n");
  EXPECT_EQ(exported_line({"C:\\r.csv", 20, ReportSource::Exerciser}, true),
            "# wrote and checked 20 rows of the exerciser report to C:\\r.csv\n");
  EXPECT_EQ(image_line({std::nullopt, "C:\\a.png", std::nullopt, ViewState::Untouched}),
            "# wrote C:\\a.png showing the view as it was\n");
}

}  // namespace
}  // namespace vantrel
