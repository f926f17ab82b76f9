// Check that one record description gives the schema, the reader and the
// writer that agree with each other.
#include "codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "expected_matchers.hpp"

namespace vantrel {
namespace {

using testing::HasValue;

enum class Colour { Red, Green };

struct Item {
  std::string label;
  std::optional<std::string> note;
};

struct Nothing {};

struct Sample {
  std::string path;
  std::uint64_t limit = 30;
  std::uint32_t count = 1;
  std::optional<Colour> colour;
  std::vector<Item> items;
  bool keep = true;
  std::optional<double> level;
};

enum class Side { Left, Right };

struct Strict {
  std::string label;
  std::uint32_t nth = 1;
};

struct Either {
  std::variant<std::uint64_t, std::string> kind;
};

struct Choice {
  std::variant<std::string, Strict, std::string> kind;
};

struct Corner {
  bool round = true;
};

struct Shapes {
  std::vector<Choice> choices;
  Either either;
  Side side = Side::Left;
  std::uint64_t size = 0;
  Corner corner;
};

}  // namespace

template <>
struct EnumInfo<Side> {
  static constexpr std::string_view name = "SideParam";
  static constexpr std::string_view description = "Which side.";
  static constexpr std::array values = {std::pair{"left", Side::Left}, std::pair{"right", Side::Right}};
  static constexpr std::array value_descriptions = {std::string_view("The left."), std::string_view("The right.")};
};

template <>
struct RecordInfo<Strict> {
  static constexpr std::string_view name = "StrictParam";
  static constexpr bool strict = true;
  static constexpr auto fields = std::tuple{
      field("label", &Strict::label),
      field<CountFrom1Codec>("nth", &Strict::nth, {}, Presence::Defaulted),
  };
};

template <>
struct VariantInfo<Either> {
  static constexpr std::string_view name = "EitherParam";
  static constexpr auto member = &Either::kind;
};

template <>
struct VariantInfo<Choice> {
  static constexpr std::string_view name = "ChoiceParam";
  static constexpr std::string_view description = "One choice.";
  static constexpr auto member = &Choice::kind;
  static constexpr std::array tags = {VariantTag{"text", "Some text."}, VariantTag{"strict"}, VariantTag{"other"}};
};

template <>
struct RecordInfo<Corner> {
  static constexpr std::string_view name = "CornerParam";
  static constexpr auto fields = std::tuple{
      field("round", &Corner::round, "Whether the corner is round.", Presence::Defaulted),
  };
};

template <>
struct RecordInfo<Shapes> {
  static constexpr std::string_view name = "Shapes";
  static constexpr auto fields = std::tuple_cat(
      std::tuple{
          field("choices", &Shapes::choices),
          field("either", &Shapes::either),
          field("side", &Shapes::side, {}, Presence::Defaulted),
          field<UintCodec>("size", &Shapes::size, {}, Presence::Defaulted),
      },
      fields_of(&Shapes::corner));
};

template <>
struct EnumInfo<Colour> {
  static constexpr std::string_view name = "ColourParam";
  static constexpr std::string_view description = "";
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
  static constexpr std::tuple<> fields{};
};

template <>
struct RecordInfo<Sample> {
  static constexpr std::string_view name = "Sample";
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
  EXPECT_EQ(root_schema<Nothing>().dump(), R"({"type":"object","properties":{}})");
}

TEST(Codec, ReadsArgumentsOrSaysWhyNotAndWhere) {
  struct Case {
    const char* arguments;
    const char* reason;   // empty when the arguments fit
    const char* pointer;  // of the property at fault
  } cases[] = {
      {R"({"path": "a"})", "", ""},
      {R"({"path": "a", "unknown": [1, 2]})", "", ""},
      {R"({"path": "a", "colour": null, "level": 2})", "", ""},
      {R"({"path": "a", "limit": -0, "count": -0})", "", ""},
      {R"({})", "missing property `path`", "/path"},
      {R"([])", "expected an object, found an array", ""},
      {R"({"path": 5})", "`path`: expected a string, found the number 5", "/path"},
      {R"({"path": "a", "limit": -1})", "`limit`: expected an unsigned 64-bit integer, found the number -1", "/limit"},
      {R"({"path": "a", "limit": 1.5})", "`limit`: expected an unsigned 64-bit integer, found the number 1.5", "/limit"},
      {R"({"path": "a", "limit": null})", "`limit`: expected an unsigned 64-bit integer, found null", "/limit"},
      {R"({"path": "a", "count": 4294967296})", "`count`: expected an unsigned 32-bit integer, found the number 4294967296",
       "/count"},
      {R"({"path": "a", "colour": "RED"})", "`colour`: expected one of \"red\", \"green\", found the string \"RED\"",
       "/colour"},
      {R"({"path": "a", "items": [{"label": "x"}, {"note": "y"}]})", "`items[1]`: missing property `label`",
       "/items/1/label"},
      {R"({"path": "a", "items": [{"label": "x", "note": true}]})", "`items[0].note`: expected a string, found true",
       "/items/0/note"},
      {R"({"path": "a", "keep": "yes"})", "`keep`: expected a boolean, found the string \"yes\"", "/keep"},
  };
  for (const auto& c : cases) {
    IgnoredProperties ignored;
    auto read = Codec<Sample>::read(Json::parse(c.arguments), ignored);
    EXPECT_EQ(read ? std::string() : read.error().reason(), c.reason) << c.arguments;
    EXPECT_EQ(read ? std::string() : read.error().pointer, c.pointer) << c.arguments;
  }
}

TEST(Codec, PropertiesNoFieldNamesAreNotedWhereTheyStand) {
  struct Case {
    const char* arguments;
    IgnoredProperties ignored;
  } cases[] = {
      {R"({"path": "a", "limit": 1, "items": [{"label": "x"}]})", {}},
      {R"({"paths": "a", "path": "a"})", {{"", "paths", "path"}}},
      {R"({"path": "a", "lim": 3, "zzz": 1})", {{"", "lim", "limit"}, {"", "zzz", std::nullopt}}},
      {R"({"path": "a", "items": [{"label": "x"}, {"label": "y", "nota": "z"}]})", {{"/items/1", "nota", "note"}}},
      {R"({"path": "a", "a/b~": 1})", {{"", "a/b~", std::nullopt}}},
  };
  for (const auto& c : cases) {
    IgnoredProperties ignored;
    ASSERT_THAT(Codec<Sample>::read(Json::parse(c.arguments), ignored), HasValue()) << c.arguments;
    EXPECT_EQ(ignored, c.ignored) << c.arguments;
  }
}

TEST(Codec, LeftOutPropertiesKeepTheRecordsOwnValues) {
  IgnoredProperties ignored;
  auto read = Codec<Sample>::read(Json::parse(R"({"path": "a", "colour": "green", "items": [{"label": "x"}]})"), ignored);
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(read->limit, 30u);
  EXPECT_EQ(read->count, 1u);
  EXPECT_TRUE(read->keep);
  EXPECT_EQ(read->colour, Colour::Green);
  ASSERT_EQ(read->items.size(), 1u);
  EXPECT_EQ(read->items[0].note, std::nullopt);
}

TEST(Codec, WritesPropertiesInDeclarationOrderWithNullForAbsentValues) {
  Sample sample{"p", 7, 2, Colour::Red, {{"x", "n"}}, false, std::nullopt};
  EXPECT_EQ(Codec<Sample>::write(sample).dump(),
            R"({"path":"p","limit":7,"count":2,"colour":"red","items":[{"label":"x","note":"n"}],"keep":false,"level":null})");
}

TEST(Codec, SchemaOfVariantsStrictRecordsAndDescribedValues) {
  const auto expected = nlohmann::json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "choices": {"type": "array", "items": {"$ref": "#/$defs/ChoiceParam"}},
      "either": {"$ref": "#/$defs/EitherParam"},
      "side": {"$ref": "#/$defs/SideParam", "default": "left"},
      "size": {"type": "integer", "format": "uint", "minimum": 0, "default": 0},
      "round": {"type": "boolean", "description": "Whether the corner is round.", "default": true}
    },
    "required": ["choices", "either"],
    "$defs": {
      "ChoiceParam": {
        "description": "One choice.",
        "oneOf": [
          {"type": "object", "properties": {"text": {"type": "string"}}, "required": ["text"],
           "additionalProperties": false, "description": "Some text."},
          {"type": "object", "properties": {"strict": {"$ref": "#/$defs/StrictParam"}}, "required": ["strict"],
           "additionalProperties": false},
          {"type": "object", "properties": {"other": {"type": "string"}}, "required": ["other"],
           "additionalProperties": false}
        ]
      },
      "StrictParam": {
        "type": "object",
        "properties": {"label": {"type": "string"}, "nth": {"type": "integer", "format": "uint32", "minimum": 1, "default": 1}},
        "required": ["label"],
        "additionalProperties": false
      },
      "EitherParam": {"anyOf": [{"type": "integer", "format": "uint64", "minimum": 0}, {"type": "string"}]},
      "SideParam": {
        "description": "Which side.",
        "oneOf": [
          {"type": "string", "const": "left", "description": "The left."},
          {"type": "string", "const": "right", "description": "The right."}
        ]
      }
    }
  })");
  EXPECT_EQ(unordered(root_schema<Shapes>()), expected);
}

TEST(Codec, VariantsAreWrittenAsTheyAreRead) {
  // Each is read and written back unchanged: the alternative chosen (by its
  // tag, or by the first form that fits) survives the round trip.
  const char* cases[] = {
      R"({"choices":[],"either":80,"side":"left","size":0,"round":true})",
      R"({"choices":[],"either":"80","side":"right","size":18446744073709551615,"round":false})",
      R"({"choices":[{"text":"a"},{"other":"b"},{"strict":{"label":"c","nth":4294967295}}],"either":0,"side":"left","size":1,"round":true})",
  };
  for (const char* c : cases) {
    IgnoredProperties ignored;
    auto read = Codec<Shapes>::read(Json::parse(c), ignored);
    ASSERT_THAT(read, HasValue()) << c;
    EXPECT_EQ(Codec<Shapes>::write(*read).dump(), c);
  }
  IgnoredProperties ignored;
  auto read = Codec<Shapes>::read(Json::parse(R"({"choices":[{"other":"b"},{"text":"a"}],"either":""})"), ignored);
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(read->choices[0].kind.index(), 2u);
  EXPECT_EQ(read->choices[1].kind.index(), 0u);
  EXPECT_EQ(read->either.kind, (std::variant<std::uint64_t, std::string>("")));
  EXPECT_TRUE(read->corner.round);
}

TEST(Codec, VariantsAndStrictRecordsRefuseWhatDoesNotFit) {
  struct Case {
    const char* arguments;
    const char* reason;
    const char* pointer = "";
  } cases[] = {
      {R"({"choices": [{"strict": {"label": "x", "nth": 1}}], "either": 1})", ""},
      {R"({"choices": [], "either": 1, "side": "middle"})",
       "`side`: expected one of \"left\", \"right\", found the string \"middle\"", "/side"},
      {R"({"choices": [], "either": -1})", "`either`: expected an unsigned 64-bit integer or a string, found the number -1", "/either"},
      {R"({"choices": [], "either": null})", "`either`: expected an unsigned 64-bit integer or a string, found null", "/either"},
      {R"({"choices": [], "either": 1, "size": -2})", "`size`: expected an unsigned integer, found the number -2", "/size"},
      {R"({"choices": [], "either": 1, "round": 1})", "`round`: expected a boolean, found the number 1", "/round"},
      {R"({"choices": [{"strict": {"label": "x", "nth": 0}}], "either": 1})",
       "`choices[0].strict.nth`: expected an unsigned 32-bit integer of at least 1, found the number 0", "/choices/0/strict/nth"},
      {R"({"choices": [{"strict": {"label": "x", "Nth": 2}}], "either": 1})",
       "`choices[0].strict`: unknown property `Nth`; expected one of `label`, `nth`", "/choices/0/strict/Nth"},
      {R"({"choices": [{"strict": {}}], "either": 1})", "`choices[0].strict`: missing property `label`", "/choices/0/strict/label"},
      {R"({"choices": [{"Text": "a"}], "either": 1})",
       "`choices[0]`: unknown property `Text`; expected one of `text`, `strict`, `other`", "/choices/0/Text"},
      {R"({"choices": [{"text": "a", "other": "b"}], "either": 1})",
       "`choices[0]`: expected exactly one property (one of `text`, `strict`, `other`), found 2", "/choices/0"},
      {R"({"choices": [{"text": 1}], "either": 1})", "`choices[0].text`: expected a string, found the number 1", "/choices/0/text"},
      {R"({"choices": [null], "either": 1})",
       "`choices[0]`: expected an object with exactly one property (one of `text`, `strict`, `other`), found null", "/choices/0"},
  };
  for (const auto& c : cases) {
    IgnoredProperties ignored;
    auto read = Codec<Shapes>::read(Json::parse(c.arguments), ignored);
    EXPECT_EQ(read ? std::string() : read.error().reason(), c.reason) << c.arguments;
    EXPECT_EQ(read ? std::string() : read.error().pointer, c.pointer) << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
