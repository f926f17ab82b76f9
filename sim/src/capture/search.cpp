#include "search.hpp"

#include <algorithm>

namespace zelkor_sim {
namespace {

/// Whether edge i of the signal goes up.
bool rising(const Signal& signal, std::size_t i) { return (i % 2 == 0) != signal.initial_high; }

bool slope_fits(const Signal& signal, std::size_t i, Slope slope) {
  return slope == Slope::Either || rising(signal, i) == (slope == Slope::Rising);
}

bool same_text(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool value_fits(const BusValue& value, const std::variant<std::string, std::uint64_t>& equals) {
  if (const auto* number = std::get_if<std::uint64_t>(&equals)) return value.number == *number;
  const std::string& text = std::get<std::string>(equals);
  if (!value.text.empty() && same_text(value.text, text)) return true;
  const auto wanted = value_number(text);
  return wanted && value.number == wanted;
}

bool width_fits(Picoseconds w, WidthCondition condition, Picoseconds width) {
  switch (condition) {
    case WidthCondition::LongerThan: return w > width;
    case WidthCondition::ShorterThan: return w < width;
    case WidthCondition::AtLeast: return w >= width;
    case WidthCondition::AtMost: return w <= width;
    case WidthCondition::Exactly: return w == width;
  }
  return false;
}

}  // namespace

std::optional<Picoseconds> find_time(const Capture& capture, Picoseconds from, Direction direction, Picoseconds by) {
  if (direction == Direction::Right) {
    if (by > capture.length || from > capture.length - by) return std::nullopt;
    return from + by;
  }
  if (by > from) return std::nullopt;
  return from - by;
}

std::optional<Picoseconds> find_edge(const Signal& signal, Picoseconds from, Direction direction, Slope slope,
                                     std::uint32_t count) {
  const auto& edges = signal.edges;
  const std::size_t step = slope == Slope::Either ? 1 : 2;
  if (direction == Direction::Right) {
    std::size_t i = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), from) - edges.begin());
    if (i < edges.size() && !slope_fits(signal, i, slope)) ++i;
    i += step * (count - 1);
    if (i >= edges.size()) return std::nullopt;
    return edges[i];
  }
  // Edges before `from` are [0, n); walk back from n - 1.
  std::size_t n = static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), from) - edges.begin());
  if (n > 0 && !slope_fits(signal, n - 1, slope)) --n;
  const std::size_t back = step * (count - 1) + 1;
  if (n < back) return std::nullopt;
  return edges[n - back];
}

std::optional<Picoseconds> find_value(const Bus& bus, Picoseconds from, Direction direction,
                                      const std::variant<std::string, std::uint64_t>& equals) {
  const auto& values = bus.values;
  const auto later = [](Picoseconds t, const BusValue& v) { return t < v.at; };
  const auto is_change = [&](std::size_t i) {
    return value_fits(values[i], equals) && (i == 0 || !value_fits(values[i - 1], equals));
  };
  const std::size_t first_after =
      static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), from, later) - values.begin());
  if (direction == Direction::Right) {
    for (std::size_t i = first_after; i < values.size(); ++i)
      if (is_change(i)) return values[i].at;
    return std::nullopt;
  }
  for (std::size_t i = first_after; i-- > 0;)
    if (values[i].at < from && is_change(i)) return values[i].at;
  return std::nullopt;
}

std::optional<Picoseconds> find_pulse(const Signal& signal, Picoseconds from, Direction direction, PulseLevel level,
                                      WidthCondition condition, Picoseconds width) {
  const auto& edges = signal.edges;
  const auto fits = [&](std::size_t i) {
    const bool high = rising(signal, i);
    return (level == PulseLevel::Either || high == (level == PulseLevel::High)) &&
           width_fits(edges[i + 1] - edges[i], condition, width);
  };
  if (edges.size() < 2) return std::nullopt;
  if (direction == Direction::Right) {
    for (auto i = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), from) - edges.begin());
         i + 1 < edges.size(); ++i)
      if (fits(i)) return edges[i];
    return std::nullopt;
  }
  const auto n = static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), from) - edges.begin());
  for (std::size_t i = std::min(n, edges.size() - 1); i-- > 0;)
    if (fits(i)) return edges[i];
  return std::nullopt;
}

}  // namespace zelkor_sim
