// A tool declared once: name, title, description, hints, parameter record,
// result record, handler and whether its command is unsafe to repeat. Its schemas, its
// argument reader and its result writer are all derived from the declaration.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec.hpp"
#include "engine.hpp"
#include "error.hpp"
#include "job_fault.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"

namespace vantrel {

/// The parameter record of a tool that takes none.
struct NoParams {};

template <>
struct RecordInfo<NoParams> {
  static constexpr std::tuple<> fields{};
};

/// Sends one progress notification for the request being served; an absent
/// total and an empty message are left out.
using ProgressSink =
    std::function<void(double progress, std::optional<double> total, const std::string& message)>;

/// What a handler can do while it serves one call: run jobs on the engine,
/// report progress when the client asked for it, and add content items to
/// its result.
class ToolCall {
 public:
  ToolCall(std::shared_ptr<SharedEngine> engine, ProgressSink progress, std::stop_token stop = {})
      : engine_(std::move(engine)), progress_(std::move(progress)), stop_(std::move(stop)) {}

  /// One job under the engine lock (SharedEngine::with_engine); the value it
  /// gives is made into the tool's result by `make` (called with the value,
  /// or with nothing for a job that gives none). The job runs to its end
  /// whether or not the call is cancelled meanwhile.
  template <typename Job, typename Make>
  auto run(Job&& job, Make&& make) {
    return made(engine_->with_engine(std::forward<Job>(job)), make);
  }

  /// As run, for a job that ends early on a stop of stop_token(): when the
  /// call was cancelled while it waited for the engine, it never runs.
  template <typename Job, typename Make>
  auto run_cancellable(Job&& job, Make&& make) {
    return made(engine_->with_engine(std::forward<Job>(job), stop_), make);
  }

  /// Stopped when the client cancels the call.
  std::stop_token stop_token() const { return stop_; }

  /// Whether the client passed a progress token.
  bool wants_progress() const { return static_cast<bool>(progress_); }

  void progress(double progress, std::optional<double> total, const std::string& message) const {
    if (progress_) progress_(progress, total, message);
  }

  /// A content item for the result, after the text copy of the record; kept
  /// only when the call succeeds.
  void attach(Json item) { content_.push_back(std::move(item)); }

  /// The items attached, handed over once.
  std::vector<Json> take_content() { return std::exchange(content_, {}); }

 private:
  template <typename Value, typename Make>
  static auto made(std::expected<Value, ToolFailure> value, Make& make) {
    if constexpr (std::is_void_v<Value>) {
      using Out = std::invoke_result_t<Make&>;
      if (!value) return std::expected<Out, ToolFailure>(std::unexpect, std::move(value.error()));
      return std::expected<Out, ToolFailure>(make());
    } else {
      using Out = std::invoke_result_t<Make&, Value&&>;
      if (!value) return std::expected<Out, ToolFailure>(std::unexpect, std::move(value.error()));
      return std::expected<Out, ToolFailure>(make(std::move(*value)));
    }
  }

  std::shared_ptr<SharedEngine> engine_;
  ProgressSink progress_;
  std::stop_token stop_;
  std::vector<Json> content_;
};

/// What a tool does to the application, as the client's hints (the tool's
/// annotations) say it. No tool reaches past the one application, so none is
/// open-world.
struct ToolHints {
  bool read_only = false;
  bool destructive = false;  // may throw away what the application holds
  bool idempotent = false;   // the identical call twice does no more than once
};

/// The hints of a tool that only looks: sending it twice does no more than once.
inline constexpr ToolHints read_only_hints{.read_only = true, .idempotent = true};

/// A tool's declaration. The handler's failures, its own checks' and its
/// jobs', become the tool's MCP error with `unsafe_to_repeat` (connecting
/// never times out, so the flag changes only what its commands did).
template <Record In, Record Out>
struct Tool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  ToolHints hints;
  bool unsafe_to_repeat;
  std::expected<Out, ToolFailure> (*handler)(In, ToolCall&);
};

/// A tool as the server lists and calls it. `call` reads the arguments
/// (refusing them with -32602 before anything runs), runs the handler and
/// writes its result record.
struct ToolEntry {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  ToolHints hints;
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
  auto call = [handler = tool.handler, unsafe_to_repeat = tool.unsafe_to_repeat](
                  const Json& arguments, ToolCall& context) -> std::expected<Json, McpError> {
    auto params = Codec<In>::read(arguments);
    if (!params) return std::unexpected(unreadable_parameters(params.error()));
    auto result = handler(std::move(*params), context);
    if (!result) return std::unexpected(to_mcp_error(std::move(result.error()), unsafe_to_repeat));
    return Codec<Out>::write(*result);
  };
  return {tool.name,        tool.title,          tool.description,    tool.hints,
          tool.unsafe_to_repeat, root_schema<In>(), root_schema<Out>(), std::move(call)};
}

}  // namespace vantrel
