// Schemas that every JSON Schema validator reads without a word: the integer
// and number formats of the records ("uint", "uint32", "uint64", "int64",
// "double"),
// which JSON Schema does not define and validators warn of on every connect,
// give way to the bounds they stand for. Types, names and bounds stay.
#pragma once

#include "json_value.hpp"

namespace vantrel {

/// `schema` with each of those formats dropped and its type's bounds in its
/// place, where the schema has none of its own: an unsigned 32-bit integer
/// gets "minimum" 0 and "maximum" 4294967295, a 64-bit or machine-word one
/// 0 and 18446744073709551615, a signed 64-bit one -9223372036854775808 and
/// 9223372036854775807; a double needs none, JSON having no numbers but
/// finite ones. Values inside "default", "const", "enum" and "examples" are
/// data, left as they are.
Json quiet_schema(Json schema);

}  // namespace vantrel
