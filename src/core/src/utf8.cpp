// UTF-8 validation with the standard decoding error (where decoding stopped, and why).
#include "utf8.hpp"

namespace vantrel {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Scans one sequence at `i`. Returns its length when valid, else sets
// `bad_len` (0 for "incomplete at the end of input") and returns 0.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad_len) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char first = at(i);
  if (first < 0x80) return 1;
  std::size_t width = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    width = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    width = 3;
    if (first == 0xE0) lo = 0xA0;
    if (first == 0xED) hi = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    width = 4;
    if (first == 0xF0) lo = 0x90;
    if (first == 0xF4) hi = 0x8F;
  } else {
    bad_len = 1;
    return 0;
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (i + k >= s.size()) {
      bad_len = 0;
      return 0;
    }
    unsigned char b = at(i + k);
    bool ok = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!ok) {
      bad_len = k;
      return 0;
    }
  }
  return width;
}

}  // namespace

std::string Utf8Error::message() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over plain ASCII, which is nearly all of what the application sends.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad_len = 0;
    std::size_t n = sequence_length(bytes, i, bad_len);
    if (n == 0) {
      Utf8Error e{std::string(bytes), i, std::nullopt};
      if (bad_len != 0) e.error_len = static_cast<std::uint8_t>(bad_len);
      return e;
    }
    i += n;
  }
  return std::nullopt;
}

}  // namespace vantrel
