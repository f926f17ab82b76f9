// Lengths of time as the user types them: a length that parses shows and
// parses back to itself, lies within 1000 s, and the offset and time-per-div
// readings of the same text agree with it; every refusal reads as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "require.hpp"
#include "time.hpp"
#include "utf8.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

bool on_ladder(std::uint64_t ps) {
  while (ps % 10 == 0) ps /= 10;
  return ps == 1 || ps == 2 || ps == 5;
}

template <typename T>
void check_refusal(const std::expected<T, Error>& result) {
  if (!result) require(!check_utf8(result.error().message()), "a refusal reads as UTF-8");
}

void check(std::string_view text) {
  const auto time = parse_time(text);
  const auto offset = parse_time_offset(text);
  const auto per_div = parse_time_per_div(text);
  check_refusal(time);
  check_refusal(offset);
  check_refusal(per_div);

  require(per_div.has_value() == time.has_value(), "time per div parses as a length does");
  if (time) {
    require(*time <= max_time, "a length is at most 1000 s");
    const auto again = parse_time(to_string(*time));
    require(again && *again == *time, "a length shows as text that parses back to it");
    require(offset && *offset == (TimeOffset{*time, false}), "a length without a sign is a forward offset");
    const std::uint64_t step = per_div->time().picoseconds;
    require(step >= time->picoseconds && on_ladder(step) && step <= max_time.picoseconds,
            "time per div rounds up onto the 1-2-5 ladder");
  } else {
    require(per_div.error().message() == time.error().message(), "time per div fails as a length does");
  }

  std::string_view rest = trim_white_space(text);
  const char sign = !rest.empty() && (rest.front() == '+' || rest.front() == '-') ? rest.front() : '\0';
  if (sign) rest.remove_prefix(1);
  const auto magnitude = parse_time(rest);
  require(offset.has_value() == magnitude.has_value(), "an offset is a sign and a length");
  if (offset) {
    require(offset->magnitude == *magnitude && offset->negative == (sign == '-'),
            "an offset keeps its sign and its length");
  }
}

}  // namespace
}  // namespace vantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
