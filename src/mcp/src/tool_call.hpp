// What a tool's handler can do while it serves one call: run jobs on the
// engine, report progress, and add content items to its result.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec.hpp"
#include "engine.hpp"
#include "job_fault.hpp"
#include "json_value.hpp"

namespace vantrel {

/// Sends one progress notification for the request being served; an absent
/// total and an empty message are left out.
using ProgressSink =
    std::function<void(double progress, std::optional<double> total, const std::string& message)>;

/// What a handler can do while it serves one call: run jobs on the engine,
/// report progress when the client asked for it, and add content items to
/// its result.
class ToolCall {
 public:
  /// `label` names the call in the command trace.
  ToolCall(std::shared_ptr<SharedEngine> engine, ProgressSink progress, std::stop_token stop = {},
           CallLabel label = {})
      : engine_(std::move(engine)), progress_(std::move(progress)), stop_(std::move(stop)), label_(std::move(label)) {}

  /// One job under the engine lock (SharedEngine::with_engine); the value it
  /// gives is made into the tool's result by `make` (called with the value,
  /// or with nothing for a job that gives none). The job runs to its end
  /// whether or not the call is cancelled meanwhile.
  template <typename Job, typename Make>
  auto run(Job&& job, Make&& make) {
    return made(engine_->with_engine(std::forward<Job>(job), {}, label_), make);
  }

  /// As run, for a job that ends early on a stop of stop_token(): when the
  /// call was cancelled while it waited for the engine, it never runs.
  template <typename Job, typename Make>
  auto run_cancellable(Job&& job, Make&& make) {
    return made(engine_->with_engine(std::forward<Job>(job), stop_, label_), make);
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

  /// The properties of the arguments that the tool does not know and left
  /// out, for the result to name.
  void ignored(IgnoredProperties properties) { ignored_ = std::move(properties); }
  IgnoredProperties take_ignored() { return std::exchange(ignored_, {}); }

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
  CallLabel label_;
  std::vector<Json> content_;
  IgnoredProperties ignored_;
};

}  // namespace vantrel
