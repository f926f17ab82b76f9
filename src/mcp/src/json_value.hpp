// The JSON value type of the MCP layer. Objects keep their insertion order,
// so records and errors are written in the order they are declared.
#pragma once

#include <nlohmann/json.hpp>

namespace vantrel {

using Json = nlohmann::ordered_json;

}  // namespace vantrel
