// UTF-8: one decoder for the code that looks at characters (trimming,
// lower-casing, quoting) and for validation with the standard decoding error
// (where decoding stopped, and why); and encoding back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// A character found in UTF-8 text. An undecodable byte reads as a character
/// of its own with `valid` false, `value` the byte and `length` 1.
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = true;
};

/// The character that starts at byte `i` (which must be inside `text`).
Utf8Char utf8_char_at(std::string_view text, std::size_t i);

/// Why a byte string is not UTF-8. Owns the bytes that failed to decode.
struct Utf8Error {
  std::string bytes;  // the text checked; of a file read in pieces, its line where decoding stopped
  std::size_t valid_up_to = 0;  // counted from the start of the text (of a file: of the file)
  // Length of the invalid sequence at valid_up_to; absent when the input
  // ends in the middle of a sequence that could still have been valid.
  std::optional<std::uint8_t> error_len;

  /// "invalid utf-8 sequence of {n} bytes from index {i}" or
  /// "incomplete utf-8 byte sequence from index {i}".
  std::string message() const;

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

/// Whether `bytes` is valid UTF-8, copying nothing; plain ASCII, nearly all
/// of what the application sends, is checked a word at a time.
bool is_utf8(std::string_view bytes);

/// Checks that `bytes` is valid UTF-8; on failure returns where and why,
/// with a copy of the bytes.
[[nodiscard]] std::optional<Utf8Error> check_utf8(std::string_view bytes);

/// Writes the UTF-8 encoding of `c` (one to four bytes) at `out`; returns
/// the end of what it wrote.
char* put_utf8(char* out, char32_t c);

/// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace vantrel
