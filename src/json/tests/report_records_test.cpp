// Check that the report tools' arguments are read into the core's own
// requests, the export's layout flags included.
#include "report_records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_matchers.hpp"

namespace vantrel {

// Printed by the assertions below.
void PrintTo(const TransactionQuery& q, std::ostream* os) {
  *os << "{filters " << q.filters.size() << ", offset " << q.offset << ", limit " << q.limit << ", transactions_only "
      << q.transactions_only << ", source " << (q.source ? static_cast<int>(*q.source) : -1) << "}";
}

namespace {

using testing::HasValue;

// Feeds JSON argument texts through the Codec of each request type and compares the result with a
// request built by hand, which pins the defaults as well as the values given. Each test holds one
// request type and its own table. The rows separate absent, null and empty arguments, because for
// some members these lead to different requests.
TEST(ReportRecords, QueryArgumentsAreTheQuery) {
  struct Case {
    const char* arguments;
    // Filled by position: filters, offset, limit, transactions_only, source. A filter puts its
    // text before its column, the reverse of the JSON in the rows, so column "Type" with contains
    // "Private" becomes {"Private", "Type"}. A null column equals an absent one, and an unknown
    // member doesn't fail the read.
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
    // Made anew for each case, so nothing noted for one set of arguments carries over to the next.
    IgnoredProperties ignored;
    auto query = Codec<TransactionQuery>::read(Json::parse(c.arguments), ignored);
    ASSERT_THAT(query, HasValue()) << c.arguments;
    // PrintTo shows only the number of filters, so the arguments are added to tell which filter
    // texts were involved.
    EXPECT_EQ(*query, c.expected) << c.arguments;
  }
}

TEST(ReportRecords, ExportArgumentsAreTheRequest) {
  struct Case {
    const char* arguments;
    // The first row spells out the layout for absent flags and the last uses ReportLayout{}, so
    // the reader's defaults and the type's own must agree. The middle row turns all three flags to
    // the opposite of their defaults, which shows that each one is read.
    ExportRequest expected;
  } cases[] = {
      {R"({"path": "D:/r.csv"})", {"D:/r.csv", ReportLayout{true, false, true}, std::nullopt}},
      {R"({"path": "r", "source": null, "include_timestamp": false, "timestamp_in_seconds": true,
           "include_header": false})",
       {"r", ReportLayout{false, true, false}, std::nullopt}},
      {R"({"path": "r.txt", "source": "exerciser"})", {"r.txt", ReportLayout{}, ReportSource::Exerciser}},
  };
  for (const auto& c : cases) {
    IgnoredProperties ignored;
    auto request = Codec<ExportRequest>::read(Json::parse(c.arguments), ignored);
    ASSERT_THAT(request, HasValue()) << c.arguments;
    // Compared member by member, so a failure names the part that differs.
    EXPECT_EQ(request->path, c.expected.path) << c.arguments;
    EXPECT_EQ(request->layout, c.expected.layout) << c.arguments;
    EXPECT_EQ(request->source, c.expected.source) << c.arguments;
  }
}

TEST(ReportRecords, IntervalArgumentsAreTheRequest) {
  struct Case {
    const char* arguments;
    // For "to", null gives no value while [] gives a list that is present but empty, and the
    // request keeps the two apart. Absent bins become 20.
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
    IgnoredProperties ignored;
    auto request = Codec<IntervalRequest>::read(Json::parse(c.arguments), ignored);
    ASSERT_THAT(request, HasValue()) << c.arguments;
    // A failed comparison prints only false, so the arguments are what identifies the case.
    EXPECT_TRUE(*request == c.expected) << c.arguments;
  }
}

TEST(ReportRecords, CompareArgumentsAreTheRequest) {
  struct Case {
    const char* arguments;
    // Filled as baseline, filters, transactions_only, source, group_by, top, ignore,
    // max_change_percent. Absent top becomes 10 and absent max_change_percent 0. A null ignore
    // equals an absent one, but [] stays an empty list.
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
    IgnoredProperties ignored;
    auto request = Codec<CompareRequest>::read(Json::parse(c.arguments), ignored);
    // Fatal, since the request is dereferenced next.
    ASSERT_THAT(request, HasValue()) << c.arguments;
    EXPECT_TRUE(*request == c.expected) << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
