// UTF-8 validation with the standard decoding error (where decoding stopped, and why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// Why a byte string is not UTF-8. Owns the bytes that failed to decode.
struct Utf8Error {
  std::string bytes;
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence at valid_up_to; absent when the input
  // ends in the middle of a sequence that could still have been valid.
  std::optional<std::uint8_t> error_len;

  /// "invalid utf-8 sequence of {n} bytes from index {i}" or
  /// "incomplete utf-8 byte sequence from index {i}".
  std::string message() const;

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

/// Checks that `bytes` is valid UTF-8; on failure returns where and why,
/// with a copy of the bytes.
std::optional<Utf8Error> check_utf8(std::string_view bytes);

}  // namespace vantrel
