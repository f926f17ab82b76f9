// Test-only: finds a tool by name and calls it with an engine whose client
// library cannot be found, so a call that gets past its argument checks fails
// with kind "library_unavailable" and anything else shows where it stopped.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "tool_call.hpp"
#include "tools.hpp"

namespace vantrel::testing {

/// The tool of that name among all_tools(); throws when there is none, which
/// fails the test that asked.
inline ToolEntry tool_named(std::string_view name) {
  for (ToolEntry& tool : all_tools()) {
    if (tool.name == name) return std::move(tool);
  }
  throw std::logic_error("no tool " + std::string(name));
}

inline std::expected<Json, McpError> call_without_library(const ToolEntry& tool, const std::string& arguments) {
  auto engine = std::make_shared<SharedEngine>(
      Engine(std::filesystem::path("/nonexistent/vantrel-test/libVantrel64.so"), server_session_config(300), 0));
  ToolCall call(std::move(engine), {});
  return tool.call(Json::parse(arguments), call);
}

/// What a call came to: "reached the engine" once past the tool's own checks,
/// else the code, the data's kind in brackets when there is data (and for
/// arguments that do not fit the record, the property at fault), and the
/// message, such as "-32602 [invalid_parameter at /path] failed to
/// deserialize parameters: ...".
inline std::string outcome(const std::expected<Json, McpError>& result) {
  if (result) return "succeeded";
  const McpError& e = result.error();
  if (e.data && e.data->value("kind", "") == "library_unavailable") return "reached the engine";
  std::string out = std::to_string(e.code) + " ";
  if (e.data) {
    out += "[" + e.data->at("kind").get<std::string>();
    if (e.bare_as_error) out += " at " + e.data->at("parameter").get<std::string>();
    out += "] ";
  }
  return out + e.message;
}

}  // namespace vantrel::testing
