// Check that one record description gives the schema, the reader and the
// writer that agree with each other.
#include "codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

enum class Colour { Red, Green };

struct Item {
  std::string label;
  std::optional<std::string> note;
};

struct Nothing {};

// The initialisers matter to the tests: reading starts from a value-initialised record, so 30, 1
// and true are what limit, count and keep hold when the arguments leave them out. 30 and true also
// appear as "default" in the expected schema.
struct Sample {
  std::string path;
  std::uint64_t limit = 30;
  std::uint32_t count = 1;
  std::optional<Colour> colour;
  std::vector<Item> items;
  bool keep = true;
  std::optional<double> level;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because they must be declared in a
// namespace that encloses the primary template. They must also come before the first use of the
// codec for these types.
template <>
struct EnumInfo<Colour> {
  static constexpr std::string_view name = "ColourParam";
  static constexpr std::string_view description = "";
  // The order here is the order of "enum" in the schema and of the names in the "one of" message.
  // Names are matched exactly, so "RED" does not read as Red.
  static constexpr std::array values = {std::pair{"red", Colour::Red}, std::pair{"green", Colour::Green}};
};

template <>
struct RecordInfo<Item> {
  static constexpr std::string_view name = "ItemParam";
  static constexpr std::string_view description = "One item.";
  static constexpr auto fields = std::tuple{
      field("label", &Item::label),
      field("note", &Item::note, "A note.", Presence::Defaulted),
  };
};

template <>
struct RecordInfo<Nothing> {
  // No name is needed while this record is only an outermost one: a name is read only when a
  // record is nested and goes under "$defs".
  static constexpr std::tuple<> fields{};
};

template <>
struct RecordInfo<Sample> {
  static constexpr std::string_view name = "Sample";
  // This order decides which misfit is reported first and the order in which properties are
  // written. It covers each presence: count is Omittable, so its 1 stays out of the schema, while
  // limit is Defaulted and shows its 30.
  static constexpr auto fields = std::tuple{
      field("path", &Sample::path, "Where."),
      field("limit", &Sample::limit, "How many.", Presence::Defaulted),
      field("count", &Sample::count, {}, Presence::Omittable),
      field("colour", &Sample::colour, "Which colour.", Presence::Omittable),
      field("items", &Sample::items, {}, Presence::Omittable),
      field("keep", &Sample::keep, {}, Presence::Defaulted),
      field("level", &Sample::level, {}, Presence::Omittable),
  };
};

namespace {

// Parsing the text again gives objects with sorted keys, so the comparison ignores property order.
// Array order, as in "enum", still counts.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

TEST(Codec, SchemaOfARecord) {
  const auto expected = nlohmann::json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "path": {"type": "string", "description": "Where."},
      "limit": {"type": "integer", "format": "uint64", "minimum": 0, "description": "How many.", "default": 30},
      "count": {"type": "integer", "format": "uint32", "minimum": 0},
      "colour": {"anyOf": [{"$ref": "#/$defs/ColourParam"}, {"type": "null"}], "description": "Which colour."},
      "items": {"type": "array", "items": {"$ref": "#/$defs/ItemParam"}},
      "keep": {"type": "boolean", "default": true},
      "level": {"type": ["number", "null"], "format": "double"}
    },
    "required": ["path"],
    "$defs": {
      "ColourParam": {"type": "string", "enum": ["red", "green"]},
      "ItemParam": {
        "type": "object",
        "description": "One item.",
        "properties": {
          "label": {"type": "string"},
          "note": {"type": ["string", "null"], "description": "A note.", "default": null}
        },
        "required": ["label"]
      }
    }
  })");
  EXPECT_EQ(unordered(root_schema<Sample>()), expected);
}

TEST(Codec, RecordWithoutPropertiesIsTheBareObjectSchema) {
  // Compared as text, so this also pins the property order and the absence of "$schema" and
  // "required".
  EXPECT_EQ(root_schema<Nothing>().dump(), R"({"type":"object","properties":{}})");
}

TEST(Codec, ReadsArgumentsOrSaysWhyNot) {
  struct Case {
    const char* arguments;
    const char* reason;  // empty when the arguments fit
  } cases[] = {
      {R"({"path": "a"})", ""},
      {R"({"path": "a", "unknown": [1, 2]})", ""},
      {R"({"path": "a", "colour": null, "level": 2})", ""},
      {R"({})", "missing property `path`"},
      {R"([])", "expected an object, found an array"},
      {R"({"path": 5})", "`path`: expected a string, found the number 5"},
      {R"({"path": "a", "limit": -1})", "`limit`: expected an unsigned 64-bit integer, found the number -1"},
      {R"({"path": "a", "limit": 1.5})", "`limit`: expected an unsigned 64-bit integer, found the number 1.5"},
      {R"({"path": "a", "limit": null})", "`limit`: expected an unsigned 64-bit integer, found null"},
      {R"({"path": "a", "count": 4294967296})", "`count`: expected an unsigned 32-bit integer, found the number 4294967296"},
      {R"({"path": "a", "colour": "RED"})", "`colour`: expected one of \"red\", \"green\", found the string \"RED\""},
      {R"({"path": "a", "items": [{"label": "x"}, {"note": "y"}]})", "`items[1]`: missing property `label`"},
      {R"({"path": "a", "items": [{"label": "x", "note": true}]})", "`items[0].note`: expected a string, found true"},
      {R"({"path": "a", "keep": "yes"})", "`keep`: expected a boolean, found the string \"yes\""},
  };
  // The integer cases fail for different reasons: -1 and 1.5 are not parsed as unsigned numbers,
  // while 4294967296 is, but lies one above the 32-bit maximum. A null limit fails because only
  // optional members accept null, even though limit may be left out. Paths are built from the
  // inside out: note, then [0], then items, giving `items[0].note`.
  for (const auto& c : cases) {
    auto read = Codec<Sample>::read(Json::parse(c.arguments));
    // A successful read counts as an empty reason, so one comparison covers both outcomes. The
    // arguments are printed to tell which case failed.
    EXPECT_EQ(read ? std::string() : read.error().reason(), c.reason) << c.arguments;
  }
}

TEST(Codec, LeftOutPropertiesKeepTheRecordsOwnValues) {
  auto read = Codec<Sample>::read(Json::parse(R"({"path": "a", "colour": "green", "items": [{"label": "x"}]})"));
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(read) << read.error().reason();
  EXPECT_EQ(read->limit, 30u);
  EXPECT_EQ(read->count, 1u);
  EXPECT_TRUE(read->keep);
  EXPECT_EQ(read->colour, Colour::Green);
  ASSERT_EQ(read->items.size(), 1u);
  EXPECT_EQ(read->items[0].note, std::nullopt);
}

TEST(Codec, WritesPropertiesInDeclarationOrderWithNullForAbsentValues) {
  // Filled by position, so a change to the members of Sample must be matched here. The values of
  // limit, count and keep differ from the initialisers, so writing defaults instead of the
  // record's values would show.
  Sample sample{"p", 7, 2, Colour::Red, {{"x", "n"}}, false, std::nullopt};
  EXPECT_EQ(Codec<Sample>::write(sample).dump(),
            R"({"path":"p","limit":7,"count":2,"colour":"red","items":[{"label":"x","note":"n"}],"keep":false,"level":null})");
}

}  // namespace
}  // namespace vantrel
