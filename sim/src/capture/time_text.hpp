// Lengths of time as the capture files and the view commands write them: 12.5us, 250ns, 10ps.
#pragma once

#include "capture.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelkor_sim {

/// The longest time anything may be: 1000 s.
inline constexpr Picoseconds max_time = 1'000'000'000'000'000;

/// Reads a decimal number with an optional fraction followed at once by one of the units ps, ns,
/// us, ms or s (any case). Absent when the text is anything else, finer than 1 ps or over 1000 s.
[[nodiscard]] std::optional<Picoseconds> parse_time(std::string_view text);

/// The time in the largest unit that does not go below 1, e.g. 12.5us, 0ps, 1.000001ms.
[[nodiscard]] std::string format_time(Picoseconds t);

}  // namespace zelkor_sim
