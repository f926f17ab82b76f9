// The capture tools: each a thin front on one capture operation of the
// adapter, run as one job under the engine lock.
#include "capture_tools.hpp"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture.hpp"
#include "command.hpp"
#include "whitespace.hpp"
#include "result_records.hpp"

namespace vantrel {
namespace {

// ---- records ---------------------------------------------------------------

struct OpenCaptureParams {
  std::string path;
};

enum class CloseScope { Current, All };

struct CloseCaptureParams {
  CloseScope scope = CloseScope::Current;
};

constexpr std::uint64_t default_wait_seconds = 30;
constexpr std::uint64_t max_wait_seconds = 600;

struct WaitForCaptureParams {
  std::uint64_t timeout_seconds = default_wait_seconds;
};





}  // namespace

template <>
struct RecordInfo<OpenCaptureParams> {
  static constexpr std::string_view name = "OpenCaptureParams";
  static constexpr auto fields = std::tuple{
      field("path", &OpenCaptureParams::path, "Path to the capture file, as the application's own filesystem sees it."),
  };
};

template <>
struct EnumInfo<CloseScope> {
  static constexpr std::string_view name = "CloseScopeParam";
  static constexpr std::string_view description = "Which pages to discard. Named explicitly so a closure is never implied.";
  static constexpr std::array values = {std::pair{"current", CloseScope::Current}, std::pair{"all", CloseScope::All}};
};

template <>
struct RecordInfo<CloseCaptureParams> {
  static constexpr std::string_view name = "CloseCaptureParams";
  static constexpr auto fields = std::tuple{
      field("scope", &CloseCaptureParams::scope, "`current` closes the page in front, `all` closes every page."),
  };
};

template <>
struct RecordInfo<WaitForCaptureParams> {
  static constexpr std::string_view name = "WaitForCaptureParams";
  static constexpr auto fields = std::tuple{
      field("timeout_seconds", &WaitForCaptureParams::timeout_seconds,
            "How long to wait, in seconds. Capped by the server at 600.", Presence::Defaulted),
  };
};





namespace {

// ---- tools: each declared with its handler ----------------------------------

constexpr Tool<NoParams, DevicesResult> list_devices_tool{
    "list_devices",
    "List devices",
    "The instrument this server is connected to. Always one entry: the client library binds a single application "
    "instance.",
    read_only_hints, false,
    [](NoParams, ToolCall& call) -> std::expected<DevicesResult, ToolFailure> {
      return call.run([](McpAdapter& adapter) { return adapter.list_devices(); },
                      [](std::vector<std::string> devices) { return DevicesResult{std::move(devices)}; });
    }};

constexpr Tool<OpenCaptureParams, Ack> open_capture_tool{
    "open_capture", "Open a capture file", "Open a saved capture file in the application.", ToolHints{}, true,
    [](OpenCaptureParams params, ToolCall& call) -> std::expected<Ack, ToolFailure> {
      // Built once as a check, so a path that cannot be sent never takes the
      // lock or connects.
      if (auto command = file_load(params.path); !command) return std::unexpected(std::move(command.error()));
      return call.run([&](McpAdapter& adapter) { return adapter.open_capture(params.path); },
                      [&] { return open_capture_ack(params.path); });
    }};

constexpr Tool<CloseCaptureParams, Ack> close_capture_tool{
    "close_capture",
    "Close capture pages",
    "Discard open pages. The application caps how many it holds, so open_capture fails until one is closed. This "
    "throws away the pages it closes.",
    ToolHints{.destructive = true, .idempotent = true}, true,
    [](CloseCaptureParams params, ToolCall& call) -> std::expected<Ack, ToolFailure> {
      const bool all = params.scope == CloseScope::All;
      return call.run([&](McpAdapter& adapter) { return adapter.close_capture(all); },
                      [&] { return close_capture_ack(all); });
    }};

/// The result of a tool whose adapter operation takes and gives nothing:
/// `done` says what was done.
std::expected<Ack, ToolFailure> acknowledged(ToolCall& call, std::expected<void, Error> (McpAdapter::*operation)(),
                                       Ack (*done)()) {
  return call.run([operation](McpAdapter& adapter) { return (adapter.*operation)(); }, done);
}

/// start_capture and stop_capture: one command each.
constexpr Tool<NoParams, Ack> capture_command_tools[] = {
    {"start_capture",
     "Start a capture",
     "Begin a capture using the settings the application already holds. Nothing is configured here: load a capture "
     "file that carries the settings first. Returns as soon as the capture starts, so poll capture_status for the "
     "rest.",
     ToolHints{}, true,
     [](NoParams, ToolCall& call) { return acknowledged(call, &McpAdapter::start_capture, start_capture_ack); }},
    {"stop_capture",
     "Stop the capture",
     "End the capture in progress. The application then analyses what it caught, which query_transactions can read "
     "once capture_status reports ready.",
     ToolHints{}, true,
     [](NoParams, ToolCall& call) { return acknowledged(call, &McpAdapter::stop_capture, stop_capture_ack); }},
};

constexpr Tool<NoParams, CaptureStatusResult> capture_status_tool{
    "capture_status",
    "Capture status",
    "Where the capture has got to: the phase, whether the application is ready for another command, whether the "
    "trigger has fired, and how far through it is.",
    read_only_hints, false, [](NoParams, ToolCall& call) -> std::expected<CaptureStatusResult, ToolFailure> {
      return call.run([](McpAdapter& adapter) { return adapter.capture_status(); }, capture_status_result);
    }};

constexpr Tool<WaitForCaptureParams, WaitForCaptureResult> wait_for_capture_tool{
    "wait_for_capture",
    "Wait for the capture",
    "Block until the application goes idle, or until the timeout. Use this between stop_capture and reading or "
    "exporting a report: the analysis that follows a capture takes time, and a report read during it is incomplete. "
    "A wait that runs out is not an error -- check `settled` and `state`, then wait again if it is still working.",
    read_only_hints, false,
    [](WaitForCaptureParams params, ToolCall& call) -> std::expected<WaitForCaptureResult, ToolFailure> {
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
    }};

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

std::vector<ToolEntry> capture_tools() {
  return {entry(list_devices_tool),         entry(open_capture_tool),
          entry(close_capture_tool),        entry(capture_command_tools[0]),
          entry(capture_command_tools[1]),  entry(capture_status_tool),
          entry(wait_for_capture_tool)};
}

}  // namespace vantrel
