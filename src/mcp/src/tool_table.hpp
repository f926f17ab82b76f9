// The tools a server serves: each as tools/list shows it and as tools/call
// calls it, in a fixed order, found by name; two of one name are refused.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json_value.hpp"
#include "mcp_error.hpp"

namespace vantrel {

class ToolCall;

/// A tool as the server lists and calls it. `call` reads the arguments
/// (refusing them with -32602 before anything runs), runs the tool and gives
/// its result record or its error.
struct ToolEntry {
  std::string_view name;
  Json listing = Json::object();  // its entry in tools/list: name, title, description, annotations and schemas
  std::function<std::expected<Json, McpError>(const Json& arguments, ToolCall& call)> call = nullptr;
};

class ToolTable {
 public:
  /// The tools, listed in the order given. Fails with "two tools are named
  /// {name}" when a name repeats.
  static std::expected<ToolTable, std::string> make(std::vector<ToolEntry> tools);

  /// The tool of that name; null when there is none.
  const ToolEntry* find(std::string_view name) const;

  /// The answer to tools/list: {"tools": [...]}.
  const Json& list() const { return list_; }

  /// The tools' names, in the order listed.
  std::vector<std::string_view> names() const;

 private:
  std::vector<ToolEntry> tools_;
  std::map<std::string_view, std::size_t> by_name_;  // index into tools_
  Json list_;
};

}  // namespace vantrel
