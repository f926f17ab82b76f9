// Reading a message line as JSON: the plain JSON that nearly every message is
// read here, in half the time nlohmann's parser takes for a short call and a
// small part of it for long strings, and the rest through that parser, so
// that the value and every refusal are the same as its own. Either way in
// time linear in the text's length, whatever its shape: the parser's own
// objects take time that grows with the square of their number of keys.
#pragma once

#include <string_view>

#include "json_value.hpp"

namespace vantrel {

/// The value of the JSON text, exactly as Json::parse(text) gives it (a
/// non-negative integer unsigned, a repeated key's last value in its first
/// place); throws what Json::parse throws for text it refuses. Numbers,
/// and strings of any escapes and UTF-8, are read here; a number beyond a
/// double's range or too small for it, a byte-order mark, nesting deeper
/// than 64 levels or any fault in the text is left to nlohmann's parser,
/// which names the fault, or else whose events are built into the value
/// here.
Json read_json(std::string_view text);

}  // namespace vantrel
