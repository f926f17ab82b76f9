// Parsing and showing lengths of time.
#include "time.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "lowercase.hpp"
#include "quoted.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

constexpr std::uint64_t pow10(int e) {
  std::uint64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

struct Unit {
  std::string_view name;
  int exponent;  // picoseconds in one unit = 10^exponent
};

constexpr std::array<Unit, 7> units = {{
    {"s", 12},
    {"ms", 9},
    {"us", 6},
    {"\u00B5s", 6},
    {"\u03BCs", 6},
    {"ns", 3},
    {"ps", 0},
}};

Error invalid_time(std::string reason) { return Error::InvalidArgument{"time", std::move(reason)}; }

}  // namespace

std::optional<int> unit_exponent(std::string_view lower_case_unit) {
  for (const Unit& unit : units) {
    if (unit.name == lower_case_unit) return unit.exponent;
  }
  return std::nullopt;
}

std::expected<Time, Error> parse_time(std::string_view text) {
  const std::string_view input = trim_white_space(text);
  const std::string q = quoted(input);
  if (!input.empty() && (input.front() == '+' || input.front() == '-')) {
    return std::unexpected(invalid_time(q + " has a sign; write a length such as 2us"));
  }

  const std::size_t number_end = input.find_first_not_of("0123456789.");
  const std::string_view number = input.substr(0, number_end);
  const std::string unit_text =
      to_lower(trim_white_space(number_end == std::string_view::npos ? std::string_view() : input.substr(number_end)));
  if (unit_text.empty()) {
    const std::string bare(input);
    return std::unexpected(invalid_time(q + " has no unit; write it as " + bare + "us, " + bare + "ns or similar"));
  }
  const std::optional<int> exponent = unit_exponent(unit_text);
  if (!exponent) {
    return std::unexpected(invalid_time(quoted(unit_text) + " in " + q + " is not one of ps, ns, us, ms or s"));
  }

  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  if (number.empty() || number == "." || fraction.find('.') != std::string_view::npos) {
    return std::unexpected(invalid_time(q + " is not a number followed by a unit"));
  }

  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.size() > static_cast<std::size_t>(*exponent)) {
    return std::unexpected(invalid_time(q + " is finer than one picosecond"));
  }

  const std::string too_long = q + " is longer than 1000s";
  std::uint64_t whole_value = 0;
  if (!whole.empty()) {
    auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), whole_value);
    if (ec != std::errc()) return std::unexpected(invalid_time(too_long));
  }
  std::uint64_t fraction_value = 0;
  if (!fraction.empty()) std::from_chars(fraction.data(), fraction.data() + fraction.size(), fraction_value);

  // Checking the whole part against the limit first keeps the sum below 2^64.
  const std::uint64_t scale = pow10(*exponent);
  if (whole_value > max_time.picoseconds / scale) return std::unexpected(invalid_time(too_long));
  const std::uint64_t value =
      whole_value * scale + fraction_value * pow10(*exponent - static_cast<int>(fraction.size()));
  if (value > max_time.picoseconds) return std::unexpected(invalid_time(too_long));
  return Time{value};
}

std::expected<TimeOffset, Error> parse_time_offset(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  const bool negative = !rest.empty() && rest.front() == '-';
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  auto magnitude = parse_time(rest);
  if (!magnitude) return std::unexpected(std::move(magnitude.error()));
  return TimeOffset{*magnitude, negative};
}

TimePerDiv TimePerDiv::at_least(Time t) {
  const std::uint64_t m = std::min(t.picoseconds, max_time.picoseconds);
  if (m < 2) return TimePerDiv(Time{1});
  for (std::uint64_t decade = 1;; decade *= 10) {
    for (std::uint64_t step : {2, 5, 10}) {
      if (step * decade >= m) return TimePerDiv(Time{step * decade});
    }
  }
}

std::expected<TimePerDiv, Error> parse_time_per_div(std::string_view text) {
  auto t = parse_time(text);
  if (!t) return std::unexpected(std::move(t.error()));
  return TimePerDiv::at_least(*t);
}

std::string to_string(Time t) {
  constexpr std::array<Unit, 5> shown = {{{"s", 12}, {"ms", 9}, {"us", 6}, {"ns", 3}, {"ps", 0}}};
  std::string best;
  for (const Unit& u : shown) {
    const std::uint64_t scale = pow10(u.exponent);
    if (u.exponent != 0 && t.picoseconds < scale) continue;
    std::string candidate = std::to_string(t.picoseconds / scale);
    if (const std::uint64_t rest = t.picoseconds % scale; rest != 0) {
      std::string digits = std::to_string(rest);
      digits.insert(0, static_cast<std::size_t>(u.exponent) - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      candidate += "." + digits;
    }
    candidate += u.name;
    if (best.empty() || candidate.size() < best.size()) best = std::move(candidate);
  }
  return best;
}

std::string to_string(TimePerDiv p) { return to_string(p.time()); }

}  // namespace vantrel
