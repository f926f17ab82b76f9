// Full Unicode lower-casing of UTF-8 text, for comparing and showing units
// the way the user would read them whatever case they were typed in.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// `text` in lower case: every character's lower-case mapping, the dotted
/// capital I as i with a combining dot, and a capital sigma that ends a word
/// as the final sigma. Bytes that do not decode are kept as they are.
std::string to_lower(std::string_view text);

}  // namespace vantrel
