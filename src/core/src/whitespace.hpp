// Trimming Unicode white space from replies and user input.
#pragma once

#include <string_view>

namespace vantrel {

/// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

/// `text` without leading and trailing Unicode white space (UTF-8; bytes
/// that do not decode are kept).
std::string_view trim_white_space(std::string_view text);

}  // namespace vantrel
