// The capture phase machine.
#include "capture_phase.hpp"

#include <algorithm>

namespace zelkor_sim {

std::string_view phase_name(Phase phase) {
  switch (phase) {
    case Phase::WaitForTrigger: return "Wait For Trigger";
    case Phase::Capturing: return "Capturing";
    case Phase::Analysing: return "Analysing";
    case Phase::AnalysisFinished: return "Analysis Finished";
  }
  return "Analysis Finished";
}

bool is_running(Phase phase) { return phase == Phase::WaitForTrigger || phase == Phase::Capturing; }

CaptureSnapshot snapshot(const CaptureRun& run, const CaptureTimeline& timeline, SimTime now) {
  if (!run.started) return {};
  const SimTime trigger = *run.started + timeline.wait_for_trigger;
  const SimTime full = trigger + timeline.capturing;
  const SimTime end = run.stopped ? std::min(*run.stopped, full) : full;
  const SimTime at = std::min(now, end);
  const auto fill = [&] {
    if (at < trigger) return std::uint32_t{0};
    if (timeline.capturing.count() <= 0) return std::uint32_t{100};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at - trigger).count();
    const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(timeline.capturing).count();
    return static_cast<std::uint32_t>(std::min<long long>(100, ns * 100 / total));
  };
  CaptureSnapshot result{Phase::AnalysisFinished, fill(), at >= trigger};
  if (now < end) result.phase = at < trigger ? Phase::WaitForTrigger : Phase::Capturing;
  else if (now < end + timeline.analysing) result.phase = Phase::Analysing;
  return result;
}

}  // namespace zelkor_sim
