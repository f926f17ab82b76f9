// Check the text form of injected faults and what arming one sets.
#include "fault.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

using namespace std::chrono_literals;

TEST(FaultTest, ReadsEveryFault) {
  const SimClock::time_point now{};
  const struct {
    std::string_view text;
    bool (*holds)(const FaultState&);
  } cases[] = {
      {"BUSY", [](const FaultState& s) { return s.busy_commands == 1; }},
      {"busy 3", [](const FaultState& s) { return s.busy_commands == 3; }},
      {"DROP", [](const FaultState& s) { return s.drop_next; }},
      {"NOTREADY 1500", [](const FaultState& s) { return s.not_ready_until == SimClock::time_point{} + 1500ms; }},
      {"SLOW 200", [](const FaultState& s) { return s.slow_delay == 200ms && s.slow_commands == 1; }},
      {"SLOW 200 4", [](const FaultState& s) { return s.slow_delay == 200ms && s.slow_commands == 4; }},
      {"HANG", [](const FaultState& s) { return s.hang_next; }},
      {"stall 3000", [](const FaultState& s) { return s.stall_next == 3000ms; }},
      {"UNWRITTEN", [](const FaultState& s) { return s.export_fault == ExportFault::Unwritten; }},
      {"GROWING", [](const FaultState& s) { return s.export_fault == ExportFault::Growing; }},
      {"RESTOREFAIL", [](const FaultState& s) { return s.restore_failure == 9998; }},
      {"RESTOREFAIL 1024", [](const FaultState& s) { return s.restore_failure == 1024; }},
      {"BADUTF8", [](const FaultState& s) { return s.bad_utf8_next; }},
      {"IDNNODATA", [](const FaultState& s) { return s.idn_no_data_next; }},
      {"progress n/a%", [](const FaultState& s) { return s.progress_reply == "N/A%"; }},
  };
  for (const auto& c : cases) {
    const auto fault = parse_fault(c.text);
    ASSERT_TRUE(fault.has_value()) << c.text;
    FaultState state;
    arm(state, *fault, now);
    EXPECT_TRUE(c.holds(state)) << c.text;
  }
}

TEST(FaultTest, ClearDisarmsEverything) {
  FaultState state;
  for (const auto text : {"BUSY 2", "HANG", "GROWING", "RESTOREFAIL"}) arm(state, *parse_fault(text), {});
  arm(state, *parse_fault("CLEAR"), {});
  EXPECT_EQ(state.busy_commands, 0u);
  EXPECT_FALSE(state.hang_next);
  EXPECT_EQ(state.export_fault, ExportFault::None);
  EXPECT_FALSE(state.restore_failure.has_value());
}

TEST(FaultTest, RefusesMalformedFaults) {
  const std::string_view bad[] = {"",          "NOPE",      "BUSY 0",   "BUSY -1",     "BUSY 2 3",
                                  "SLOW",      "SLOW x",    "SLOW 10 0", "NOTREADY",   "DROP 1",
                                  "HANG now", "RESTOREFAIL 0", "BUSY +2", "NOTREADY 99999999999",
                                  "PROGRESS",  "PROGRESS 1 %", "STALL", "STALL 0"};
  for (const auto text : bad) EXPECT_FALSE(parse_fault(text).has_value()) << '[' << text << ']';
}

}  // namespace
}  // namespace zelkor_sim
