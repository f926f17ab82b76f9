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

TEST(JsonReader, GivesWhatTheParserGives) {
  const std::string texts[] = {
      // Messages as clients send them.
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_devices","arguments":{}}})",
      " \t\r\n{ \"a\" : [ 1 , true , false , null , \"x\" , { } , [ ] ] }\r",
      "[]",
      "{}",
      "\"\"",
      // Integers: unsigned unless negative, up to 18 digits here and longer through the parser.
      "0", "-0", "42", "-42",
      "[999999999999999999,-999999999999999999]",
      "[9999999999999999999,-9999999999999999999]",
      "18446744073709551616",
      "[1.5,1e3,1E-3,-0.0,2e400]",
      // Repeated keys: the first place, the last value.
      R"({"a":1,"b":2,"a":{"c":3}})",
      R"({"":0,"":[]})",
      // Escapes and characters.
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20AC","\ud83d\ude00","\u0000"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]",
      R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])", R"(["\ud83dx"])", R"(["\u12"])", R"(["\x"])",
      "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE2\x82\"]", "[\"\x80\"]",
      "[\"tab\there\"]", std::string("[\"nul\0\"]", 8),
      // Faults the parser names.
      "", "   ", "\xEF\xBB\xBF{}", "{} {}", "[1,]", "[1 2]", "{,}", R"({"a" 1})", R"({"a":})", R"({1:2})",
      "01", "-", "-a", "1.", ".5", "+1", "tru", "nulls", "[true false]", "\"open", "[", "{\"a\":1",
      // Nesting: 64 levels are read here, deeper ones through the parser.
      nested(64), nested(65),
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
