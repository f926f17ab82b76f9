// Timestamps as a report's timestamp column writes them ("10000 ns",
// "0.0000125 s", "-2.5us"), read as exact signed picoseconds, and shown in
// the units the waveform's lengths of time are written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// The largest timestamp, either side of zero, that is read: 10^18 ps, a
/// million seconds. It keeps the difference of two timestamps, and that
/// difference's distance from any other, within 64 bits.
inline constexpr std::int64_t max_timestamp = 1'000'000'000'000'000'000;

/// The decimal exponent of the unit that a bare number in the timestamp
/// column is in (picoseconds in one unit = 10^exponent): the unit named in
/// parentheses or brackets in its header, as in "Timestamp (ns)", else 0, the
/// picoseconds of the application's default layout.
int bare_timestamp_exponent(std::string_view header);

/// A timestamp cell in picoseconds: an optional sign, a decimal number with
/// an optional fraction, and a unit (ps, ns, us or µs, ms or s, in any case)
/// with or without white space before it; a number without a unit is in
/// units of 10^`bare_exponent` ps. Absent for a blank cell and for anything
/// else: another shape, a value finer than a picosecond, or one beyond
/// max_timestamp.
std::optional<std::int64_t> parse_timestamp(std::string_view cell, int bare_exponent = 0);

/// A signed time in the shortest rendering in s, ms, us, ns or ps, as the
/// waveform's lengths of time are written: "12.5us", "-3ns", "0ps".
std::string time_text(std::int64_t picoseconds);

}  // namespace vantrel
