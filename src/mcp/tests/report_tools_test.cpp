// Check that the report tools refuse arguments that do not fit the core's
// requests before any job runs.
#include "report_tools.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tool_testing.hpp"

namespace vantrel {
namespace {

using testing::call_without_library;
using testing::outcome;
using testing::tool_named;

TEST(ReportTools, ArgumentsThatDoNotFitAreRefusedBeforeAnyJob) {
  const auto refused = [](std::string_view parameter) {
    return "-32602 [invalid_parameter at " + std::string(parameter) + "] failed to deserialize parameters: ";
  };
  struct Case {
    std::string_view tool;
    const char* arguments;
    std::string outcome;
  } cases[] = {
      {"query_transactions", R"({})", "reached the engine"},
      {"query_transactions", R"({"source": "LA"})",
       refused("/source") + "`source`: expected one of \"exerciser\", \"la\", found the string \"LA\""},
      {"query_transactions", R"({"filters": [{"column": "Data"}]})",
       refused("/filters/0/contains") + "`filters[0]`: missing property `contains`"},
      {"query_transactions", R"({"filters": {"contains": "x"}})",
       refused("/filters") + "`filters`: expected an array, found an object"},
      {"query_transactions", R"({"offset": -1})",
       refused("/offset") + "`offset`: expected an unsigned integer, found the number -1"},
      {"query_transactions", R"({"limit": 2.5})",
       refused("/limit") + "`limit`: expected an unsigned integer, found the number 2.5"},
      {"query_transactions", R"({"transactions_only": 1})",
       refused("/transactions_only") + "`transactions_only`: expected a boolean, found the number 1"},
      // The path is the operation's to check, inside the job.
      {"export_report", R"({"path": "no-extension", "source": "la"})", "reached the engine"},
      {"export_report", R"({})", refused("/path") + "missing property `path`"},
      {"export_report", R"({"path": "r.csv", "source": "pa"})",
       refused("/source") + "`source`: expected one of \"exerciser\", \"la\", found the string \"pa\""},
      {"export_report", R"({"path": "r.csv", "include_header": null})",
       refused("/include_header") + "`include_header`: expected a boolean, found null"},
      {"measure_intervals", R"({"from": []})", "reached the engine"},
      {"measure_intervals", R"({})", refused("/from") + "missing property `from`"},
      {"measure_intervals", R"({"from": [], "bins": 0})",
       "-32602 [invalid_parameter] invalid bins: 0 is not from 1 to 200"},
      {"measure_intervals", R"({"from": [], "bins": 201})",
       "-32602 [invalid_parameter] invalid bins: 201 is not from 1 to 200"},
      {"measure_intervals", R"({"from": [], "to": {"contains": "x"}})",
       refused("/to") + "`to`: expected an array, found an object"},
      // The baseline is the operation's to read, inside the job.
      {"compare_with_baseline", R"({"baseline": "/nonexistent/b.csv"})", "reached the engine"},
      {"compare_with_baseline", R"({})", refused("/baseline") + "missing property `baseline`"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "max_change_percent": -1})",
       "-32602 [invalid_parameter] invalid max_change_percent: -1 is not a percentage of 0 or more"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "top": 0})",
       "-32602 [invalid_parameter] invalid top: 0 is not from 1 to 100"},
      {"compare_with_baseline", R"({"baseline": "b.csv", "ignore": "Timestamp"})",
       refused("/ignore") + "`ignore`: expected an array, found the string \"Timestamp\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(call_without_library(tool_named(c.tool), c.arguments)), c.outcome)
        << c.tool << " " << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
