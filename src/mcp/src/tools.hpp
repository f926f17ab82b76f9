// Every tool vantrel-mcp serves, declared in one table.
#pragma once

#include <span>

#include "tool.hpp"

namespace vantrel {

/// Every tool, in the order tools/list gives them.
std::span<const Tool> all_tools();

}  // namespace vantrel
