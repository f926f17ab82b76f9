#include "time_text.hpp"

#include <array>
#include <cctype>

namespace zelkor_sim {
namespace {

struct Unit {
  std::string_view name;
  int exponent;
};
constexpr std::array<Unit, 5> units{{{"s", 12}, {"ms", 9}, {"us", 6}, {"ns", 3}, {"ps", 0}}};

constexpr Picoseconds power_of_ten(int exponent) {
  Picoseconds p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Picoseconds> parse_time(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
  const std::string_view number = text.substr(0, end);
  std::string unit;
  for (const char c : text.substr(end)) unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const Unit* found = nullptr;
  for (const Unit& u : units)
    if (u.name == unit) found = &u;
  if (found == nullptr) return std::nullopt;

  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (fraction.find('.') != std::string_view::npos) return std::nullopt;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.size() > static_cast<std::size_t>(found->exponent)) return std::nullopt;

  Picoseconds value = 0;
  for (const char c : whole) {
    value = value * 10 + static_cast<Picoseconds>(c - '0');
    if (value > max_time) return std::nullopt;
  }
  if (value > max_time / power_of_ten(found->exponent)) return std::nullopt;
  value *= power_of_ten(found->exponent);
  Picoseconds part = 0;
  for (const char c : fraction) part = part * 10 + static_cast<Picoseconds>(c - '0');
  value += part * power_of_ten(found->exponent - static_cast<int>(fraction.size()));
  if (value > max_time) return std::nullopt;
  return value;
}

std::string format_time(Picoseconds t) {
  for (const Unit& u : units) {
    const Picoseconds scale = power_of_ten(u.exponent);
    if (t < scale && u.exponent != 0) continue;
    std::string text = std::to_string(t / scale);
    if (const Picoseconds rest = t % scale; rest != 0) {
      std::string digits = std::to_string(rest);
      digits.insert(0, static_cast<std::size_t>(u.exponent) - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      text += '.' + digits;
    }
    return text + std::string(u.name);
  }
  return {};
}

}  // namespace zelkor_sim
