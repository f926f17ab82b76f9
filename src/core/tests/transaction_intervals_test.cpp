// Tests of interval measures over an export the scripted fake library writes
// as a real file: the pairing of from and to rows, unpaired and untimed rows,
// and the refusals.
#include "transaction_intervals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "export_text.hpp"
#include "fake_adapter.hpp"

namespace vantrel {
namespace {

using testing::E;
using testing::FailsWith;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::quoted_path;

using Rows = std::vector<std::vector<std::string>>;

std::string export_of(const std::string& header, const Rows& rows) {
  std::string text = header + "\r\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + E(row[i]);
    text += "\r\n";
  }
  return text;
}

struct Measured {
  std::expected<TransactionIntervals, Error> intervals;
  std::size_t sent = 0;
};

Measured measure(const Rows& rows, const IntervalRequest& request, const std::string& header = "Timestamp,Type,Addr,") {
  FakeVisa visa;
  testing::FakeClock clock;
  const std::string file = export_of(header, rows);
  visa.state->replies = {FakeReply::text(std::to_string(rows.size())), FakeReply::text("3")};
  visa.state->respond = [&](const std::string& command) {
    std::ofstream(quoted_path(command), std::ios::binary) << file;
    return FakeReply::none();
  };
  auto adapter = testing::fake_adapter(visa, clock);
  Measured out{adapter.measure_intervals(request)};
  out.sent = visa.state->sent.size();
  return out;
}

// Requests to responses, with an unpaired request, a response whose time does
// not read and annotation rows between them.
const Rows exchanges = {
    {"0 ns", "Write", "50"},   {"40 ns", "Read", "50"},   {"100 ns", "Write", "50"},      {"", "** Trigger", ""},
    {"150 ns", "Read", "50"},  {"200 ns", "Write", "51"}, {"210 ns", "Write", "52"},      {"late", "Read", "52"},
    {"300 ns", "Write", "53"}, {"380 ns", "Read", "53"},  {"", "** Capture Stopped", ""},
};

IntervalRequest writes_to(std::optional<std::vector<ColumnFilter>> to) {
  IntervalRequest request;
  request.from = {{"write", "type"}};
  request.to = std::move(to);
  request.bins = 2;
  return request;
}

// Check that each from row pairs with the first to row before the next from
// row, and what is left over is counted.
TEST(MeasureIntervals, PairsRequestsWithResponses) {
  auto got = measure(exchanges, writes_to(std::vector<ColumnFilter>{{"read", "Type"}}));
  ASSERT_THAT(got.intervals, HasValue());
  TransactionIntervals expected;
  expected.headers = {"Timestamp", "Type", "Addr"};
  expected.total_rows = 11;
  expected.unreadable_rows = 1;
  expected.marker_rows = 2;
  expected.from_rows = 5;
  expected.to_rows = 4;
  expected.intervals = 3;
  expected.unpaired = 1;
  expected.statistics = IntervalStatistics{40'000, 80'000, 56'667, 16'997,
                                           50'000, 80'000, 80'000, {{40'000, 60'000, 2}, {60'000, 80'000, 1}}};
  expected.shortest = IntervalRows{40'000, {0, "0 ns", 0}, {1, "40 ns", 40'000}};
  expected.longest = IntervalRows{80'000, {8, "300 ns", 300'000}, {9, "380 ns", 380'000}};
  expected.paired = true;
  EXPECT_EQ(*got.intervals, expected);
}

// Check that without `to` the intervals run between consecutive from rows,
// none unpaired, and that a row both from and to closes before it opens.
TEST(MeasureIntervals, BetweenConsecutiveRows) {
  auto got = measure(exchanges, writes_to(std::nullopt));
  ASSERT_THAT(got.intervals, HasValue());
  EXPECT_EQ(got.intervals->intervals, 4u);
  EXPECT_EQ(got.intervals->unpaired, 0u);
  EXPECT_EQ(got.intervals->to_rows, 0u);
  EXPECT_FALSE(got.intervals->paired);
  ASSERT_TRUE(got.intervals->statistics);
  EXPECT_EQ(got.intervals->statistics->mean, 75'000);
  EXPECT_EQ(got.intervals->shortest, (IntervalRows{10'000, {5, "200 ns", 200'000}, {6, "210 ns", 210'000}}));
  EXPECT_EQ(got.intervals->longest, (IntervalRows{100'000, {0, "0 ns", 0}, {2, "100 ns", 100'000}}));

  auto same = measure(exchanges, writes_to(std::vector<ColumnFilter>{{"write", "type"}}));
  ASSERT_THAT(same.intervals, HasValue());
  EXPECT_EQ(same.intervals->statistics, got.intervals->statistics);
  EXPECT_EQ(same.intervals->unpaired, 1u);  // the last write, with nothing after it
}

// Check that an untimed row breaks the chain rather than joining the rows
// either side of it, and that annotation rows are untimed unless left out.
TEST(MeasureIntervals, EveryRow) {
  IntervalRequest request;
  auto got = measure(exchanges, request);
  ASSERT_THAT(got.intervals, HasValue());
  EXPECT_EQ(got.intervals->from_rows, 11u);
  EXPECT_EQ(got.intervals->unreadable_rows, 3u);
  EXPECT_EQ(got.intervals->intervals, 5u);  // 0-1, 1-2, 4-5, 5-6, 8-9

  request.transactions_only = true;
  got = measure(exchanges, request);
  ASSERT_THAT(got.intervals, HasValue());
  EXPECT_EQ(got.intervals->from_rows, 9u);
  EXPECT_EQ(got.intervals->unreadable_rows, 1u);
  EXPECT_EQ(got.intervals->intervals, 6u);  // 0-1, 1-2, 2-4, 4-5, 5-6, 8-9
}

TEST(MeasureIntervals, Refusals) {
  IntervalRequest bins = writes_to(std::nullopt);
  bins.bins = 201;
  IntervalRequest column = writes_to(std::vector<ColumnFilter>{{"x", "Kind"}});
  const struct {
    const char* what;
    IntervalRequest request;
    std::string header;
    std::size_t sent;
    const char* message;
  } cases[] = {
      {"bins", bins, "Timestamp,Type,Addr,", 0, "invalid bins: 201 is not from 1 to 200"},
      {"unknown column", column, "Timestamp,Type,Addr,", 3,
       "no column named Kind; the report has Timestamp, Type, Addr"},
      {"no timestamps", writes_to(std::nullopt), "Time,Type,Addr,", 3,
       "the report has no timestamp column (one whose name begins with Timestamp); it has Time, Type, Addr"},
  };
  for (const auto& c : cases) {
    auto got = measure(exchanges, c.request, c.header);
    EXPECT_THAT(got.intervals, FailsWith(c.message)) << c.what;
    EXPECT_EQ(got.sent, c.sent) << c.what;
  }
}

}  // namespace
}  // namespace vantrel
