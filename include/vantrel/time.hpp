// Lengths of time as a walk through a capture is written: picosecond
// lengths, signed offsets and the 1-2-5 time per division of the view.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace vantrel {

/// A non-negative length of time in picoseconds.
struct Time {
  std::uint64_t picoseconds = 0;
  friend auto operator<=>(const Time&, const Time&) = default;
};

/// The longest length a text may give: 1000 s.
inline constexpr Time max_time{1'000'000'000'000'000};

/// A signed offset; a negative zero stays negative.
struct TimeOffset {
  Time magnitude;
  bool negative = false;
  friend bool operator==(const TimeOffset&, const TimeOffset&) = default;
};

/// The view's horizontal scale per division: always {1, 2, 5} x 10^k ps, at most 1000 s.
class TimePerDiv {
 public:
  /// The smallest ladder step not below `t` (1000 s for anything longer).
  static TimePerDiv at_least(Time t);

  Time time() const { return time_; }
  friend bool operator==(const TimePerDiv&, const TimePerDiv&) = default;

 private:
  explicit TimePerDiv(Time t) : time_(t) {}
  Time time_;
};

/// The decimal exponent of a unit of time written in lower case (picoseconds
/// in one unit = 10^exponent): "s" 12, "ms" 9, "us", "µs" or "μs" 6, "ns" 3,
/// "ps" 0; absent for anything else.
std::optional<int> unit_exponent(std::string_view lower_case_unit);

/// A length such as "2us", "1.5 ms" or ".5us" (units ps, ns, us or µs, ms,
/// s in any case). Fails with InvalidArgument "time" naming the first fault
/// found: a sign, the unit, the number's shape, sub-picosecond precision, or
/// a length over 1000 s.
[[nodiscard]] std::expected<Time, Error> parse_time(std::string_view text);

/// A length with an optional leading "+" or "-"; fails as parse_time does.
[[nodiscard]] std::expected<TimeOffset, Error> parse_time_offset(std::string_view text);

/// A length rounded up onto the ladder; fails as parse_time does.
[[nodiscard]] std::expected<TimePerDiv, Error> parse_time_per_div(std::string_view text);

/// The shortest rendering in s, ms, us, ns or ps: "0ps", "1.5ns", "1000s".
std::string to_string(Time t);
std::string to_string(TimePerDiv p);

}  // namespace vantrel
