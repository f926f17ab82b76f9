// A tool declared once, as the table of every tool holds it (tools.hpp):
// name, title, description, what it does to the application, and its
// handler (tool_handler.hpp), whose parameter and result records give its
// schemas, its argument reader and its result writer, so the three cannot
// disagree.
#pragma once

#include <expected>
#include <string_view>

#include "json_value.hpp"
#include "mcp_error.hpp"
#include "tool_table.hpp"

namespace vantrel {

/// A handler made uniform (by handler<> of tool_handler.hpp): the schemas of
/// its parameter and result records, and a call that reads the arguments
/// (refusing them with -32602 before anything runs), runs the handler and
/// writes its result record, or maps its failure as that of a tool
/// `unsafe_to_repeat` or not.
struct ToolHandler {
  Json (*input_schema)();
  Json (*output_schema)();
  std::expected<Json, McpError> (*call)(const Json& arguments, ToolCall& call, bool unsafe_to_repeat);
};

/// One tool. Its hints say what it does to the application; the first three
/// are its annotations: `read_only`, it only looks; `destructive`, it may
/// throw away what the application holds; `idempotent`, the identical call
/// twice does no more than once. `unsafe_to_repeat` is what its errors say: a
/// command of it that timed out or lost its connection may have been applied,
/// so sending it again could apply it twice (connecting never times out, so
/// the flag changes only what its commands did).
struct Tool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  bool read_only = false;
  bool destructive = false;
  bool idempotent = false;
  bool unsafe_to_repeat = false;
  ToolHandler handler;
};

/// Whether the hints agree: a tool that only looks throws nothing away and is
/// safe to repeat, an idempotent one is safe to repeat, and one that changes
/// the application without being idempotent is not.
constexpr bool hints_agree(const Tool& tool) {
  if (tool.read_only && (tool.destructive || tool.unsafe_to_repeat)) return false;
  if (tool.idempotent && tool.unsafe_to_repeat) return false;
  return tool.read_only || tool.idempotent || tool.unsafe_to_repeat;
}

}  // namespace vantrel
