// Tests of transaction queries: the plans, the temporary file and the page,
// against the scripted fake library writing real files in the temporary directory.
#include "transaction_query.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <utility>
#include <variant>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_adapter.hpp"
#include "trace_file.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

using testing::E;
using testing::FailsWith;
using testing::FakeClock;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::quoted_path;
using testing::fake_adapter;
using Adapter = testing::FakeAdapter;

constexpr std::int32_t la_sub_wnd_invalid = 1005, file_access_error = 1017;

// An export of `count` rows "{i} ns", Write or Read by turns, "0x{i}"; the
// rows listed in `markers` are annotation rows with a blank timestamp.
std::string export_text(std::uint64_t count, std::vector<std::uint64_t> markers = {}) {
  std::string text = "Timestamp,Type,Data,\r\n";
  for (std::uint64_t i = 0; i < count; ++i) {
    if (std::find(markers.begin(), markers.end(), i) != markers.end()) {
      text += E("") + "," + E("** Capture Stopped") + "\r\n";
    } else {
      text += E(std::to_string(i) + " ns") + "," + E(i % 2 == 0 ? "Write" : "Read") + "," + E("0x" + std::to_string(i)) + "\r\n";
    }
  }
  return text;
}

// A fake application whose report has `rows` rows and `columns` columns, and
// which writes `file` (when given) to the path of any export command.
struct FakeApp {
  FakeVisa visa;
  FakeClock clock;
  std::optional<std::string> file;
  FakeReply export_reply = FakeReply::none();

  FakeApp(std::uint64_t rows, std::uint64_t columns, std::optional<std::string> contents = std::nullopt)
      : file(std::move(contents)) {
    visa.state->replies = {FakeReply::text(std::to_string(rows)), FakeReply::text(std::to_string(columns))};
    visa.state->respond = [this](const std::string& command) {
      if (file) std::ofstream(quoted_path(command), std::ios::binary) << *file;
      return export_reply;
    };
  }
  FakeApp(const FakeApp&) = delete;

  Adapter adapter(CommandTrace* trace = nullptr) { return fake_adapter(visa, clock, 0, local_files(), trace); }

  // The commands sent after the row and column counts.
  std::vector<std::string> exports() const {
    const auto& sent = visa.state->sent;
    return {sent.begin() + std::min<std::size_t>(2, sent.size()), sent.end()};
  }
};

std::vector<std::string> first_cells(const TransactionPage& page) {
  std::vector<std::string> cells;
  for (const auto& row : page.rows) cells.push_back(row.empty() ? "" : row[0]);
  return cells;
}

void expect_nothing_left() {
  auto dir = private_temp_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::is_empty((*dir)->path())) << (*dir)->path();
}

// Check the page size rule.
TEST(PageSize, Limits) {
  EXPECT_EQ(page_size(0), 500u);
  EXPECT_EQ(page_size(1000), 500u);
  EXPECT_EQ(page_size(500), 500u);
  EXPECT_EQ(page_size(7), 7u);
  EXPECT_EQ(page_size(1), 1u);
}

// Check each of the seven plans once: what is exported and the page that comes back.
TEST(QueryTransactions, Plans) {
  const std::vector<ColumnFilter> read_filter{{"READ", std::nullopt}};
  struct {
    const char* plan;
    TransactionQuery query;
    std::uint64_t rows, columns;
    std::optional<std::string> file;
    bool exports;
    std::vector<std::string> first_cells;
    std::uint64_t total_matched, marker_rows;
    bool filtered;
  } cases[] = {
      {"1: filter, no rows", {read_filter, 0, 0, false, std::nullopt}, 0, 3, std::nullopt, false, {}, 0, 0, true},
      {"1: filter, no columns", {read_filter, 0, 0, false, std::nullopt}, 12, 0, std::nullopt, false, {}, 0, 0, true},
      {"2: filter", {read_filter, 1, 2, false, std::nullopt}, 12, 3, export_text(12), true, {"3 ns", "5 ns"}, 6, 0, true},
      {"2: filter, offset past the matches", {read_filter, 6, 0, false, std::nullopt}, 12, 3, export_text(12), true, {}, 6, 0, true},
      {"3: no rows", {{}, 4, 0, false, std::nullopt}, 0, 3, std::nullopt, false, {}, 0, 0, false},
      {"3: no columns", {{}, 0, 0, false, std::nullopt}, 12, 0, std::nullopt, false, {}, 12, 0, false},
      {"3: no rows, transactions only", {{}, 0, 0, true, std::nullopt}, 12, 0, std::nullopt, false, {}, 0, 0, true},
      {"4: transactions only", {{}, 9, 0, true, std::nullopt}, 12, 3, export_text(12, {4}), true, {"10 ns", "11 ns"}, 11, 1, true},
      {"4: transactions only, no markers", {{}, 0, 1, true, std::nullopt}, 12, 3, export_text(12), true, {"0 ns"}, 12, 0, true},
      {"5: offset at the end", {{}, 12, 0, false, std::nullopt}, 12, 3, std::nullopt, false, {}, 12, 0, false},
      {"6: logic analyzer", {{}, 10, 0, false, std::nullopt}, 12, 3, export_text(12, {11}), true, {"10 ns", ""}, 12, 1, false},
      {"7: exerciser", {{}, 10, 3, false, ReportSource::Exerciser}, 12, 3, export_text(2), true, {"0 ns", "1 ns"}, 12, 0, false},
  };
  for (const auto& c : cases) {
    FakeApp app(c.rows, c.columns, c.file);
    Adapter adapter = app.adapter();
    auto page = adapter.query_transactions(c.query);
    ASSERT_THAT(page, HasValue()) << c.plan;
    EXPECT_EQ(first_cells(*page), c.first_cells) << c.plan;
    EXPECT_EQ(page->offset, c.query.offset) << c.plan;
    EXPECT_EQ(page->total_rows, c.rows) << c.plan;
    EXPECT_EQ(page->total_matched, c.total_matched) << c.plan;
    EXPECT_EQ(page->marker_rows, c.marker_rows) << c.plan;
    EXPECT_EQ(page->filtered, c.filtered) << c.plan;
    EXPECT_EQ(page->source, c.query.source.value_or(ReportSource::LogicAnalyzer)) << c.plan;
    const std::vector<std::string> headers =
        c.exports ? std::vector<std::string>{"Timestamp", "Type", "Data"} : std::vector<std::string>{};
    EXPECT_EQ(page->headers, headers) << c.plan;
    EXPECT_EQ(app.exports().size(), c.exports ? 1u : 0u) << c.plan;
    expect_nothing_left();
  }
}

// Check the exerciser range read: only the page is exported, and what comes
// back is the page.
TEST(QueryTransactions, ExerciserRange) {
  FakeApp app(1234, 8, export_text(34));
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({{}, 1200, 100, false, ReportSource::Exerciser});
  ASSERT_THAT(page, HasValue());

  ASSERT_EQ(app.exports().size(), 1u);
  const std::string command = app.exports()[0];
  const std::filesystem::path path = quoted_path(command);
  EXPECT_EQ(command, "*PX:REPORT:SAVE \"" + command_path(path) + "\" -SAVERANGE 1200 1233 0 7");
  EXPECT_EQ(path.parent_path(), (*private_temp_dir())->path());
  EXPECT_TRUE(path.filename().string().starts_with("vantrel-page-" + std::to_string(process_id()) + "-"));
  EXPECT_EQ(page->rows.size(), 34u);
  EXPECT_EQ(page->total_matched, 1234u);
  EXPECT_FALSE(page->filtered);
#ifndef _WIN32
  // Windows has no mode bits: a folder in the user's %TEMP% is the user's by the ACL it takes from there.
  EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions(), std::filesystem::perms::owner_all);
#endif
  expect_nothing_left();
}

// Check that the logic analyzer report is exported whole and the page cut locally.
TEST(QueryTransactions, LogicAnalyzerWholeExport) {
  FakeApp app(1234, 8, export_text(1234));
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({{}, 1200, 100, false, std::nullopt});
  ASSERT_THAT(page, HasValue());
  ASSERT_EQ(app.exports().size(), 1u);
  EXPECT_EQ(app.exports()[0], "*LA:DECODEREPORT:SAVE \"" + quoted_path(app.exports()[0]) + "\"");
  ASSERT_EQ(page->rows.size(), 34u);
  EXPECT_EQ(page->rows.front(), (std::vector<std::string>{"1200 ns", "Write", "0x1200"}));
  EXPECT_EQ(page->rows.back(), (std::vector<std::string>{"1233 ns", "Read", "0x1233"}));
  EXPECT_EQ(page->total_matched, 1234u);
}

// Check that rows a file holds beyond the report's count are dropped before
// markers and matches are counted.
TEST(QueryTransactions, FileLongerThanTheReport) {
  FakeApp app(3, 3, export_text(6, {3, 4}));
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({{{"ns", "timestamp"}}, 0, 0, false, std::nullopt});
  ASSERT_THAT(page, HasValue());
  EXPECT_EQ(first_cells(*page), (std::vector<std::string>{"0 ns", "1 ns", "2 ns"}));
  EXPECT_EQ(page->total_matched, 3u);
  EXPECT_EQ(page->marker_rows, 0u);
}

// Check that filters hold together and the offset counts matching rows.
TEST(QueryTransactions, FiltersInOrder) {
  const std::string file = "Timestamp,Type,RW\n" + E("0") + "," + E("Private") + "," + E("WR") + "\n" + E("1") +
                           "," + E("private") + "," + E("RD") + "\n" + E("2") + "," + E("Public") + "," + E("wr") +
                           "\n" + E("3") + "," + E("PRIVATE") + "," + E("Wr") + "\n" + E("4") + "," +
                           E("privateer") + "," + E("wr") + "\n";
  FakeApp app(5, 3, file);
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({{{"private", "TYPE"}, {"wr", "rw"}}, 1, 0, false, std::nullopt});
  ASSERT_THAT(page, HasValue());
  EXPECT_EQ(first_cells(*page), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(page->total_matched, 3u);
  EXPECT_EQ(page->total_rows, 5u);
  EXPECT_TRUE(page->filtered);
}

// Check the failures after the export was sent, and that each removes the file.
TEST(QueryTransactions, FailuresLeaveNothingBehind) {
  struct {
    const char* what;
    std::optional<std::string> file;
    FakeReply export_reply;
    TransactionQuery query;
    std::string message;
  } cases[] = {
      {"file never written", std::nullopt, FakeReply::none(), {}, "could not make sense of an export file the application never finished writing"},
      {"empty file", std::string(), FakeReply::none(), {}, "could not make sense of an export file the application never finished writing"},
      {"not UTF-8", "Timestamp\n=\"\xff\"\n" + E("1") + "\n" + E("2") + "\n", FakeReply::none(), {},
       "the response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 12"},
      {"fewer rows than the report", export_text(2), FakeReply::none(), {},
       "could not make sense of an export file with fewer rows than the report"},
      {"export refused", export_text(3), FakeReply::fails(file_access_error), {}, "command failed: FileAccessError"},
      {"missing column", export_text(3), FakeReply::none(), {{{"x", "Addr"}}, 0, 0, false, std::nullopt},
       "no column named Addr; the report has Timestamp, Type, Data"},
  };
  for (const auto& c : cases) {
    FakeApp app(3, 3, c.file);
    app.export_reply = c.export_reply;
    Adapter adapter = app.adapter();
    auto page = adapter.query_transactions(c.query);
    EXPECT_THAT(page, FailsWith(c.message)) << c.what;
    EXPECT_EQ(app.exports().size(), 1u) << c.what;
    expect_nothing_left();
  }
}

// Check that a query stopped while it waits for the export ends at once with
// the file removed.
TEST(QueryTransactions, StoppedWhileWaitingLeavesNothingBehind) {
  FakeApp app(3, 3, "Timestamp,Type,Data,\r\n");
  Adapter adapter = app.adapter();
  std::stop_source stop;
  std::size_t looks = 0;
  const FileWatch watch{[&](const ExportLook&) {
                          if (++looks == 2) stop.request_stop();
                        },
                        stop.get_token()};
  EXPECT_THAT(adapter.query_transactions({}, watch), FailsWith("the call was cancelled"));
  EXPECT_EQ(looks, 2u);
  EXPECT_LT(app.clock.state->now, std::chrono::seconds(1));
  expect_nothing_left();
}

// Check that a file of the page's name that is there before the query (as
// one an earlier process of the same id left) is not read as its export.
TEST(QueryTransactions, StaleFileOfThePagesNameIsNotTheExport) {
  auto taken = next_page_file();
  ASSERT_THAT(taken, HasValue());
  // The next query's name: the counter's next number.
  const std::string name = taken->name.string();
  const std::size_t dash = name.rfind('-');
  const std::filesystem::path next =
      taken->folder->path() / (name.substr(0, dash + 1) + std::to_string(std::stoull(name.substr(dash + 1)) + 1) + ".csv");
  std::ofstream(next, std::ios::binary) << export_text(3);

  FakeApp app(3, 3);  // an application that has not written its file yet
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({});
  ASSERT_EQ(app.exports().size(), 1u);
  EXPECT_EQ(quoted_path(app.exports()[0]), command_path(next));
  EXPECT_THAT(page, FailsWith("could not make sense of an export file the application never finished writing"));
  expect_nothing_left();
}

#ifndef _WIN32

// Check that what is not a regular file in the export's place (a FIFO, which
// a blocking open would wait on for a writer, or a link to rows elsewhere)
// fails the query at once, and is removed.
TEST(QueryTransactions, ExportThatIsNotARegularFileIsRefusedAtOnce) {
  const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() /
                                          ("vantrel-query-test-rows-" + std::to_string(process_id()) + ".csv");
  std::ofstream(elsewhere, std::ios::binary) << export_text(3);
  struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link", [&](const std::filesystem::path& path) { std::filesystem::create_symlink(elsewhere, path); }},
  };
  for (const auto& c : cases) {
    FakeApp app(3, 3);
    app.visa.state->respond = [&](const std::string& command) {
      c.make(quoted_path(command));
      return FakeReply::none();
    };
    Adapter adapter = app.adapter();
    EXPECT_THAT(adapter.query_transactions({}),
                FailsWith("could not make sense of an export file that is not a regular file"))
        << c.what;
    EXPECT_LT(app.clock.state->now, std::chrono::seconds(1)) << c.what;
    expect_nothing_left();
  }
  std::filesystem::remove(elsewhere);
}

// Check that a private folder renamed while the application writes the
// export, and a folder with another file of the export's name put in its
// place, change nothing of what is read: the export, through the folder's
// handle. The next query has a folder of its own again.
TEST(QueryTransactions, FolderSwappedDuringTheExportIsNotRead) {
  FakeApp app(3, 3);
  std::filesystem::path planted;
  app.visa.state->respond = [&](const std::string& command) {
    const std::filesystem::path path = quoted_path(command);
    std::ofstream(path, std::ios::binary) << export_text(3);
    planted = path.parent_path();
    std::filesystem::rename(planted, planted.string() + ".stolen");
    std::filesystem::create_directory(planted);
    std::ofstream(path, std::ios::binary) << "Timestamp,Type,Data,\r\n" << E("planted") << ",x,y\r\n";
    return FakeReply::none();
  };
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({});
  ASSERT_THAT(page, HasValue());
  EXPECT_EQ(first_cells(*page), (std::vector<std::string>{"0 ns", "1 ns", "2 ns"}));
  auto next = private_temp_dir();
  ASSERT_THAT(next, HasValue());
  EXPECT_NE((*next)->path(), planted);
  EXPECT_FALSE(std::filesystem::exists(planted.string() + ".stolen"));
  std::filesystem::remove_all(planted);
}

#endif

// Check that the wait for an unwritten file ends at the command time limit.
TEST(QueryTransactions, NeverWrittenFileWaitsForTheCommandTimeout) {
  FakeApp app(3, 3);
  Adapter adapter = app.adapter();
  const auto start = app.clock.state->now;
  auto page = adapter.query_transactions({});
  ASSERT_FALSE(page);
  EXPECT_GE(app.clock.state->now - start, std::chrono::seconds(30));
  EXPECT_LT(app.clock.state->now - start, std::chrono::seconds(31));
}

// Check that a traced query records its export wait: the file's name, the
// rows waited for, the looks, the size, and why a wait failed.
TEST(QueryTransactions, TraceRecordsTheExportWait) {
  const auto export_waits = [](const testing::TraceFile& trace) {
    std::vector<std::string> waits;
    for (const std::string& line : trace.lines()) {
      if (line.starts_with(R"({"op":"export_wait")")) waits.push_back(line);
    }
    return waits;
  };
  const std::string file = export_text(9);
  {
    testing::TraceFile trace;
    FakeApp app(9, 3, file);
    Adapter adapter = app.adapter(trace.get());
    ASSERT_THAT(adapter.query_transactions({}), HasValue());
    const auto waits = export_waits(trace);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_TRUE(std::regex_match(waits[0], std::regex(R"(\{"op":"export_wait","path":"vantrel-page-\d+-\d+\.csv",)"
                                                      R"("rows":9,"looks":2,"size":)" +
                                                      std::to_string(file.size()) + R"(,"us":\d+\})")))
        << waits[0];
  }
  testing::TraceFile trace;
  FakeApp app(9, 3);
  Adapter adapter = app.adapter(trace.get());
  ASSERT_FALSE(adapter.query_transactions({}));
  const auto waits = export_waits(trace);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_TRUE(std::regex_match(waits[0], std::regex(R"(\{"op":"export_wait","path":"vantrel-page-\d+-\d+\.csv",)"
                                                    R"("rows":9,"looks":\d+,"size":0,"error":"could not make sense )"
                                                    R"(of an export file the application never finished writing",)"
                                                    R"("us":300\d{5}\})")))
      << waits[0];
}

// Check the refusals that come before anything is exported.
TEST(QueryTransactions, RefusalsBeforeExport) {
  struct {
    TransactionQuery query;
    std::uint64_t rows;
    std::vector<FakeReply> replies;
    std::string message;
  } cases[] = {
      {{{{"x", std::nullopt}}, 0, 0, false, std::nullopt}, 12500000, {},
       "the report holds 12500000 rows, more than the 10000000 that can be read in one go; narrow the capture"},
      {{{}, 0, 0, true, ReportSource::Exerciser}, 10000001, {},
       "the report holds 10000001 rows, more than the 10000000 that can be read in one go; narrow the capture"},
      {{}, 12500000, {},
       "the report holds 12500000 rows, more than the 10000000 that can be read in one go; narrow the capture"},
      {{}, 5, {FakeReply::text("5"), FakeReply::text("x")}, "could not make sense of a row or column count"},
      {{}, 5, {FakeReply::text("5"), FakeReply::none()}, "command failed: NoReturnData"},
      {{}, 5, {FakeReply::fails(la_sub_wnd_invalid), FakeReply::fails(la_sub_wnd_invalid)},
       "command needs the LA page to be open first"},
  };
  for (const auto& c : cases) {
    FakeApp app(c.rows, 3, export_text(3));
    if (!c.replies.empty()) app.visa.state->replies.assign(c.replies.begin(), c.replies.end());
    Adapter adapter = app.adapter();
    auto page = adapter.query_transactions(c.query);
    EXPECT_THAT(page, FailsWith(c.message)) << c.message;
    EXPECT_EQ(app.visa.state->sent.size(), 2u) << c.message;
  }
}

// Check that a large unfiltered exerciser report still pages by range.
TEST(QueryTransactions, LargeExerciserReportPagesByRange) {
  FakeApp app(12500000, 4, export_text(500));
  Adapter adapter = app.adapter();
  auto page = adapter.query_transactions({{}, 0, 0, false, ReportSource::Exerciser});
  ASSERT_THAT(page, HasValue());
  EXPECT_EQ(page->rows.size(), 500u);
  ASSERT_EQ(app.exports().size(), 1u);
  EXPECT_TRUE(app.exports()[0].ends_with("\" -SAVERANGE 0 499 0 3"));
}

// Check that successive queries in a fresh process use -0.csv and -1.csv
// (run in a re-executed copy of this program, whose counter starts at 0).
TEST(QueryTransactions, SuccessiveQueriesNumberTheirFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 2; ++i) {
          FakeApp app(3, 3, export_text(3));
          Adapter adapter = app.adapter();
          if (!adapter.query_transactions({})) std::exit(1);
          std::cerr << std::filesystem::path(quoted_path(app.exports()[0])).filename().string() << " ";
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^vantrel-page-.+-0\\.csv vantrel-page-.+-1\\.csv $");
}

// Check that a page keeps the rows it cut once the text they were read from
// is gone, as the buffer of a file read in pieces is soon reused.
TEST(PageBuilder, KeepsItsRowsOnceTheTextIsGone) {
  const TransactionQuery query{{{"read", std::nullopt}}, 0, 0, false, std::nullopt};
  PageBuilder builder(query, ReadRows{0, 2, true, true});
  {
    std::string text = "Type,Data\n" + E("Write") + "," + E("1") + "\n" + E("Read") + "," + E("2") + "\n";
    ExportReader reader;
    ASSERT_EQ(reader.read_lines(text, builder), text.size());
    text.assign(text.size(), 'x');
  }
  auto page = std::move(builder).finish(0, 2, ReportSource::LogicAnalyzer);
  ASSERT_THAT(page, HasValue());
  EXPECT_EQ(page->rows, (std::vector<std::vector<std::string>>{{"Read", "2"}}));
  EXPECT_EQ(page->headers, (std::vector<std::string>{"Type", "Data"}));
}

// Check the path text of export commands: forward slashes, and U+FFFD for
// what is not Unicode (bytes that are not UTF-8; on Windows unpaired surrogates).
TEST(CommandPath, Text) {
  EXPECT_EQ(command_path("C:\\Users\\me\\Temp\\vantrel-page-1-0.csv"), "C:/Users/me/Temp/vantrel-page-1-0.csv");
#ifdef _WIN32
  EXPECT_EQ(command_path(std::wstring{L'C', L':', L'\\', L'a', wchar_t(0xDC00), L'\\', L'b', L'\u00e4', L'.', L'c', L's', L'v'}),
            "C:/a\xef\xbf\xbd/b\xc3\xa4.csv");
  EXPECT_EQ(command_path(std::wstring{L'x', wchar_t(0xD800)}), "x\xef\xbf\xbd");
#else
  EXPECT_EQ(command_path("/tmp/a\xff\xc3/b\xc3\xa4.csv"), "/tmp/a\xef\xbf\xbd\xef\xbf\xbd/b\xc3\xa4.csv");
  EXPECT_EQ(command_path("/tmp/x\xe2\x82"), "/tmp/x\xef\xbf\xbd");
#endif
}

}  // namespace
}  // namespace vantrel
