// The capture records, built from the core's results.
#include "capture_records.hpp"

#include <cmath>
#include <utility>

namespace vantrel {
namespace {

/// JSON has no infinity or NaN, so such a figure is reported as none.
std::optional<double> finite(std::optional<double> percent) {
  if (percent && !std::isfinite(*percent)) return std::nullopt;
  return percent;
}

}  // namespace

double seconds_of(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9;
}

Ack open_capture_ack(std::string_view path) { return Ack{true, "opened " + std::string(path)}; }
Ack close_capture_ack(bool all) { return Ack{true, all ? "closed every page" : "closed the current page"}; }
Ack start_capture_ack() { return Ack{true, "started a capture"}; }
Ack stop_capture_ack() { return Ack{true, "stopped the capture"}; }

CaptureStatusResult capture_status_result(CaptureStatus status) {
  return CaptureStatusResult{std::move(status.state), status.ready, status.triggered, finite(status.progress_percent)};
}

WaitForCaptureResult wait_for_capture_result(CaptureWait wait) {
  return WaitForCaptureResult{wait.settled,   std::move(wait.status.state), wait.status.triggered,
                              finite(wait.status.progress_percent), seconds_of(wait.waited), wait.polls};
}

}  // namespace vantrel
