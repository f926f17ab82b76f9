// One step of a walk through a capture: a move by a time, or the nth edge,
// value change or pulse of a signal, forwards or backwards; and the text
// form in which the command line takes it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "condition.hpp"
#include "error.hpp"
#include "time.hpp"

namespace vantrel {

struct Step {
  /// Moves the cursor by the offset, backwards when it is negative.
  struct Time {
    TimeOffset offset;
    friend bool operator==(const Time&, const Time&) = default;
  };
  /// The signal is `label` alone, or label(channel) when a channel is given.
  struct Edge {
    std::string label;
    std::optional<std::string> channel;
    Slope slope = Slope::Either;
    std::uint32_t nth = 1;  // never 0
    bool before = false;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Value {
    std::string label;
    MatchValue equals;
    std::uint32_t nth = 1;
    bool before = false;
    friend bool operator==(const Value&, const Value&) = default;
  };
  struct Pulse {
    std::string label;
    PulseLevel level = PulseLevel::Either;
    WidthCondition width;
    std::uint32_t nth = 1;
    bool before = false;
    friend bool operator==(const Pulse&, const Pulse&) = default;
  };

  std::variant<Time, Edge, Value, Pulse> kind;
  friend bool operator==(const Step&, const Step&) = default;
};

/// One step in its text form: time:<[+|-]t>,
/// edge:<signal>:<rising|falling|either>[:<nth>][:before],
/// value:<label>=<value>[:<nth>][:before] or
/// pulse:<label>:<high|low|either>:<condition>:<t>[:<nth>][:before].
/// Labels may contain colons; the count and "before" are taken only from the
/// end. Checks the step alone; fails with InvalidArgument ("find", "nth", or
/// the name of the value that does not parse).
[[nodiscard]] std::expected<Step, Error> parse_step(std::string_view text);

}  // namespace vantrel
