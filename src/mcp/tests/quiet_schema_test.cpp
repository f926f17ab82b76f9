// Check that a quiet schema drops exactly the formats JSON Schema does not
// define, gives their bounds in their place, and leaves the rest alone.
#include "quiet_schema.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QuietSchema, FormatsGiveWayToBounds) {
  struct Case {
    const char* schema;
    const char* quiet;
  } cases[] = {
      {R"({"type":"integer","format":"uint32","minimum":0})", R"({"type":"integer","minimum":0,"maximum":4294967295})"},
      {R"({"type":"integer","format":"uint32","minimum":1})", R"({"type":"integer","minimum":1,"maximum":4294967295})"},
      {R"({"type":"integer","format":"uint64","minimum":0})",
       R"({"type":"integer","minimum":0,"maximum":18446744073709551615})"},
      {R"({"type":"integer","format":"uint","minimum":0})",
       R"({"type":"integer","minimum":0,"maximum":18446744073709551615})"},
      {R"({"type":["integer","null"],"format":"int64"})",
       R"({"type":["integer","null"],"minimum":-9223372036854775808,"maximum":9223372036854775807})"},
      {R"({"type":"integer","format":"uint32","minimum":0,"maximum":1000})",
       R"({"type":"integer","minimum":0,"maximum":1000})"},
      {R"({"type":["number","null"],"format":"double"})", R"({"type":["number","null"]})"},
      {R"({"type":"string","format":"date-time"})", R"({"type":"string","format":"date-time"})"},
      {R"({"type":"object","properties":{"format":{"type":"integer","format":"uint32","minimum":0},"d":{"type":"number","format":"double"}},"required":["format"]})",
       R"({"type":"object","properties":{"format":{"type":"integer","minimum":0,"maximum":4294967295},"d":{"type":"number"}},"required":["format"]})"},
      {R"({"$defs":{"Step":{"anyOf":[{"$ref":"#/$defs/A"},{"type":"integer","format":"uint64","minimum":0}]}}})",
       R"({"$defs":{"Step":{"anyOf":[{"$ref":"#/$defs/A"},{"type":"integer","minimum":0,"maximum":18446744073709551615}]}}})"},
      {R"({"type":"array","items":{"type":"integer","format":"uint32","minimum":0}})",
       R"({"type":"array","items":{"type":"integer","minimum":0,"maximum":4294967295}})"},
      {R"({"type":"object","default":{"format":"uint32"}})", R"({"type":"object","default":{"format":"uint32"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(quiet_schema(Json::parse(c.schema)), Json::parse(c.quiet)) << c.schema;
}

}  // namespace
}  // namespace vantrel
