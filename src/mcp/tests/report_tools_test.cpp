// Check that the report tools read their arguments into the core's requests,
// and refuse what does not fit before any job runs.
#include "report_tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "tool_testing.hpp"

namespace vantrel {

// Printed by the assertions below.
void PrintTo(const TransactionQuery& q, std::ostream* os) {
  *os << "{filters " << q.filters.size() << ", offset " << q.offset << ", limit " << q.limit << ", transactions_only "
      << q.transactions_only << ", source " << (q.source ? static_cast<int>(*q.source) : -1) << "}";
}

namespace {

using testing::HasValue;
using testing::call_without_library;
using testing::outcome;
using testing::tool_named;

TEST(ReportTools, QueryArgumentsBecomeTheQuery) {
  struct Case {
    const char* arguments;
    TransactionQuery expected;
  } cases[] = {
      {R"({})", {{}, 0, 0, false, std::nullopt}},
      {R"({"source": null, "limit": 1000})", {{}, 0, 1000, false, std::nullopt}},
      {R"({"offset": 20, "limit": 5, "transactions_only": true, "source": "exerciser"})",
       {{}, 20, 5, true, ReportSource::Exerciser}},
      {R"({"source": "la", "filters": [{"column": "Type", "contains": "Private"}, {"column": null, "contains": "Wr"},
                                      {"contains": "x", "unknown": 1}]})",
       {{{"Private", "Type"}, {"Wr", std::nullopt}, {"x", std::nullopt}}, 0, 0, false, ReportSource::LogicAnalyzer}},
  };
  for (const auto& c : cases) {
    auto params = Codec<QueryTransactionsParams>::read(Json::parse(c.arguments));
    ASSERT_THAT(params, HasValue()) << c.arguments;
    EXPECT_EQ(transaction_query_of(std::move(*params)), c.expected) << c.arguments;
  }
}

TEST(ReportTools, ExportArgumentsBecomeTheRequest) {
  struct Case {
    const char* arguments;
    ExportRequest expected;
  } cases[] = {
      {R"({"path": "D:/r.csv"})", {"D:/r.csv", ReportLayout{true, false, true}, std::nullopt}},
      {R"({"path": "r", "source": null, "include_timestamp": false, "timestamp_in_seconds": true,
           "include_header": false})",
       {"r", ReportLayout{false, true, false}, std::nullopt}},
      {R"({"path": "r.txt", "source": "exerciser"})", {"r.txt", ReportLayout{}, ReportSource::Exerciser}},
  };
  for (const auto& c : cases) {
    auto params = Codec<ExportReportParams>::read(Json::parse(c.arguments));
    ASSERT_THAT(params, HasValue()) << c.arguments;
    const ExportRequest request = export_request_of(std::move(*params));
    EXPECT_EQ(request.path, c.expected.path) << c.arguments;
    EXPECT_EQ(request.layout, c.expected.layout) << c.arguments;
    EXPECT_EQ(request.source, c.expected.source) << c.arguments;
  }
}

TEST(ReportTools, IntervalArgumentsBecomeTheRequest) {
  struct Case {
    const char* arguments;
    IntervalRequest expected;
  } cases[] = {
      {R"({"from": []})", {{}, std::nullopt, false, std::nullopt, 20}},
      {R"({"from": [{"contains": "Wr"}], "to": null, "bins": 5, "source": "la"})",
       {{{"Wr", std::nullopt}}, std::nullopt, false, ReportSource::LogicAnalyzer, 5}},
      {R"({"from": [{"column": "R/W", "contains": "Wr"}], "to": [], "transactions_only": true})",
       {{{"Wr", "R/W"}}, std::vector<ColumnFilter>{}, true, std::nullopt, 20}},
      {R"({"from": [], "to": [{"column": "R/W", "contains": "Rd"}]})",
       {{}, std::vector<ColumnFilter>{{"Rd", "R/W"}}, false, std::nullopt, 20}},
  };
  for (const auto& c : cases) {
    auto params = Codec<MeasureIntervalsParams>::read(Json::parse(c.arguments));
    ASSERT_THAT(params, HasValue()) << c.arguments;
    EXPECT_TRUE(interval_request_of(std::move(*params)) == c.expected) << c.arguments;
  }
}

TEST(ReportTools, CompareArgumentsBecomeTheRequest) {
  struct Case {
    const char* arguments;
    CompareRequest expected;
  } cases[] = {
      {R"({"baseline": "/b.csv"})", {"/b.csv", {}, false, std::nullopt, {}, 10, std::nullopt, 0}},
      {R"({"baseline": "b.txt", "filters": [{"contains": "x"}], "transactions_only": true, "source": "exerciser",
           "group_by": ["ACK"], "top": 3, "ignore": null, "max_change_percent": 2.5})",
       {"b.txt", {{"x", std::nullopt}}, true, ReportSource::Exerciser, {"ACK"}, 3, std::nullopt, 2.5}},
      {R"({"baseline": "b.csv", "ignore": []})",
       {"b.csv", {}, false, std::nullopt, {}, 10, std::vector<std::string>{}, 0}},
      {R"({"baseline": "b.csv", "ignore": ["Time", "Seq"]})",
       {"b.csv", {}, false, std::nullopt, {}, 10, std::vector<std::string>{"Time", "Seq"}, 0}},
  };
  for (const auto& c : cases) {
    auto params = Codec<CompareWithBaselineParams>::read(Json::parse(c.arguments));
    ASSERT_THAT(params, HasValue()) << c.arguments;
    EXPECT_TRUE(compare_request_of(std::move(*params)) == c.expected) << c.arguments;
  }
}

TEST(ReportTools, ArgumentsThatDoNotFitAreRefusedBeforeAnyJob) {
  constexpr std::string_view refused = "-32602 failed to deserialize parameters: ";
  struct Case {
    std::string_view tool;
    const char* arguments;
    std::string outcome;
  } cases[] = {
      {"query_transactions", R"({})", "reached the engine"},
      {"query_transactions", R"({"source": "LA"})",
       std::string(refused) + "`source`: expected one of \"exerciser\", \"la\", found the string \"LA\""},
      {"query_transactions", R"({"filters": [{"column": "Data"}]})",
       std::string(refused) + "`filters[0]`: missing property `contains`"},
      {"query_transactions", R"({"filters": {"contains": "x"}})",
       std::string(refused) + "`filters`: expected an array, found an object"},
      {"query_transactions", R"({"offset": -1})",
       std::string(refused) + "`offset`: expected an unsigned integer, found the number -1"},
      {"query_transactions", R"({"limit": 2.5})",
       std::string(refused) + "`limit`: expected an unsigned integer, found the number 2.5"},
      {"query_transactions", R"({"transactions_only": 1})",
       std::string(refused) + "`transactions_only`: expected a boolean, found the number 1"},
      // The path is the operation's to check, inside the job.
      {"export_report", R"({"path": "no-extension", "source": "la"})", "reached the engine"},
      {"export_report", R"({})", std::string(refused) + "missing property `path`"},
      {"export_report", R"({"path": "r.csv", "source": "pa"})",
       std::string(refused) + "`source`: expected one of \"exerciser\", \"la\", found the string \"pa\""},
      {"export_report", R"({"path": "r.csv", "include_header": null})",
       std::string(refused) + "`include_header`: expected a boolean, found null"},
      {"measure_intervals", R"({"from": []})", "reached the engine"},
      {"measure_intervals", R"({})", std::string(refused) + "missing property `from`"},
      {"measure_intervals", R"({"from": [], "bins": 0})",
       "-32602 [invalid_parameter] invalid bins: 0 is not from 1 to 200"},
      {"measure_intervals", R"({"from": [], "bins": 201})",
       "-32602 [invalid_parameter] invalid bins: 201 is not from 1 to 200"},
      {"measure_intervals", R"({"from": [], "to": {"contains": "x"}})",
       std::string(refused) + "`to`: expected an array, found an object"},
      // The baseline is the operation's to read, inside the job.
      {"compare_with_baseline", R"({"baseline": "/nonexistent/b.csv"})", "reached the engine"},
      {"compare_with_baseline", R"({})", std::string(refused) + "missing property `baseline`"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "max_change_percent": -1})",
       "-32602 [invalid_parameter] invalid max_change_percent: -1 is not a percentage of 0 or more"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "top": 0})",
       "-32602 [invalid_parameter] invalid top: 0 is not from 1 to 100"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "ignore": "Timestamp"})",
       std::string(refused) + "`ignore`: expected an array, found the string \"Timestamp\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(call_without_library(tool_named(report_tools(), c.tool), c.arguments)), c.outcome)
        << c.tool << " " << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
