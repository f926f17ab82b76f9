// The cursor searches over a capture's traces: each returns where the search lands, or nothing
// when the capture holds no such place in that direction.
#pragma once

#include "capture.hpp"
#include "waveform.hpp"

#include <optional>

namespace zelkor_sim {

enum class Direction { Left, Right };

/// The time `by` away from `from`, inside [0, length].
[[nodiscard]] std::optional<Picoseconds> find_time(const Capture& capture, Picoseconds from, Direction direction,
                                                   Picoseconds by);

/// The count-th edge of the slope strictly after (Right) or before (Left) `from`.
[[nodiscard]] std::optional<Picoseconds> find_edge(const Signal& signal, Picoseconds from, Direction direction,
                                                   Slope slope, std::uint32_t count);

/// The nearest time strictly after / before `from` at which the bus changes to the value.
[[nodiscard]] std::optional<Picoseconds> find_value(const Bus& bus, Picoseconds from, Direction direction,
                                                    const std::variant<std::string, std::uint64_t>& equals);

/// The start of the nearest whole pulse (from one edge to the next) starting strictly after /
/// before `from` whose level and width fit.
[[nodiscard]] std::optional<Picoseconds> find_pulse(const Signal& signal, Picoseconds from, Direction direction,
                                                    PulseLevel level, WidthCondition condition, Picoseconds width);

}  // namespace zelkor_sim
