// Full Unicode lower-casing of UTF-8 text (root locale), for comparing text
// whatever case it was typed in.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// Appends `text` in lower case: every character's full lower-case mapping,
/// including those that depend on the neighbouring letters (a sigma that ends
/// a word becomes the final sigma). Ill-formed bytes are copied unchanged.
void append_lower(std::string_view text, std::string& out);

/// `text` in lower case, as append_lower.
std::string to_lower(std::string_view text);

}  // namespace vantrel
