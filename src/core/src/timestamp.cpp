// Reading timestamps by their bytes, without a copy: every row of an interval
// measure goes through here.
#include "timestamp.hpp"

#include <array>

#include "lowercase.hpp"
#include "time.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

constexpr std::int64_t pow10(int e) {
  std::int64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The exponent of `text` as a unit, ASCII letters in any case; lowered in
// place of a copy, units being at most three bytes.
std::optional<int> unit_exponent_in_any_case(std::string_view text) {
  std::array<char, 3> lower;
  if (text.size() > lower.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) lower[i] = ascii_lower(text[i]);
  return unit_exponent(std::string_view(lower.data(), text.size()));
}

// `text` without white space at either end. Blanks and tabs, all a report
// writes around its times, are taken off here; only text that then begins or
// ends in another character goes to the full Unicode trim.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
  if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
  return trim_white_space(text);
}

}  // namespace

int bare_timestamp_exponent(std::string_view header) {
  const std::size_t open = header.find_first_of("([");
  if (open == std::string_view::npos) return 0;
  const std::size_t close = header.find_first_of(")]", open + 1);
  if (close == std::string_view::npos) return 0;
  return unit_exponent_in_any_case(trim_white_space(header.substr(open + 1, close - open - 1))).value_or(0);
}

std::optional<std::int64_t> parse_timestamp(std::string_view cell, int bare_exponent) {
  std::string_view text = trimmed(cell);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view whole = text.substr(0, i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    fraction = text.substr(start, i - start);
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  const std::string_view unit = trimmed(text.substr(i));
  const std::optional<int> exponent =
      unit.empty() ? std::optional<int>(bare_exponent) : unit_exponent_in_any_case(unit);
  if (!exponent) return std::nullopt;

  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.size() > static_cast<std::size_t>(*exponent)) return std::nullopt;
  const std::int64_t scale = pow10(*exponent);
  // Digit by digit, checked against the bound after each step, so nothing overflows.
  const std::int64_t most_units = pow10(18 - *exponent);  // max_timestamp / scale
  std::int64_t units_value = 0;
  for (const char c : whole) {
    units_value = units_value * 10 + (c - '0');
    if (units_value > most_units) return std::nullopt;
  }
  std::int64_t fraction_value = 0;
  for (const char c : fraction) fraction_value = fraction_value * 10 + (c - '0');
  const std::int64_t value =
      units_value * scale + fraction_value * pow10(*exponent - static_cast<int>(fraction.size()));
  if (value > max_timestamp) return std::nullopt;
  return negative ? -value : value;
}

std::string time_text(std::int64_t picoseconds) {
  if (picoseconds >= 0) return to_string(Time{static_cast<std::uint64_t>(picoseconds)});
  // Appended rather than prefixed, which GCC 12 warns of wrongly (-Wrestrict).
  std::string text(1, '-');
  text += to_string(Time{static_cast<std::uint64_t>(-picoseconds)});
  return text;
}

}  // namespace vantrel
