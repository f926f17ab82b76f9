// The tools of the instrument and the capture lifecycle: their parameter
// records and their handlers (declared in the table of tools, tools.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "capture_records.hpp"
#include "codec.hpp"
#include "tool_handler.hpp"

namespace vantrel {

struct OpenCaptureParams {
  std::string path;
};

enum class CloseScope { Current, All };

struct CloseCaptureParams {
  CloseScope scope = CloseScope::Current;
};

inline constexpr std::uint64_t default_wait_seconds = 30;
inline constexpr std::uint64_t max_wait_seconds = 600;

struct WaitForCaptureParams {
  std::uint64_t timeout_seconds = default_wait_seconds;
};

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

/// The message of a wait's progress: the phase, trimmed, then the
/// percentage when the application gave a finite one ("Capturing 42%").
std::string wait_progress_message(std::string_view phase, std::optional<double> percent);

// Each a thin front on one operation of the adapter, run as one job under the
// engine lock.
namespace tools {

std::expected<DevicesResult, ToolFailure> list_devices(NoParams, ToolCall& call);

/// Refuses a path that cannot be sent before the engine is touched.
std::expected<Ack, ToolFailure> open_capture(OpenCaptureParams params, ToolCall& call);

std::expected<Ack, ToolFailure> close_capture(CloseCaptureParams params, ToolCall& call);
std::expected<Ack, ToolFailure> start_capture(NoParams, ToolCall& call);
std::expected<Ack, ToolFailure> stop_capture(NoParams, ToolCall& call);
std::expected<CaptureStatusResult, ToolFailure> capture_status(NoParams, ToolCall& call);

/// Waits at most max_wait_seconds, telling the phase and the percentage as
/// progress when the client asked for it.
std::expected<WaitForCaptureResult, ToolFailure> wait_for_capture(WaitForCaptureParams params, ToolCall& call);

}  // namespace tools
}  // namespace vantrel
