// Tests of comparisons with a baseline file: the arithmetic of counts, and
// whole comparisons of an export the scripted fake library writes against
// baseline files written beside it, CSV and text.
#include "baseline_comparison.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_adapter.hpp"
#include "regular_file.hpp"
#include "temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantrel {
namespace {

using testing::E;
using testing::FailsWith;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::quoted_path;

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> columns = {"Timestamp", "Addr", "ACK"};

std::string csv_of(const std::vector<std::string>& header, const Rows& rows) {
  std::string text;
  for (const auto& name : header) text += name + ",";
  text += "\r\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + E(row[i]);
    text += "\r\n";
  }
  return text;
}

std::string text_of(const std::vector<std::string>& header, const Rows& rows) {
  std::string text;
  for (const auto& line : {std::vector<std::vector<std::string>>{header}, rows}) {
    for (const auto& cells : line) {
      for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "\t" : "") + cells[i];
      text += "\r\n";
    }
  }
  return text;
}

// A folder of baseline files, removed with the test.
class CompareWithBaseline : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string baseline(const std::string& name, const std::string& bytes) const {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  struct Compared {
    std::expected<BaselineComparison, Error> comparison;
    std::size_t sent = 0;
  };

  // The report `rows` compared with the baseline request.baseline names.
  static Compared compare(const Rows& rows, const CompareRequest& request,
                          const std::vector<std::string>& header = columns) {
    FakeVisa visa;
    testing::FakeClock clock;
    const std::string file = csv_of(header, rows);
    visa.state->replies = {FakeReply::text(std::to_string(rows.size())),
                           FakeReply::text(std::to_string(header.size()))};
    visa.state->respond = [&](const std::string& command) {
      std::ofstream(quoted_path(command), std::ios::binary) << file;
      return FakeReply::none();
    };
    auto adapter = testing::fake_adapter(visa, clock);
    Compared out{adapter.compare_with_baseline(request)};
    out.sent = visa.state->sent.size();
    return out;
  }

  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("vantrel-baseline-test-" + std::to_string(process_id()));
};

const Rows good = {
    {"10 ns", "50h", "ACK"}, {"20 ns", "50h", "ACK"},        {"30 ns", "3Ch", "ACK"},
    {"40 ns", "27h", "NAK"}, {"", "** Capture Stopped", ""},
};

CompareRequest against(std::string path) {
  CompareRequest request;
  request.baseline = std::move(path);
  request.group_by = {"ack"};
  return request;
}

// Check that a report compared with its own export, CSV or text, is the same,
// whatever its timestamps, which are left out by default.
TEST_F(CompareWithBaseline, ItselfIsTheSame) {
  Rows later = good;
  for (auto& row : later) {
    if (!row[0].empty()) row[0] = "1" + row[0];
  }
  for (const std::string& path :
       {baseline("good.csv", csv_of(columns, good)), baseline("good.txt", text_of(columns, good))}) {
    auto got = compare(later, against(path));
    ASSERT_THAT(got.comparison, HasValue()) << path;
    BaselineComparison expected;
    expected.verdict = Verdict::Same;
    expected.baseline_path = path;
    expected.headers = columns;
    expected.ignored = {"Timestamp"};
    expected.baseline = {5, 1, 5, 0};
    expected.current = {5, 1, 5, 0};
    expected.matched_change_percent = 0.0;
    expected.groups = {{"ack", {}, 0}};
    EXPECT_EQ(*got.comparison, expected) << path;
  }
  // Compared with its timestamps, it differs from the first row on.
  CompareRequest every_column = against(baseline("good.csv", csv_of(columns, good)));
  every_column.ignore = std::vector<std::string>{};
  auto got = compare(later, every_column);
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->verdict, Verdict::Changed);
  EXPECT_EQ(got.comparison->ignored, std::vector<std::string>{});
  EXPECT_EQ(got.comparison->first_difference,
            (FirstDifference{DifferingRow{0, {"10 ns", "50h", "ACK"}}, DifferingRow{0, {"110 ns", "50h", "ACK"}}}));
}

// Check that one changed row is found, with both rows and their offsets, and
// that it alone makes the capture changed only at a threshold of 0.
TEST_F(CompareWithBaseline, OneRowChanged) {
  Rows changed = good;
  changed[2][1] = "3Dh";
  CompareRequest request = against(baseline("good.csv", csv_of(columns, good)));
  auto got = compare(changed, request);
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->verdict, Verdict::Changed);
  EXPECT_EQ(got.comparison->first_difference,
            (FirstDifference{DifferingRow{2, {"30 ns", "3Ch", "ACK"}}, DifferingRow{2, {"30 ns", "3Dh", "ACK"}}}));
  EXPECT_EQ(got.comparison->groups, (std::vector<GroupChanges>{{"ack", {}, 0}}));

  request.max_change_percent = 0.5;
  got = compare(changed, request);
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->verdict, Verdict::Same);
  EXPECT_TRUE(got.comparison->first_difference);

  // Filters apply to both reports: the offsets are each report's own.
  request.filters = {{"3", "Addr"}};
  request.max_change_percent = 0;
  got = compare({good[0], good[2], good[4]}, request);
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->baseline.matched_rows, 1u);
  EXPECT_EQ(got.comparison->current.matched_rows, 1u);
  EXPECT_EQ(got.comparison->verdict, Verdict::Same);
}

// Check that counts that moved are listed, the largest change first, and
// that the verdict weighs them against the threshold.
TEST_F(CompareWithBaseline, CountsMoved) {
  const Rows more = {
      {"10 ns", "50h", "ACK"}, {"20 ns", "50h", "NAK"},   {"30 ns", "3Ch", "NAK"},        {"40 ns", "27h", "NAK"},
      {"50 ns", "27h", "ACK"}, {"60 ns", "27h", "RETRY"}, {"", "** Capture Stopped", ""},
  };
  CompareRequest request = against(baseline("good.csv", csv_of(columns, good)));
  request.group_by = {"ACK", "Addr"};
  request.top = 2;
  request.transactions_only = true;
  auto got = compare(more, request);
  ASSERT_THAT(got.comparison, HasValue());
  const BaselineComparison& c = *got.comparison;
  EXPECT_EQ(c.verdict, Verdict::Changed);
  EXPECT_EQ(c.baseline, (ComparedRows{5, 1, 4, 0}));
  EXPECT_EQ(c.current, (ComparedRows{7, 1, 6, 0}));
  EXPECT_EQ(c.matched_change_percent, 50.0);
  EXPECT_EQ(c.groups, (std::vector<GroupChanges>{
                          {"ACK", {{"RETRY", 0, 1, std::nullopt}, {"NAK", 1, 3, 200.0}}, 1},
                          {"Addr", {{"27h", 1, 3, 200.0}}, 0},
                      }));
}

TEST(CountChanges, PercentAndOrder) {
  EXPECT_EQ(change_percent(4, 6), 50.0);
  EXPECT_EQ(change_percent(4, 1), -75.0);
  EXPECT_EQ(change_percent(0, 0), 0.0);
  EXPECT_EQ(change_percent(0, 3), std::nullopt);
  EXPECT_EQ(change_percent(3, 0), -100.0);
  EXPECT_FALSE(moved_beyond(200, 210, 5));
  EXPECT_TRUE(moved_beyond(200, 211, 5));
  EXPECT_TRUE(moved_beyond(0, 1, 1e9));
  EXPECT_FALSE(moved_beyond(7, 7, 0));
  std::vector<CountChange> changes = {
      {"b", 10, 12, 20.0}, {"a", 10, 8, -20.0}, {"c", 1, 2, 100.0}, {"d", 0, 1, std::nullopt}, {"e", 100, 120, 20.0}};
  order_changes(changes);
  std::vector<std::string> order;
  for (const auto& change : changes) order.push_back(change.value);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "e", "a", "b"}));
}

// Check that reports of different lengths differ at the first row one lacks.
TEST_F(CompareWithBaseline, OneEndsFirst) {
  const std::string path = baseline("good.csv", csv_of(columns, good));
  auto got = compare({good[0], good[1]}, against(path));
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->first_difference, (FirstDifference{DifferingRow{2, good[2]}, std::nullopt}));
  Rows longer = good;
  longer.push_back({"50 ns", "68h", "ACK"});
  got = compare(longer, against(path));
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.comparison->first_difference, (FirstDifference{std::nullopt, DifferingRow{5, longer[5]}}));
  got = compare({}, against(path));
  ASSERT_THAT(got.comparison, HasValue());
  EXPECT_EQ(got.sent, 2u);  // no export of an empty report
  EXPECT_EQ(got.comparison->current.matched_rows, 0u);
  EXPECT_EQ(got.comparison->matched_change_percent, -100.0);
  EXPECT_EQ(got.comparison->first_difference, (FirstDifference{DifferingRow{0, good[0]}, std::nullopt}));
}

// Check that a baseline that cannot be used fails with its path and why,
// before anything is sent when the file itself is the problem.
TEST_F(CompareWithBaseline, Refusals) {
  const std::string missing = (folder_ / "missing.csv").string();
#ifndef _WIN32
  const std::string fifo = (folder_ / "fifo.csv").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
  // The words of the opener every file read goes through.
  const auto refusal = [](const std::string& path) { return open_regular_file(path).error().reason; };
  const std::string bad_utf8 = baseline("bad.csv", "Timestamp,Addr,ACK,\r\n=\"1 ns\",=\"\xff\",=\"ACK\"\r\n");
  const struct {
    const char* what;
    std::string path;
    std::size_t sent;
    std::string message;
  } cases[] = {
      {"missing", missing, 0, "could not read the baseline " + missing + ": " + refusal(missing)},
      {"a folder", folder_.string(), 0,
       "could not read the baseline " + folder_.string() + ": " + refusal(folder_.string())},
#ifndef _WIN32
      {"a FIFO, which a blocking open would wait on", fifo, 0,
       "could not read the baseline " + fifo + ": it is a FIFO"},
#endif
      {"empty", baseline("empty.csv", "\r\n \r\n"), 0,
       "could not read the baseline " + (folder_ / "empty.csv").string() + ": it holds no header line"},
      {"no header", baseline("bare.csv", csv_of(columns, good).substr(21)), 0,
       "could not read the baseline " + (folder_ / "bare.csv").string() +
           ": its first line is a row rather than the header line; export the baseline with its header"},
      {"not UTF-8", bad_utf8, 3, "could not read the baseline " + bad_utf8 + ": line 2 is not UTF-8"},
      {"other columns", baseline("other.csv", csv_of({"Timestamp", "Addr"}, {})), 3,
       "the baseline " + (folder_ / "other.csv").string() +
           " has the columns Timestamp, Addr; the report has Timestamp, Addr, ACK"},
  };
  for (const auto& c : cases) {
    auto got = compare(good, against(c.path));
    EXPECT_THAT(got.comparison, FailsWith(c.message)) << c.what;
    EXPECT_EQ(got.sent, c.sent) << c.what;
  }
  CompareRequest request = against(baseline("good.csv", csv_of(columns, good)));
  request.ignore = std::vector<std::string>{"Time"};
  EXPECT_THAT(compare(good, request).comparison,
              FailsWith("no column named Time; the report has Timestamp, Addr, ACK"));
  request.ignore.reset();
  request.max_change_percent = -1;
  EXPECT_THAT(compare(good, request).comparison,
              FailsWith("invalid max_change_percent: -1 is not a percentage of 0 or more"));
  auto dir = private_temp_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::is_empty((*dir)->path()));
}

}  // namespace
}  // namespace vantrel
