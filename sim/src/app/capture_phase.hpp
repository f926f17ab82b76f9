// Where a page's capture has got to: the phases a capture runs through over real time,
// worked out from when it was started and stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelkor_sim {

using SimTime = std::chrono::steady_clock::time_point;

struct CaptureTimeline {
  std::chrono::milliseconds wait_for_trigger{100};
  std::chrono::milliseconds capturing{300};  // until the buffer is full and the capture ends
  std::chrono::milliseconds analysing{200};
};

enum class Phase { WaitForTrigger, Capturing, Analysing, AnalysisFinished };

/// "Wait For Trigger", "Capturing", "Analysing", "Analysis Finished".
std::string_view phase_name(Phase phase);

// One page's capture cycle. Without a start the page shows the capture it was loaded with,
// already analysed.
struct CaptureRun {
  std::optional<SimTime> started;
  std::optional<SimTime> stopped;  // set only while the capture was still running
};

struct CaptureSnapshot {
  Phase phase = Phase::AnalysisFinished;
  std::uint32_t percent = 100;  // how full the capture buffer is (got)
  bool triggered = true;
};

CaptureSnapshot snapshot(const CaptureRun& run, const CaptureTimeline& timeline, SimTime now);

/// Waiting for the trigger or capturing: STOP applies, START is refused.
bool is_running(Phase phase);

}  // namespace zelkor_sim
