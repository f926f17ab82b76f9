// The report subcommands of vantrel end to end, against the simulated
// application: pages, filters and summary lines of transactions, the layout
// flags of export-report, and the refusals, with exact output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {


// Lines, each ended by a line feed.
std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\n";
  return out;
}

const std::string i2c_header = "Timestamp\tAddress\tR/W\tData\tACK";
const std::vector<std::string> i2c_rows = {
    "10000 ns\t50h\tWrite\t00h 1Ah\tACK", "88125 ns\t50h\tRead\t3Ch 7Fh\tACK", "166250 ns\t3Ch\tWrite\tA5h\tACK",
    "221875 ns\t27h\tWrite\t\tNAK",       "255000 ns\t50h\tWrite\t1Ah\tACK",   "310625 ns\t3Ch\tRead\t42h\tACK",
    "366250 ns\t68h\tWrite\t6Bh 00h\tACK", "444375 ns\t68h\tRead\t1Ah\tACK",   "\t** Capture Stopped\t\t\t",
};

// The header and the given rows of the i2c sample.
std::string i2c_page(std::vector<std::size_t> rows) {
  std::vector<std::string> texts{i2c_header};
  for (std::size_t r : rows) texts.push_back(i2c_rows[r]);
  return lines(texts);
}

// A simulated application, and vantrel runs against it whose temporary
// directory is one the test can look into.
class CliReport : public ::testing::Test {
 protected:
  void SetUp() override {
    start({});
  }

  void start(const std::vector<std::string>& arguments) {
    cli_.reset();
    auto started = SimCli::start(arguments);
    ASSERT_TRUE(started) << started.error();
    cli_.emplace(std::move(*started));
    std::filesystem::create_directory(temp_dir());
  }

  std::filesystem::path temp_dir() const { return cli_->sim().directory() / "tmp"; }
  std::string path(const std::string& name) const { return (cli_->sim().directory() / name).string(); }

  ProcessResult run(std::vector<std::string> args) const { return cli_->run(std::move(args), {{"TMPDIR", temp_dir().string()}}); }

  // Runs each step in turn, checking its whole output and that the run left
  // nothing in its temporary directory.
  void expect(const std::vector<Step>& steps) const {
    for (const auto& step : steps) {
      cli_->expect({step}, {{"TMPDIR", temp_dir().string()}});
      EXPECT_TRUE(std::filesystem::is_empty(temp_dir())) << step.first[0];
    }
  }

  // The file the application writes in the background, once it holds `count` lines.
  static std::string written(const std::string& file, std::size_t count) {
    std::string text;
    for (int attempt = 0; attempt < 500; ++attempt) {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
  }

  std::optional<SimCli> cli_;
};

const std::string la_report = " from the logic analyzer report, 1 annotation rows\n";
// The same in the summary lines of summarize and intervals, whose words agree with their numbers.
const std::string la_ours = " from the logic analyzer report, 1 annotation row\n";

// Check pages of the logic analyzer report and their summary lines.
TEST_F(CliReport, TransactionsPages) {
  expect({
      {{"open", i2c_capture}, quiet},
      {{"transactions"}, {0, i2c_page({0, 1, 2, 3, 4, 5, 6, 7, 8}), "# rows 0-8 of 9" + la_report}},
      {{"transactions", "--offset", "7", "--limit", "5"}, {0, i2c_page({7, 8}), "# rows 7-8 of 9" + la_report}},
      {{"transactions", "--limit", "2"}, {0, i2c_page({0, 1}), "# rows 0-1 of 9" + la_report}},
      {{"transactions", "--offset", "9"}, {0, "\n", "# no rows at offset 9 of 9 from the logic analyzer report\n"}},
      {{"transactions", "--transactions-only", "--offset", "6"},
       {0, i2c_page({6, 7}), "# rows 6-7 of 8 matched (9 scanned)" + la_report}},
      {{"transactions", "--source", "la", "--offset", "8"}, {0, i2c_page({8}), "# rows 8-8 of 9" + la_report}},
  });
}

// Check how --filter texts are read and that several must all hold.
TEST_F(CliReport, TransactionsFilters) {
  expect({
      {{"open", i2c_capture}, quiet},
      {{"transactions", "--filter", "R/W=read"}, {0, i2c_page({1, 5, 7}), "# rows 0-2 of 3 matched (9 scanned)" + la_report}},
      {{"transactions", "--filter", "r/w=READ", "--offset", "1", "--limit", "1"},
       {0, i2c_page({5}), "# rows 1-1 of 3 matched (9 scanned)" + la_report}},
      // Past the last match, rows matched all the same.
      {{"transactions", "--filter", "R/W=read", "--offset", "5"},
       {0, i2c_header + "\n", "# no rows at offset 5 of 3 matched (9 scanned)" + la_report}},
      {{"transactions", "--filter", " Address =3c", "--filter", "Data=42"},
       {0, i2c_page({5}), "# rows 0-0 of 1 matched (9 scanned)" + la_report}},
      {{"transactions", "--filter", "nak"}, {0, i2c_page({3}), "# rows 0-0 of 1 matched (9 scanned)" + la_report}},
      {{"transactions", "--filter", "Data="},
       {0, i2c_page({0, 1, 2, 3, 4, 5, 6, 7, 8}), "# rows 0-8 of 9 matched (9 scanned)" + la_report}},
      {{"transactions", "--filter", "=ack"}, {0, i2c_header + "\n", "# no rows matched of 9 scanned" + la_report}},
      {{"transactions", "--filter", "Data=\u00C4\u00D6"}, {0, i2c_header + "\n", "# no rows matched of 9 scanned" + la_report}},
      {{"transactions", "--filter", "ACK=ACK=x"}, {0, i2c_header + "\n", "# no rows matched of 9 scanned" + la_report}},
      {{"transactions", "--filter", "stopped", "--transactions-only"},
       {0, i2c_header + "\n", "# no rows matched of 9 scanned" + la_report}},
      {{"transactions", "--filter", "Addr=50h"},
       {1, "", "Error: no column named Addr; the report has Timestamp, Address, R/W, Data, ACK\ndid you mean 'Address'?\n"}},
  });
}

// Check the counts of summarize over the I2C sample, filtered and not.
TEST_F(CliReport, Summarize) {
  expect({
      {{"open", i2c_capture}, quiet},
      {{"summarize", "--by", "address", "--top", "2"},
       {0, "column\tvalue\trows\naddress\t50h\t3\naddress\t3Ch\t2\n",
        "# 9 rows" + la_ours.substr(0, la_ours.size() - 1) +
            ", 10000 ns to 444375 ns; address: 4 rows hold 3 other values\n"}},
      {{"summarize", "--filter", "R/W=read", "--by", "ACK"},
       {0, "column\tvalue\trows\nACK\tACK\t3\n",
        "# 3 of 9 rows matched" + la_ours.substr(0, la_ours.size() - 1) + ", 88125 ns to 444375 ns\n"}},
      {{"summarize", "--by", "Addr"},
       {1, "", "Error: no column named Addr; the report has Timestamp, Address, R/W, Data, ACK\ndid you mean 'Address'?\n"}},
      {{"summarize", "--by", "Adress"},
       {1, "", "Error: no column named Adress; the report has Timestamp, Address, R/W, Data, ACK\ndid you mean 'Address'?\n"}},
      {{"summarize", "--by", "Speed"}, {1, "", "Error: no column named Speed; the report has Timestamp, Address, R/W, Data, ACK\n"}},
  });
}

// Check the figures and histogram of intervals over the I2C sample, from
// writes to reads and between consecutive transactions, and a report without
// timestamps.
TEST_F(CliReport, Intervals) {
  const std::string nothing_timed = path("untimed.zcap");
  std::ofstream(nothing_timed) << "zcap 1\nreport Frame,Data\nrow 1 | 2\n";
  expect({
      {{"open", i2c_capture}, quiet},
      {{"intervals", "--from", "R/W=write", "--to", "R/W=read", "--bins", "2"},
       {0,
        lines({"intervals\t3", "unpaired\t2", "min\t55625ns", "max\t78125ns", "mean\t70625ns", "stddev\t10606602ps",
               "p50\t78125ns", "p90\t78125ns", "p99\t78125ns", "shortest\t55625ns", "shortest_from\t4\t255us",
               "shortest_to\t5\t310625ns", "longest\t78125ns", "longest_from\t0\t10us", "longest_to\t1\t88125ns", "",
               "lower\tupper\tcount", "55625ns\t66875ns\t1", "66875ns\t78125ns\t2"}),
        "# 3 intervals from 5 from rows to 3 to rows, 2 unpaired, of 9 rows" + la_ours}},
      {{"intervals", "--transactions-only", "--bins", "3"},
       {0,
        lines({"intervals\t7", "unpaired\t0", "min\t33125ns", "max\t78125ns", "mean\t62053571ps",
               "stddev\t15.74672us", "p50\t55625ns", "p90\t78125ns", "p99\t78125ns", "shortest\t33125ns",
               "shortest_from\t3\t221875ns", "shortest_to\t4\t255us", "longest\t78125ns", "longest_from\t0\t10us",
               "longest_to\t1\t88125ns", "", "lower\tupper\tcount", "33125ns\t48125ns\t1", "48125ns\t63125ns\t3",
               "63125ns\t78125ns\t3"}),
        "# 7 intervals between consecutive rows of 8 selected, of 9 rows" + la_ours}},
      {{"intervals", "--from", "Address=99h"},
       {0,
        lines({"intervals\t0", "unpaired\t0", "min\t-", "max\t-", "mean\t-", "stddev\t-", "p50\t-", "p90\t-", "p99\t-",
               "shortest\t-", "longest\t-", "", "lower\tupper\tcount"}),
        "# 0 intervals between consecutive rows of 0 selected, of 9 rows" + la_ours}},
      {{"intervals", "--to", "Kind=x"},
       {1, "", "Error: no column named Kind; the report has Timestamp, Address, R/W, Data, ACK\n"}},
      {{"open", nothing_timed}, quiet},
      {{"intervals"},
       {1, "",
        "Error: the report has no timestamp column (one whose name begins with Timestamp); it has Frame, Data\n"}},
  });
}

// Check compare against baselines exported from the I2C sample: the same
// capture (exit status 0), one with a transaction no longer acknowledged
// (3, unless the threshold allows its counts), and baselines it refuses (1).
TEST_F(CliReport, Compare) {
  const std::string baseline = path("good.csv");
  const std::string text_baseline = path("good.txt");
  const std::string untimed = path("untimed.csv");
  const std::string faulty = path("faulty.zcap");
  {
    std::ifstream in(i2c_capture);
    std::ofstream out(faulty);
    for (std::string line; std::getline(in, line);) {
      out << (line == "row 310.625us | 3Ch | Read | 42h | ACK" ? "row 310.625us | 3Ch | Read |  | NAK" : line) << "\n";
    }
  }
  expect({
      {{"open", i2c_capture}, quiet},
      {{"export-report", "--wait", baseline},
       {0, "", "# wrote and checked 9 rows of the logic analyzer report to " + target_path(baseline) + "\n"}},
      {{"export-report", "--wait", "--no-timestamp", untimed},
       {0, "", "# wrote and checked 9 rows of the logic analyzer report to " + target_path(untimed) + "\n"}},
      // A text export cannot be checked so; it is waited for here.
      {{"export-report", text_baseline},
       {0, "", "# wrote 9 rows of the logic analyzer report to " + target_path(text_baseline) + "\n"}},
  });
  written(text_baseline, 10);
  const std::string same = lines(
      {"verdict\tsame", "rows\t9\t9\t0%", "marker_rows\t1\t1\t0%", "", "column\tvalue\tbaseline\tcurrent\tchange"});
  const std::string changed_rows =
      lines({"rows\t9\t9\t0%", "marker_rows\t1\t1\t0%", "baseline_row\t5\t310625 ns\t3Ch\tRead\t42h\tACK",
             "current_row\t5\t310625 ns\t3Ch\tRead\t\tNAK", "", "column\tvalue\tbaseline\tcurrent\tchange",
             "ACK\tNAK\t1\t2\t+100%", "ACK\tACK\t7\t6\t-14.3%"});
  const std::string moved =
      ": 9 rows against 9, first difference at row 5 of the report and row 5 of the baseline, "
      "2 counts moved; from the logic analyzer report\n";
  expect({
      {{"compare", baseline, "--by", "ACK"},
       {0, same, "# same against " + baseline + ": 9 rows against 9; from the logic analyzer report\n"}},
      {{"compare", text_baseline, "--all-columns"},
       {0, same, "# same against " + text_baseline + ": 9 rows against 9; from the logic analyzer report\n"}},
      {{"open", faulty}, quiet},
      {{"compare", baseline, "--by", "ACK"},
       {3, "verdict\tchanged\n" + changed_rows, "# changed against " + baseline + moved}},
      {{"compare", baseline, "--by", "ACK", "--max-change", "150"},
       {0, "verdict\tsame\n" + changed_rows, "# same against " + baseline + moved}},
      {{"compare", baseline, "--by", "ACK", "--max-change", "50"},
       {3, "verdict\tchanged\n" + changed_rows, "# changed against " + baseline + moved}},
      {{"compare", untimed},
       {1, "",
        "Error: the baseline " + untimed +
            " has the columns Address, R/W, Data, ACK; the report has Timestamp, Address, R/W, Data, ACK\n"}},
      {{"compare", baseline, "--all-columns", "--ignore", "ACK"},
       {2, "", "--ignore excludes --all-columns\nRun with --help for more information.\n"}},
  });
  // The reason is the system's own, in its words.
  const ProcessResult missing = run({"compare", path("missing.csv")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty()) << missing.out;
  EXPECT_TRUE(missing.err.starts_with("Error: could not read the baseline " + path("missing.csv") + ": "))
      << missing.err;
  const ProcessResult json = run({"--json", "compare", baseline});
  EXPECT_EQ(json.status, 3) << json.err;
  EXPECT_NE(json.out.find(R"("verdict":"changed")"), std::string::npos) << json.out;
}

// Check the exerciser report, paged by the application itself.
TEST_F(CliReport, TransactionsOnTheExerciserReport) {
  expect({
      {{"open", exerciser_capture}, quiet},
      {{"transactions", "--offset", "18", "--limit", "3"},
       {0, lines({"Packet\tTimestamp\tDirection\tAddress\tData\tStatus", "19\t464000 ns\tWrite\t50h\tFCh\tACK",
                  "20\t488000 ns\tRead\t3Ch\t7Eh\tACK"}),
        "# rows 18-19 of 20 from the exerciser report\n"}},
      {{"transactions", "--filter", "Data=5ch", "--source", "exerciser"},
       {0, lines({"Packet\tTimestamp\tDirection\tAddress\tData\tStatus", "8\t177000 ns\tRead\t50h\t5Ch 34h 60h\tACK",
                  "11\t257000 ns\tWrite\t50h\t5Ch\tACK"}),
        "# rows 0-1 of 2 matched (20 scanned) from the exerciser report\n"}},
      {{"transactions", "--offset", "20"}, {0, "\n", "# no rows at offset 20 of 20 from the exerciser report\n"}},
      {{"transactions", "--source", "la"},
       {1, "",
        "Error: command needs the LA page to be open first\nthe logic analyzer report was asked for and its page is "
        "not open: leave out `--source` / `\"source\"` to read the report that is open, or open a capture first "
        "(`vantrel open PATH` / `open_capture`)\n"}},
      {{"close", "--all"}, quiet},
      {{"transactions"},
       {1, "",
        "Error: command needs the PX page to be open first\nno report page is open (the logic analyzer report and the "
        "exerciser report were looked for): open a capture first (`vantrel open PATH` / `open_capture`)\n"}},
  });
}

// Check that an export file the application never finishes fails the query
// after the command time limit, leaving nothing behind.
TEST_F(CliReport, TransactionsWithAnUnfinishedExportFile) {
  const Expected never_finished{
      1, "", "Error: could not make sense of an export file the application never finished writing\n"};
  expect({
      {{"open", exerciser_capture}, quiet},
      {{"raw", "*SIM:FAULT UNWRITTEN"}, quiet},
      {{"--timeout", "1", "transactions"}, never_finished},
      {{"raw", "*SIM:FAULT GROWING"}, quiet},
      {{"transactions", "--timeout", "1"}, never_finished},
      {{"transactions", "--limit", "1"}, {0, lines({"Packet\tTimestamp\tDirection\tAddress\tData\tStatus",
                                                   "1\t1000 ns\tWrite\t50h\t4Dh CAh\tACK"}),
                                           "# rows 0-0 of 20 from the exerciser report\n"}},
  });
}

// Check that an export written in chunks with pauses longer than a poll, and
// nothing to mark it unfinished, is read once it holds the whole report: the
// page is the one an export written at once gives.
TEST_F(CliReport, TransactionsFromAnExportThatPausesBetweenChunks) {
  const auto open_capture = [this] {
    const std::string capture = path("uart.zcap");
    std::ofstream(capture) << "zcap 1\ngenerate uart transactions=2999\n";
    expect({{{"open", capture}, quiet}});
  };
  const std::vector<std::string> query{"transactions", "--offset", "2500"};
  open_capture();
  const ProcessResult whole = run(query);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.err, "# rows 2500-2999 of 3000" + la_report);
  ASSERT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 501) << whole.out;

  start({"--export-unmarked", "--export-rows-per-chunk", "400", "--export-pause-ms", "60"});
  open_capture();
  expect({{query, {0, whole.out, whole.err}}});
}

// Check that a byte-order mark before the export's header is no part of the
// first column's name: the header prints without it and the timestamp
// column is found, for filters and for annotation rows alike.
TEST_F(CliReport, TransactionsFromAnExportWithAByteOrderMark) {
  start({"--export-bom"});
  expect({
      {{"open", i2c_capture}, quiet},
      {{"transactions", "--limit", "2"}, {0, i2c_page({0, 1}), "# rows 0-1 of 9" + la_report}},
      {{"transactions", "--filter", "timestamp=88125"},
       {0, i2c_page({1}), "# rows 0-0 of 1 matched (9 scanned)" + la_report}},
      {{"transactions", "--transactions-only", "--offset", "7"},
       {0, i2c_page({7}), "# rows 7-7 of 8 matched (9 scanned)" + la_report}},
  });
}

// Check that queries that read the whole report read one past the limit
// they once had, while the exerciser report of the same size still pages by
// range.
TEST_F(CliReport, TransactionsOnALargeReport) {
  const std::string large = path("large.zcap");
  std::ofstream(large) << "zcap 1\ngenerate exerciser transactions=200001\n";
  const auto page_lines = [](const ProcessResult& r) { return std::count(r.out.begin(), r.out.end(), '\n'); };
  expect({{{"--timeout", "120", "open", large}, quiet}});
  auto r = run({"transactions", "--filter", "status=nak", "--limit", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(page_lines(r), 3) << r.out;
  EXPECT_TRUE(r.err.starts_with("# rows 0-1 of ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" matched (200001 scanned) from the exerciser report\n")) << r.err;
  r = run({"transactions", "--transactions-only", "--offset", "200000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(page_lines(r), 2) << r.out;
  EXPECT_EQ(r.err, "# rows 200000-200000 of 200001 matched (200001 scanned) from the exerciser report\n");
  r = run({"transactions", "--offset", "200000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(page_lines(r), 2) << r.out;
  EXPECT_EQ(r.err, "# rows 200000-200000 of 200001 from the exerciser report\n");
}

// The cells of an export's data line as TSV, split by hand.
std::string tsv_of(std::string line) {
  if (line.ends_with('\r')) line.pop_back();
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t close = line.find("\",", at + 2);
    const std::size_t end = close == std::string::npos ? line.size() - 1 : close;
    out += (at == 0 ? "" : "\t") + line.substr(at + 2, end - at - 2);
    at = end + 2;
  }
  return out;
}

// Check that a report of a million rows is read whole: a filter counts its
// matches across all of it, and a page at its end is its last rows, as the
// application's own export of it has them.
TEST_F(CliReport, TransactionsOfAMillionRows) {
  const std::string capture = path("million.zcap");
  std::ofstream(capture) << "zcap 1\ngenerate uart transactions=999999\n";
  expect({
      {{"--timeout", "120", "open", capture}, quiet},
      {{"export-report", path("million.csv")},
       {0, "", "# wrote 1000000 rows of the logic analyzer report to " + target_path(path("million.csv")) + "\n"}},
  });
  // The application's own export, once whole: what the query must agree with.
  std::string text;
  for (int attempt = 0; attempt < 600 && std::count(text.begin(), text.end(), '\n') < 1000001; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path("million.csv"), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> matches, last_rows;
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = std::string_view(text).substr(at, end - at);
    if (line.find(",=\"5Eh\"") != std::string_view::npos) matches.push_back(tsv_of(std::string(line)));
    if (end + 1 >= text.size() - 80) last_rows.push_back(tsv_of(std::string(line)));
    at = end + 1;
  }
  ASSERT_GT(matches.size(), 1000u);
  ASSERT_GE(last_rows.size(), 2u);
  const std::string header = "Timestamp\tData\n";
  expect({
      {{"transactions", "--filter", "data=5eh", "--limit", "3"},
       {0, header + lines({matches[0], matches[1], matches[2]}),
        "# rows 0-2 of " + std::to_string(matches.size()) + " matched (1000000 scanned)" + la_report}},
      {{"transactions", "--offset", "999998"},
       {0, header + lines({last_rows.end()[-2], last_rows.end()[-1]}), "# rows 999998-999999 of 1000000" + la_report}},
  });
}

// Check the layout flags of a logic analyzer export, in the file written.
TEST_F(CliReport, ExportReportLayoutFlags) {
  struct {
    std::string name;
    std::vector<std::string> flags;
    std::string first_lines;  // the file's first two lines
  } cases[] = {
      {"plain.csv", {}, "Timestamp,Address,R/W,Data,ACK,\r\n=\"10000 ns\",=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\"\r\n"},
      {"bare.csv", {"--no-timestamp", "--no-header"},
       "=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\"\r\n=\"50h\",=\"Read\",=\"3Ch 7Fh\",=\"ACK\"\r\n"},
      {"seconds.txt", {"--seconds", "--source", "la"},
       "Timestamp\tAddress\tR/W\tData\tACK\r\n0.00001 s\t50h\tWrite\t00h 1Ah\tACK\r\n"},
  };
  expect({{{"open", i2c_capture}, quiet}});
  for (const auto& c : cases) {
    std::vector<std::string> args{"export-report", path(c.name)};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    expect({{args, {0, "", "# wrote 9 rows of the logic analyzer report to " + target_path(path(c.name)) + "\n"}}});
    const std::string text = written(path(c.name), 2);
    EXPECT_EQ(text.substr(0, c.first_lines.size()), c.first_lines) << c.name;
  }
}

// The lines as a terminal shows them, each ended by "\r\n".
std::string on_terminal(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Check that on a terminal a query shows that it waits for the application's
// file, and an export that it waits for the application to take it (and with
// --wait for its file too), each on a status line cleared before the lines;
// on pipes nothing of it shows (the tests above).
TEST_F(CliReport, WaitsShowOnATerminal) {
  if (target().windows()) GTEST_SKIP() << "wine's console redraws a pseudo-terminal's screen in its own way";
  expect({{{"open", i2c_capture}, quiet}});
  const std::string csv = path("shown.csv");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> status;  // the beginnings of the status lines, in turn
    std::string lines;
  } cases[] = {
      {{"transactions", "--limit", "2"},
       {"# waiting for the application's export of the report", "# waiting for the application's export: 0."},
       i2c_page({0, 1}) + "# rows 0-1 of 9" + la_report},
      {{"export-report", csv},
       {"# waiting for the application to accept the export"},
       "# wrote 9 rows of the logic analyzer report to " + target_path(csv) + "\n"},
      {{"export-report", csv, "--wait"},
       {"# waiting for the application to accept the export", "# waiting for the application's export: 0."},
       "# wrote and checked 9 rows of the logic analyzer report to " + target_path(csv) + "\n"},
  };
  ProcessOptions options;
  options.terminal = true;
  options.env = {{"VANTREL_LIBRARY", target().sim_library},
                 {"ZELKOR_SIM_SOCKET", cli_->sim().address()},
                 {"TMPDIR", temp_dir().string()}};
  for (const auto& c : cases) {
    const auto r = run_on_target(target().vantrel, c.args, options);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(r.out.ends_with(on_terminal(c.lines))) << r.out;
    const std::string status = r.out.substr(0, r.out.size() - on_terminal(c.lines).size());
    std::size_t at = 0;
    for (const std::string& line : c.status) {
      at = status.find("\r" + line, at);
      ASSERT_NE(at, std::string::npos) << line << " in " << status;
    }
    // Cleared: blanks over the last one, and back to the line's start.
    const std::size_t last = status.rfind('\r', status.size() - 2);
    ASSERT_NE(last, std::string::npos) << status;
    EXPECT_EQ(status.substr(last + 1, status.size() - last - 2), std::string(status.size() - last - 2, ' '))
        << status;
    EXPECT_TRUE(status.ends_with("\r")) << status;
  }
}

// Check that with --wait an export returns once its file holds every row, in
// each layout and for both reports, and says so; and that a form it cannot
// check is refused before anything is exported.
TEST_F(CliReport, ExportReportWait) {
  const std::string plain = path("plain.csv"), bare = path("bare.csv"), px = path("px.csv"), text = path("r.txt");
  const auto checked = [](const std::string& rows, const std::string& report, const std::string& file) {
    return Expected{0, "", "# wrote and checked " + rows + " rows of the " + report + " report to " + target_path(file) + "\n"};
  };
  expect({
      {{"open", i2c_capture}, quiet},
      {{"export-report", plain, "--wait"}, checked("9", "logic analyzer", plain)},
      {{"export-report", bare, "--wait", "--no-header", "--no-timestamp"}, checked("9", "logic analyzer", bare)},
      {{"export-report", text, "--wait"},
       {1, "",
        "Error: invalid wait: only an export to a .csv file can be checked, its rows being counted in the CSV form; "
        "name a .csv file, or do not wait\n"}},
      {{"open", exerciser_capture}, quiet},
      {{"export-report", px, "--wait"}, checked("20", "exerciser", px)},
  });
  // Whole as soon as the command returned.
  for (const auto& [file, lines] : {std::pair{plain, 10}, std::pair{bare, 9}, std::pair{px, 21}}) {
    std::ifstream in(file, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), lines) << file;
    EXPECT_TRUE(written.ends_with("\r\n")) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(text));
}

// Check that an export the application could not write whole (past its
// file-size limit, as on a full disk) fails with --wait as a query fails on
// such a file, while without it the line says what was asked of the
// application.
TEST_F(CliReport, ExportReportThatTheApplicationCouldNotWriteWhole) {
  ASSERT_NO_FATAL_FAILURE(start({"--file-size-limit", "65536"}));
  const std::string capture = path("uart.zcap");
  std::ofstream(capture) << "zcap 1\ngenerate uart transactions=20000\n";
  const std::string cut = path("cut.csv");
  const std::string short_file = "could not make sense of an export file with fewer rows than the report";
  expect({
      {{"open", capture}, quiet},
      {{"export-report", cut}, {0, "", "# wrote 20001 rows of the logic analyzer report to " + target_path(cut) + "\n"}},
      {{"export-report", cut, "--wait"}, {1, "", "Error: " + short_file + "\n"}},
      {{"--json", "export-report", cut, "--wait"},
       {1, "",
        "{\"message\":\"" + short_file +
            "\",\"kind\":\"unexpected_reply\",\"retryable\":false,\"what\":\"an export file with fewer rows than "
            "the report\"}\n"}},
  });
}

// Check the export refusals, the exerciser's layout refusal among them.
TEST_F(CliReport, ExportReportRefusals) {
  const std::string empty = path("empty.zcap");
  std::ofstream(empty) << "zcap 1\npage exerciser\nreport A,B\n";
  const std::string no_layout_flags =
      "Error: export_report is not available over Vantrel: the Exerciser report has no layout flags; *PX:REPORT:SAVE "
      "accepts only -SAVEALL, -SAVESPLIT, -SAVERANGE, -ADVRPT and -SPLITDUR\n";
  expect({
      {{"export-report", path("r.csv")},
       {1, "",
        "Error: command needs the PX page to be open first\nno report page is open (the logic analyzer report and the "
        "exerciser report were looked for): open a capture first (`vantrel open PATH` / `open_capture`)\n"}},
      {{"open", exerciser_capture}, quiet},
      {{"export-report", path("r.csv"), "--seconds"}, {1, "", no_layout_flags}},
      {{"export-report", path("r.csv"), "--no-header", "--no-timestamp"}, {1, "", no_layout_flags}},
      {{"export-report", path("report")},
       {1, "", "Error: the report path must name a file with an extension, such as .csv\n"}},
      {{"export-report", path("r.csv"), "--source", "la"},
       {1, "",
        "Error: command needs the LA page to be open first\nthe logic analyzer report was asked for and its page is "
        "not open: leave out `--source` / `\"source\"` to read the report that is open, or open a capture first "
        "(`vantrel open PATH` / `open_capture`)\n"}},
      {{"export-report", path("r.csv")}, {0, "", "# wrote 20 rows of the exerciser report to " + target_path(path("r.csv")) + "\n"}},
      {{"close", "--all"}, quiet},
      {{"open", empty}, quiet},
      {{"export-report", "no extension"}, {1, "", "Error: the Exerciser report has no rows, so there is nothing to export\n"}},
      {{"transactions"}, {0, "\n", "# no rows at offset 0 of 0 from the exerciser report\n"}},
  });
  EXPECT_EQ(written(path("r.csv"), 21).substr(0, 41), "Packet,Timestamp,Direction,Address,Data,S");
}

}  // namespace
}  // namespace vantrel::testing
