// A tool declared once, as the table of every tool holds it (tools.hpp):
// name, title, description, what it does to the application, and its
// handler, whose parameter and result records give its schemas, its argument
// reader and its result writer, so the three cannot disagree.
#pragma once

#include <expected>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "codec.hpp"
#include "job_fault.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"
#include "tool_call.hpp"
#include "tool_table.hpp"

namespace vantrel {

/// The parameter record of a tool that takes none.
struct NoParams {};

template <>
struct RecordInfo<NoParams> {
  static constexpr std::tuple<> fields{};
};

/// A handler made uniform: the schemas of its parameter and result records,
/// and a call that reads the arguments (refusing them with -32602 before
/// anything runs), runs the handler and writes its result record, or maps
/// its failure as that of a tool `unsafe_to_repeat` or not.
struct ToolHandler {
  Json (*input_schema)();
  Json (*output_schema)();
  std::expected<Json, McpError> (*call)(const Json& arguments, ToolCall& call, bool unsafe_to_repeat);
};

/// -32602 for arguments that do not fit the parameter record.
inline McpError unreadable_parameters(const ReadError& error) {
  return {rpc_code::invalid_params, "failed to deserialize parameters: " + error.reason(), std::nullopt};
}

namespace tool_detail {

template <typename F>
struct Signature;

template <Record In, Record Out>
struct Signature<std::expected<Out, ToolFailure> (*)(In, ToolCall&)> {
  using Params = In;
  using Result = Out;
};

template <auto function>
std::expected<Json, McpError> call(const Json& arguments, ToolCall& context, bool unsafe_to_repeat) {
  using In = typename Signature<decltype(function)>::Params;
  using Out = typename Signature<decltype(function)>::Result;
  auto params = Codec<In>::read(arguments);
  if (!params) return std::unexpected(unreadable_parameters(params.error()));
  auto result = function(std::move(*params), context);
  if (!result) return std::unexpected(to_mcp_error(result.error(), unsafe_to_repeat));
  return Codec<Out>::write(*result);
}

}  // namespace tool_detail

/// The handler of `function`, a std::expected<Out, ToolFailure>(In, ToolCall&)
/// over records In and Out.
template <auto function>
inline constexpr ToolHandler handler{&root_schema<typename tool_detail::Signature<decltype(function)>::Params>,
                                     &root_schema<typename tool_detail::Signature<decltype(function)>::Result>,
                                     &tool_detail::call<function>};

/// One tool. Its hints say what it does to the application; the first three
/// are its annotations: `read_only`, it only looks; `destructive`, it may
/// throw away what the application holds; `idempotent`, the identical call
/// twice does no more than once. `unsafe_to_repeat` is what its errors say: a
/// command of it that timed out may have been applied, so sending it again
/// could apply it twice.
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

/// The tool as the server lists and calls it.
ToolEntry entry(const Tool& tool);

/// Each tool as the server lists and calls it, in their order.
std::vector<ToolEntry> entries(std::span<const Tool> tools);

}  // namespace vantrel
