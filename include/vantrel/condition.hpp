// What a cursor search matches: the slope of an edge, the level and width of
// a pulse, the value of a change. Each has its spelling in the walk's text,
// its token in the application's search commands and its word in descriptions.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "error.hpp"
#include "time.hpp"

namespace vantrel {

enum class Slope : std::uint8_t { Rising, Falling, Either };
enum class PulseLevel : std::uint8_t { High, Low, Either };

/// How a pulse width is compared, and with what.
struct WidthCondition {
  enum class Comparison : std::uint8_t { LongerThan, ShorterThan, AtLeast, AtMost, Exactly };
  Comparison comparison;
  Time time;

  /// The condition named "longer_than", "shorter_than", "at_least",
  /// "at_most" or "exactly" (exactly so spelled); InvalidArgument "width" otherwise.
  [[nodiscard]] static std::expected<WidthCondition, Error> named(std::string_view name, Time time);

  friend bool operator==(const WidthCondition&, const WidthCondition&) = default;
};

/// The value a value search looks for.
struct MatchValue {
  struct Text {
    std::string value;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Number {
    std::uint64_t value;
    friend bool operator==(const Number&, const Number&) = default;
  };
  std::variant<Text, Number> kind;
  friend bool operator==(const MatchValue&, const MatchValue&) = default;
};

/// "rising", "falling" or "either" in any ASCII case, untrimmed; InvalidArgument "slope" otherwise.
[[nodiscard]] std::expected<Slope, Error> parse_slope(std::string_view text);

/// "high", "low" or "either" in any ASCII case, untrimmed; InvalidArgument "level" otherwise.
[[nodiscard]] std::expected<PulseLevel, Error> parse_level(std::string_view text);

/// Tokens of the search commands: RISE, FALL, EITHER; HIGH, LOW, ALL; G, L, GE, LE, E.
std::string_view command_token(Slope s);
std::string_view command_token(PulseLevel l);
std::string_view command_token(WidthCondition::Comparison c);

/// Words of the descriptions. Slopes and levels carry their trailing blank
/// ("rising ", "high ") and are empty for Either; comparisons read "longer than" etc.
std::string_view description_word(Slope s);
std::string_view description_word(PulseLevel l);
std::string_view description_word(WidthCondition::Comparison c);

/// Text as given; a number in upper-case hexadecimal followed by h ("1Fh").
std::string to_string(const MatchValue& v);

}  // namespace vantrel
