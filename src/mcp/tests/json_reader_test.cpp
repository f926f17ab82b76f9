// Check that the plain JSON reader gives what nlohmann's parser gives, value
// and type of every number or refusal and its message, on the texts where
// the two could part: the edges of what the reader reads itself, and what it
// hands over.
#include "json_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reader_agreement.hpp"

namespace vantrel {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

/// An object of `count` keys "k0", "k1", ..., then `tail` before its brace.
std::string keys(int count, const std::string& tail = "") {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text.pop_back();
  return text + tail + "}";
}

TEST(JsonReader, GivesWhatTheParserGives) {
  const std::string texts[] = {
      // Messages as clients send them.
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_devices","arguments":{}}})",
      " \t\r\n{ \"a\" : [ 1 , true , false , null , \"x\" , { } , [ ] ] }\r",
      "[]",
      "{}",
      "\"\"",
      // Integers: unsigned unless negative, and a double beyond 64 bits.
      "0", "-0", "42", "-42",
      "[999999999999999999,-999999999999999999]",
      "[9999999999999999999,-9999999999999999999]",
      "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "123456789012345678901234567890",
      // Fractions and exponents, to a double's edges and past them.
      "[1.5,1e3,1E-3,-0.0,0e0,0E+1,1e-0,-1.5E+10,0.1,3.141592653589793238462643383279]",
      "[1.7976931348623157e308,2.2250738585072014e-308,1e-310,4.9e-324,5e-324]",
      "2e400", "-1.7976931348623159e308", "[1e-400]", "[2e-324,-3e-324]",
      "1.e5", "1e", "1e+", "1E-x", "-.5", "0.", "01.5", "[1.5.2]", "[1e5e5]",
      // Repeated keys: the first place, the last value; compared one by one in
      // a small object, hashed in a larger one.
      R"({"a":1,"b":2,"a":{"c":3}})",
      R"({"":0,"":[]})",
      keys(8, R"(,"k0":"last")"), keys(9), keys(9, R"(,"k8":"last","k0":[],"k3":{"k3":3,"k3":4})"),
      keys(1000, R"(,"k999":{"in":)" + keys(20, R"(,"k19":0)") + "}"),
      R"([{"a":1,"b":{"a":2,"b":3},"a":4},{"a":5}])",
      // Escapes and characters.
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20AC","\ud83d\ude00","\u0000"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]",
      R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])", R"(["\ud83dx"])", R"(["\u12"])", R"(["\x"])",
      "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE2\x82\"]", "[\"\x80\"]",
      "[\"tab\there\"]", std::string("[\"nul\0\"]", 8),
      // Faults the parser names.
      "", "   ", "\xEF\xBB\xBF{}", "{} {}", "[1,]", "[1 2]", "{,}", R"({"a" 1})", R"({"a":})", R"({1:2})",
      "01", "-", "-a", "1.", ".5", "+1", "tru", "nulls", "[true false]", "\"open", "[", "{\"a\":1",
      // Nesting: 64 levels are read here, deeper ones through the parser,
      // whose events make the same objects.
      nested(64), nested(65),
      "[" + nested(64) + R"(,{"a":1,"b":[2,{"c":3,"c":4}],"a":5},)" + keys(9, R"(,"k1":1.5)") + "]",
      // Read through the parser, as a byte-order mark makes it.
      "\xEF\xBB\xBF" + keys(12, R"(,"k2":[true,null,-1,2.5,"\u00e9"],"k0":{})"),
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(reader_disagreement(text), std::nullopt) << text;
  }
}

TEST(JsonReader, TellsTheTypesOfNumbersApart) {
  // The comparison the test above relies on must see what == does not.
  EXPECT_FALSE(same_json_tree(Json(1u), Json(1)));
  EXPECT_FALSE(same_json_tree(Json::parse("[1]"), Json::parse("[1.0]")));
  EXPECT_FALSE(same_json_tree(Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})")));
  EXPECT_TRUE(same_json_tree(Json::parse(R"({"a":[-1,"x"]})"), Json::parse(R"({"a":[-1,"x"]})")));
}

}  // namespace
}  // namespace vantrel
