// A tool's handler, a function over its parameter and result records, made
// into the uniform form the table of tools holds (ToolHandler): the records'
// schemas, and a call that reads the one and writes the other.
#pragma once

#include <expected>
#include <tuple>
#include <utility>

#include "codec.hpp"
#include "job_fault.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"
#include "tool.hpp"
#include "tool_call.hpp"

namespace vantrel {

/// The parameter record of a tool that takes none.
struct NoParams {};

template <>
struct RecordInfo<NoParams> {
  static constexpr std::tuple<> fields{};
};

/// -32602 for arguments that do not fit the parameter record: bare as a
/// JSON-RPC error; as a result, with the property at fault and why.
inline McpError unreadable_parameters(const ReadError& error) {
  Json data = {
      {"kind", "invalid_parameter"}, {"retryable", false}, {"parameter", error.pointer}, {"reason", error.problem}};
  return {rpc_code::invalid_params, "failed to deserialize parameters: " + error.reason(), std::move(data), true};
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
  IgnoredProperties ignored;
  auto params = Codec<In>::read(arguments, ignored);
  if (!params) return std::unexpected(unreadable_parameters(params.error()));
  context.ignored(std::move(ignored));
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

}  // namespace vantrel
