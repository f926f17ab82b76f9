// Full Unicode lower-casing of UTF-8 text through ICU's case tables, with a
// fast path for ASCII, which is nearly all the text the application sends.
// ICU's C interface only: it is the one that Windows' own icu.dll exports.
#include "lowercase.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace vantrel {
namespace {

// The root locale's case map, opened once; lowering through a const map is
// safe from several threads at once.
const UCaseMap* root_case_map() {
  struct Close {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
  };
  static const std::unique_ptr<UCaseMap, Close> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, Close>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

}  // namespace

void append_lower(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const UCaseMap* map = ascii || text.size() > INT32_MAX ? nullptr : root_case_map();
  if (!map) {
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
    return;
  }
  const auto size = static_cast<std::int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  auto lower_into = [&](std::int32_t capacity) {
    out.resize(start + static_cast<std::size_t>(capacity));
    status = U_ZERO_ERROR;
    return ucasemap_utf8ToLower(map, out.data() + start, capacity, text.data(), size, &status);
  };
  // The lower case is seldom longer than the text; when it is, ICU says by how much.
  std::int32_t length = lower_into(size);
  if (status == U_BUFFER_OVERFLOW_ERROR) length = lower_into(length);
  if (U_FAILURE(status)) {
    out.replace(start, std::string::npos, text);
  } else {
    out.resize(start + static_cast<std::size_t>(length));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(text, out);
  return out;
}

}  // namespace vantrel
