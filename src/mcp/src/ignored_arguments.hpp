// What a tool's result says of the properties of its arguments that the tool
// does not know: they are left out, so that older and newer clients keep
// working, but a misspelt one must not pass unseen for a question answered.
#pragma once

#include <string>
#include <string_view>

#include "codec.hpp"

namespace vantrel {

/// One sentence on one property: `the argument "filter" is not one of
/// query_transactions's and was ignored; did you mean "filters"?`, or for a
/// property of an object inside the arguments `the property "colum" in
/// /filters/0 is not one of query_transactions's there and was ignored; did
/// you mean "column"?`; without the question when no known name is near.
std::string ignored_argument_note(std::string_view tool, const IgnoredProperty& property);

}  // namespace vantrel
