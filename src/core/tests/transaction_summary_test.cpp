// Tests of transaction summaries: the request checks, and the counts over an
// export the scripted fake library writes as a real file.
#include "transaction_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_adapter.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

using testing::E;
using testing::FailsWith;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::quoted_path;

// A report of rows (timestamp, type, address); a blank timestamp makes an
// annotation row.
using Rows = std::vector<std::vector<std::string>>;

std::string export_of(const Rows& rows) {
  std::string text = "Timestamp,Type,Addr,\r\n";
  for (const auto& row : rows) text += E(row[0]) + "," + E(row[1]) + "," + E(row[2]) + "\r\n";
  return text;
}

struct Summarized {
  std::expected<TransactionSummary, Error> summary;
  std::size_t exports = 0;
};

Summarized summarize(const Rows& rows, const SummaryRequest& request) {
  FakeVisa visa;
  testing::FakeClock clock;
  const std::string file = export_of(rows);
  visa.state->replies = {FakeReply::text(std::to_string(rows.size())), FakeReply::text("3")};
  visa.state->respond = [&](const std::string& command) {
    std::ofstream(quoted_path(command), std::ios::binary) << file;
    return FakeReply::none();
  };
  auto adapter = testing::fake_adapter(visa, clock);
  Summarized out{adapter.summarize_transactions(request)};
  out.exports = static_cast<std::size_t>(std::count_if(visa.state->sent.begin(), visa.state->sent.end(), [](const std::string& command) {
    return command.find(":SAVE ") != std::string::npos;
  }));
  return out;
}

const Rows capture = {
    {"10 ns", "Write", "0x50"}, {"20 ns", "Read", "0x50"},  {"", "** Trigger", ""},
    {"30 ns", "Write", "0x51"}, {"40 ns", "Write", "0x50"}, {"50 ns", "Read", "0x52"},
    {"", "** Capture Stopped", ""},
};

// Check the counts over the whole report, one export read once: every value of
// a column counted, the most frequent first, the rest as other rows.
TEST(SummarizeTransactions, CountsTheMatchedRows) {
  SummaryRequest request;
  request.group_by = {"addr", "Type"};
  request.top = 2;
  request.transactions_only = true;
  auto got = summarize(capture, request);
  ASSERT_THAT(got.summary, HasValue());
  EXPECT_EQ(got.exports, 1u);
  TransactionSummary expected;
  expected.headers = {"Timestamp", "Type", "Addr"};
  expected.total_rows = 7;
  expected.total_matched = 5;
  expected.marker_rows = 2;
  expected.filtered = true;
  expected.first_timestamp = "10 ns";
  expected.last_timestamp = "50 ns";
  expected.groups = {{"addr", {{"0x50", 3}, {"0x51", 1}}, 1, 3}, {"Type", {{"Write", 3}, {"Read", 2}}, 0, 2}};
  EXPECT_EQ(*got.summary, expected);
}

// Check that filters select the rows counted, markers included unless
// dropped, and that equal counts come in the order of their values.
TEST(SummarizeTransactions, FiltersSelectTheRows) {
  SummaryRequest request;
  request.filters = {{"0x5", "addr"}};
  request.group_by = {"Addr"};
  auto got = summarize(capture, request);
  ASSERT_THAT(got.summary, HasValue());
  EXPECT_EQ(got.summary->total_matched, 5u);
  EXPECT_EQ(got.summary->groups,
            (std::vector<ColumnCounts>{{"Addr", {{"0x50", 3}, {"0x51", 1}, {"0x52", 1}}, 0, 3}}));

  request.filters = {{"stopped", std::nullopt}};
  got = summarize(capture, request);
  ASSERT_THAT(got.summary, HasValue());
  EXPECT_EQ(got.summary->total_matched, 1u);
  EXPECT_EQ(got.summary->first_timestamp, std::nullopt);
  EXPECT_EQ(got.summary->groups, (std::vector<ColumnCounts>{{"Addr", {{"", 1}}, 0, 1}}));
}

TEST(SummarizeTransactions, Refusals) {
  const struct {
    const char* what;
    SummaryRequest request;
    std::size_t exports;
    const char* message;
  } cases[] = {
      {"five columns", {{}, false, std::nullopt, {"a", "b", "c", "d", "e"}, 10}, 0,
       "invalid group_by: names 5 columns; at most 4 can be counted at once"},
      {"top 0", {{}, false, std::nullopt, {}, 0}, 0, "invalid top: 0 is not from 1 to 100"},
      {"top 101", {{}, false, std::nullopt, {}, 101}, 0, "invalid top: 101 is not from 1 to 100"},
      {"unknown column", {{}, false, std::nullopt, {"Data"}, 10}, 1,
       "no column named Data; the report has Timestamp, Type, Addr"},
  };
  for (const auto& c : cases) {
    auto got = summarize(capture, c.request);
    EXPECT_THAT(got.summary, FailsWith(c.message)) << c.what;
    EXPECT_EQ(got.exports, c.exports) << c.what;
  }
  auto dir = private_temp_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::is_empty((*dir)->path()));
}

// Check that an empty report is summarized without an export.
TEST(SummarizeTransactions, EmptyReport) {
  SummaryRequest request;
  request.group_by = {"Addr"};
  auto got = summarize({}, request);
  ASSERT_THAT(got.summary, HasValue());
  EXPECT_EQ(got.exports, 0u);
  EXPECT_EQ(got.summary->total_matched, 0u);
  EXPECT_EQ(got.summary->groups, (std::vector<ColumnCounts>{{"Addr", {}, 0, 0}}));
}

}  // namespace
}  // namespace vantrel
