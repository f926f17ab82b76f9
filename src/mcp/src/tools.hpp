// Every tool vantrel-mcp serves, declared in one table.
#pragma once

#include <vector>

#include "tool_table.hpp"

namespace vantrel {

/// Every tool as the server lists and calls it, in the order tools/list
/// gives them.
std::vector<ToolEntry> all_tools();

}  // namespace vantrel
