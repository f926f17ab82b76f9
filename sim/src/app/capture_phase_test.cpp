// Check the phases a capture runs through over time, stopped or left to finish.
#include "capture_phase.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

using namespace std::chrono_literals;

TEST(CapturePhaseTest, PhasesFollowTheTimeline) {
  const CaptureTimeline timeline{100ms, 400ms, 200ms};
  const SimTime t0{};
  const struct {
    const char* what;
    CaptureRun run;
    std::chrono::milliseconds at;
    Phase phase;
    std::uint32_t percent;
    bool triggered;
  } cases[] = {
      {"loaded, never started", {}, 0ms, Phase::AnalysisFinished, 100, true},
      {"just started", {t0, {}}, 0ms, Phase::WaitForTrigger, 0, false},
      {"just before the trigger", {t0, {}}, 99ms, Phase::WaitForTrigger, 0, false},
      {"at the trigger", {t0, {}}, 100ms, Phase::Capturing, 0, true},
      {"a quarter full", {t0, {}}, 200ms, Phase::Capturing, 25, true},
      {"buffer full", {t0, {}}, 500ms, Phase::Analysing, 100, true},
      {"analysed", {t0, {}}, 700ms, Phase::AnalysisFinished, 100, true},
      {"stopped half full", {t0, t0 + 300ms}, 350ms, Phase::Analysing, 50, true},
      {"stopped half full, analysed", {t0, t0 + 300ms}, 500ms, Phase::AnalysisFinished, 50, true},
      {"stopped before the trigger", {t0, t0 + 50ms}, 60ms, Phase::Analysing, 0, false},
  };
  for (const auto& c : cases) {
    const CaptureSnapshot got = snapshot(c.run, timeline, t0 + c.at);
    EXPECT_EQ(phase_name(got.phase), phase_name(c.phase)) << c.what;
    EXPECT_EQ(got.percent, c.percent) << c.what;
    EXPECT_EQ(got.triggered, c.triggered) << c.what;
  }
}

TEST(CapturePhaseTest, AnInstantCaptureIsFullAtOnce) {
  const CaptureSnapshot got = snapshot({SimTime{}, {}}, {0ms, 0ms, 10ms}, SimTime{});
  EXPECT_EQ(got.phase, Phase::Analysing);
  EXPECT_EQ(got.percent, 100u);
}

}  // namespace
}  // namespace zelkor_sim
