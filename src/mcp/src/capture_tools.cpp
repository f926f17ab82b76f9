// The capture tools: each a thin front on one capture operation of the
// adapter, run as one job under the engine lock.
#include "capture_tools.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "command.hpp"
#include "tool_call.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

/// The result of a tool whose adapter operation takes and gives nothing:
/// `done` says what was done.
std::expected<Ack, ToolFailure> acknowledged(ToolCall& call, std::expected<void, Error> (McpAdapter::*operation)(),
                                             Ack (*done)()) {
  return call.run([operation](McpAdapter& adapter) { return (adapter.*operation)(); }, done);
}

}  // namespace

std::string wait_progress_message(std::string_view phase, std::optional<double> percent) {
  std::string message(trim_white_space(phase));
  if (percent && std::isfinite(*percent)) {
    if (!message.empty()) message += ' ';
    char figure[400];  // room for every double in fixed notation
    const auto written = std::to_chars(figure, figure + sizeof figure, *percent, std::chars_format::fixed);
    message.append(figure, written.ptr);
    message += '%';
  }
  return message;
}

namespace tools {

std::expected<DevicesResult, ToolFailure> list_devices(NoParams, ToolCall& call) {
  return call.run([](McpAdapter& adapter) { return adapter.list_devices(); },
                  [](std::vector<std::string> devices) { return DevicesResult{std::move(devices)}; });
}

std::expected<Ack, ToolFailure> open_capture(OpenCaptureParams params, ToolCall& call) {
  // Built once as a check, so a path that cannot be sent never takes the
  // lock or connects.
  if (auto command = file_load(params.path); !command) return std::unexpected(std::move(command.error()));
  return with_path_sent(call.run([&](McpAdapter& adapter) { return adapter.open_capture(params.path); },
                                 [&] { return open_capture_ack(params.path); }),
                        SentPath{params.path, PathUse::Opened});
}

std::expected<Ack, ToolFailure> close_capture(CloseCaptureParams params, ToolCall& call) {
  const bool all = params.scope == CloseScope::All;
  return call.run([&](McpAdapter& adapter) { return adapter.close_capture(all); },
                  [&] { return close_capture_ack(all); });
}

std::expected<Ack, ToolFailure> start_capture(NoParams, ToolCall& call) {
  return acknowledged(call, &McpAdapter::start_capture, start_capture_ack);
}

std::expected<Ack, ToolFailure> stop_capture(NoParams, ToolCall& call) {
  return acknowledged(call, &McpAdapter::stop_capture, stop_capture_ack);
}

std::expected<CaptureStatusResult, ToolFailure> capture_status(NoParams, ToolCall& call) {
  return call.run([](McpAdapter& adapter) { return adapter.capture_status(); }, capture_status_result);
}

std::expected<WaitForCaptureResult, ToolFailure> wait_for_capture(WaitForCaptureParams params, ToolCall& call) {
  const std::uint64_t seconds = std::min(params.timeout_seconds, max_wait_seconds);
  const auto timeout = std::chrono::seconds(seconds);
  const double total = static_cast<double>(seconds);
  auto wait = [&](McpAdapter& adapter) {
    if (!call.wants_progress()) return adapter.wait_for_capture(timeout, [](const WaitPoll&) {}, call.stop_token());
    return adapter.wait_for_capture(
        timeout,
        [&](const WaitPoll& poll) {
          // The phase and the percentage show the client what the
          // application is busy with. Asking is best effort: the wait's
          // own queries meet any lasting failure.
          auto phase = adapter.capture_phase();
          auto percent = phase ? adapter.capture_progress() : std::nullopt;
          // The last look may come up to one sleep after the timeout; progress
          // stops at the total rather than reading as more than all of it.
          call.progress(std::min(seconds_of(poll.waited), total), total,
                        phase ? wait_progress_message(*phase, percent ? *percent : std::nullopt) : std::string());
        },
        call.stop_token());
  };
  auto result = call.run_cancellable(wait, wait_for_capture_result);
  // The wait is over: the client sees the bar full before the answer.
  if (result) call.progress(total, total, wait_progress_message(result->state, result->progress_percent));
  return result;
}

}  // namespace tools
}  // namespace vantrel
