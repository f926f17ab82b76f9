// The JSON value type of what both programs write as JSON. Objects keep their
// insertion order, so records and errors are written in the order they are declared.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vantrel {

using Json = nlohmann::ordered_json;

/// The value as compact JSON on one line; text that is not UTF-8 has its
/// undecodable bytes replaced, where the writer would otherwise refuse.
inline std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace vantrel
