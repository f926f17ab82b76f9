// UTF-8 decoding, validation and encoding.
#include "utf8.hpp"

#include <cstring>

namespace vantrel {
namespace {

// A sequence as the decoder reads it: `length` bytes (2 to 4) when valid;
// otherwise length 0 and `bad` the length of the invalid sequence (the bytes
// before the one that cannot follow), 0 when the text ends inside a sequence
// that could still have been valid.
struct Sequence {
  std::size_t length;
  std::size_t bad;
};

// The decoder, for a sequence whose first byte, at `i`, is not ASCII. Its
// callers run it in their hot loops; without `inline` GCC calls one shared
// copy, which makes validation a fifth slower.
inline Sequence sequence_at(std::string_view s, std::size_t i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char first = bytes[i];
  std::size_t width = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte (no overlongs, no surrogates)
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
    return {0, 1};
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (i + k >= s.size()) return {0, 0};
    const unsigned char b = bytes[i + k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return {0, k};
  }
  return {width, 0};
}

// Where the first sequence that does not decode starts, or bytes.size().
// Runs of ASCII are skipped 32 bytes at a time (four words whose high bits
// are all clear), the rest decoded.
std::size_t first_invalid(std::string_view bytes) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    while (i + 32 <= size) {
      std::uint64_t words[4];
      std::memcpy(words, data + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & high_bits) != 0) break;
      i += 32;
    }
    if (i == size) break;
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_at(bytes, i).length;
    if (length == 0) return i;
    i += length;
  }
  return size;
}

}  // namespace

Utf8Char utf8_char_at(std::string_view text, std::size_t i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + i;
  if (bytes[0] < 0x80) return {bytes[0], 1, true};
  const std::size_t length = sequence_at(text, i).length;
  if (length == 0) return {bytes[0], 1, false};
  char32_t value = bytes[0] & (0x7F >> length);  // the lead byte's payload bits
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (bytes[k] & 0x3F);
  return {value, length, true};
}

std::string Utf8Error::message() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

bool is_utf8(std::string_view bytes) { return first_invalid(bytes) == bytes.size(); }

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
  const std::size_t i = first_invalid(bytes);
  if (i == bytes.size()) return std::nullopt;
  const Sequence sequence = sequence_at(bytes, i);
  Utf8Error e{std::string(bytes), i, std::nullopt};
  if (sequence.bad != 0) e.error_len = static_cast<std::uint8_t>(sequence.bad);
  return e;
}

char* put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, put_utf8(bytes, c));
}

}  // namespace vantrel
