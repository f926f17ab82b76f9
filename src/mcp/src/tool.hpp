// A tool declared once: name, description, parameter record, result record,
// handler and whether its command is unsafe to repeat. Its schemas, its
// argument reader and its result writer are all derived from the declaration.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "codec.hpp"
#include "engine.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"

namespace vantrel {

/// The parameter record of a tool that takes none.
struct NoParams {};

template <>
struct RecordInfo<NoParams> {
  static constexpr std::tuple<> fields{};
};

/// Sends one progress notification for the request being served; an empty
/// message is left out.
using ProgressSink = std::function<void(double progress, double total, const std::string& message)>;

/// What a handler can do while it serves one call: run jobs on the engine,
/// and report progress when the client asked for it.
class ToolCall {
 public:
  ToolCall(std::shared_ptr<SharedEngine> engine, bool unsafe_to_repeat, ProgressSink progress)
      : engine_(std::move(engine)), unsafe_to_repeat_(unsafe_to_repeat), progress_(std::move(progress)) {}

  /// One job under the engine lock (SharedEngine::with_engine), with the
  /// tool's own unsafe_to_repeat.
  template <typename Job>
  auto run(Job&& job) {
    return engine_->with_engine(unsafe_to_repeat_, std::forward<Job>(job));
  }

  /// Whether the client passed a progress token.
  bool wants_progress() const { return static_cast<bool>(progress_); }

  void progress(double progress, double total, const std::string& message) const {
    if (progress_) progress_(progress, total, message);
  }

 private:
  std::shared_ptr<SharedEngine> engine_;
  bool unsafe_to_repeat_;
  ProgressSink progress_;
};

template <Record In, Record Out>
struct Tool {
  std::string_view name;
  std::string_view description;
  bool unsafe_to_repeat;
  std::expected<Out, McpError> (*handler)(In, ToolCall&);
};

/// A tool as the server lists and calls it. `call` reads the arguments
/// (refusing them with -32602 before anything runs), runs the handler and
/// writes its result record.
struct ToolEntry {
  std::string_view name;
  std::string_view description;
  bool unsafe_to_repeat;
  Json input_schema;
  Json output_schema;
  std::function<std::expected<Json, McpError>(const Json& arguments, ToolCall&)> call;
};

/// -32602 for arguments that do not fit the parameter record.
inline McpError unreadable_parameters(const ReadError& error) {
  return {rpc_code::invalid_params, "failed to deserialize parameters: " + error.reason(), std::nullopt};
}

template <Record In, Record Out>
ToolEntry entry(const Tool<In, Out>& tool) {
  auto call = [handler = tool.handler](const Json& arguments, ToolCall& context) -> std::expected<Json, McpError> {
    auto params = Codec<In>::read(arguments);
    if (!params) return std::unexpected(unreadable_parameters(params.error()));
    auto result = handler(std::move(*params), context);
    if (!result) return std::unexpected(std::move(result.error()));
    return Codec<Out>::write(*result);
  };
  return {tool.name, tool.description, tool.unsafe_to_repeat, root_schema<In>(), root_schema<Out>(), std::move(call)};
}

}  // namespace vantrel
