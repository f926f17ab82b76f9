// Quiet schemas: formats JSON Schema does not define, turned into bounds.
#include "quiet_schema.hpp"

#include <cstdint>
#include <limits>
#include <string>

namespace vantrel {
namespace {

void quieten(Json& schema) {
  if (schema.is_array()) {
    for (Json& item : schema) quieten(item);
    return;
  }
  if (!schema.is_object()) return;
  if (const auto format = schema.find("format"); format != schema.end() && format->is_string()) {
    const std::string name = format->get<std::string>();
    const auto bounded = [&](auto minimum, auto maximum) {
      schema.erase("format");
      // A record's own bounds are narrower than its type's.
      schema.emplace("minimum", minimum);
      schema.emplace("maximum", maximum);
    };
    if (name == "uint32") {
      bounded(0, std::numeric_limits<std::uint32_t>::max());
    } else if (name == "uint64" || name == "uint") {
      bounded(0, std::numeric_limits<std::uint64_t>::max());
    } else if (name == "int64") {
      bounded(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    } else if (name == "double") {
      schema.erase("format");
    }
  }
  for (auto [key, value] : schema.items()) {
    if (key == "default" || key == "const" || key == "enum" || key == "examples") continue;
    quieten(value);
  }
}

}  // namespace

Json quiet_schema(Json schema) {
  quieten(schema);
  return schema;
}

}  // namespace vantrel
