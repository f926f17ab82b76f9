// Full Unicode lower-casing of UTF-8 text through ICU's case tables, with a
// fast path for ASCII, which is nearly all the text the application sends.
#include "lowercase.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vantrel {

void append_lower(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || text.size() > INT32_MAX) {
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return;
  }
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) out.replace(start, std::string::npos, text);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(text, out);
  return out;
}

}  // namespace vantrel
