// The JSON records of the instrument and the capture lifecycle: what
// list_devices, open_capture, close_capture, start_capture, stop_capture,
// capture_status and wait_for_capture return, and what vantrel --json prints
// for the subcommands of the same operations. Each is built from the core's
// own result, so the two programs cannot disagree.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "capture.hpp"
#include "codec.hpp"

namespace vantrel {

/// list_devices.
struct DevicesResult {
  std::vector<std::string> devices;
};

/// The result of the tools that only send a command.
struct Ack {
  bool ok = true;
  std::string detail;
};

/// capture_status.
struct CaptureStatusResult {
  std::string state;
  bool ready = false;
  bool triggered = false;
  std::optional<double> progress_percent;
};

/// wait_for_capture.
struct WaitForCaptureResult {
  bool settled = false;
  std::string state;
  bool triggered = false;
  std::optional<double> progress_percent;
  double waited_seconds = 0;
  std::uint32_t polls = 0;
};

template <>
struct RecordInfo<DevicesResult> {
  static constexpr std::string_view name = "DevicesResult";
  static constexpr auto fields = std::tuple{
      field("devices", &DevicesResult::devices, "Always one entry: the library binds a single application instance."),
  };
};

template <>
struct RecordInfo<Ack> {
  static constexpr std::string_view name = "Ack";
  static constexpr auto fields = std::tuple{
      field("ok", &Ack::ok),
      field("detail", &Ack::detail, "What was sent, so an agent can see the command it caused."),
  };
};

template <>
struct RecordInfo<CaptureStatusResult> {
  static constexpr std::string_view name = "CaptureStatusResult";
  static constexpr auto fields = std::tuple{
      field("state", &CaptureStatusResult::state,
            "The application's own name for the phase, such as `Wait For Trigger`\n"
            "or `Analysis Finished`. Passed through, so an unfamiliar state is\n"
            "reported rather than swallowed."),
      field("ready", &CaptureStatusResult::ready,
            "False while the application is capturing, while a sub-window is busy,\n"
            "or while a modal dialog is waiting on a person. Other tools will block\n"
            "until this is true."),
      field("triggered", &CaptureStatusResult::triggered, "Whether the trigger has fired."),
      field("progress_percent", &CaptureStatusResult::progress_percent,
            "How far through the trigger phases, when the application says. Absent\n"
            "means it did not say, which is not the same as zero.",
            Presence::Omittable),
  };
};

template <>
struct RecordInfo<WaitForCaptureResult> {
  static constexpr std::string_view name = "WaitForCaptureResult";
  static constexpr auto fields = std::tuple{
      field("settled", &WaitForCaptureResult::settled,
            "Whether the application went idle. False means the wait ran out, which\n"
            "is not a failure: read `state` to see what it is still doing."),
      field("state", &WaitForCaptureResult::state, "The application's name for the phase it is in."),
      field("triggered", &WaitForCaptureResult::triggered, "Whether the trigger has fired."),
      field("progress_percent", &WaitForCaptureResult::progress_percent,
            "How far through the trigger phases, when the application says.", Presence::Omittable),
      field("waited_seconds", &WaitForCaptureResult::waited_seconds, "Seconds spent waiting."),
      field("polls", &WaitForCaptureResult::polls, "How many times the application was asked."),
  };
};

/// A length of time in seconds with its fraction, as the results write it.
double seconds_of(std::chrono::nanoseconds d);

/// The acknowledgements of open_capture (with the path sent), close_capture,
/// start_capture and stop_capture.
Ack open_capture_ack(std::string_view path);
Ack close_capture_ack(bool all);
Ack start_capture_ack();
Ack stop_capture_ack();

/// The status as it was read; a progress figure JSON cannot hold (infinite,
/// NaN) is written as none.
CaptureStatusResult capture_status_result(CaptureStatus status);

/// The wait's outcome, without `ready` (it equals `settled`).
WaitForCaptureResult wait_for_capture_result(CaptureWait wait);

}  // namespace vantrel
