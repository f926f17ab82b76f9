// Check the message of a wait's progress, and that open_capture refuses a
// path it cannot send before the engine is touched, so nothing is loaded or
// connected for it.
#include "capture_tools.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tool_testing.hpp"

namespace vantrel {
namespace {

using testing::call_without_library;
using testing::outcome;
using testing::tool_named;

TEST(CaptureTools, WaitProgressMessage) {
  const struct {
    const char* phase;
    std::optional<double> percent;
    const char* message;
  } cases[] = {
      {"Capturing\r\n", 42, "Capturing 42%"},
      {"Capturing", 87.5, "Capturing 87.5%"},
      {"Wait For Trigger", std::nullopt, "Wait For Trigger"},
      {"Capturing", std::numeric_limits<double>::quiet_NaN(), "Capturing"},
      {"", 10, "10%"},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_progress_message(c.phase, c.percent), c.message) << c.message;
}

TEST(CaptureTools, OpenCaptureRefusesAnUnsendablePathBeforeTheEngine) {
  const std::string unquotable = "-32602 [invalid_parameter] parameter cannot be expressed in a command: ";
  struct Case {
    const char* arguments;
    std::string outcome;
  } cases[] = {
      {R"({"path": "C:\\caps\\run 1.tcap"})", "reached the engine"},
      {R"({"path": ""})", unquotable + "parameter is empty"},
      {R"({"path": "C:\\caps\\\"run\".tcap"})",
       unquotable + "parameter contains a double quote, which the command parser cannot escape"},
      {R"({})", "-32602 [invalid_parameter at /path] failed to deserialize parameters: missing property `path`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(call_without_library(tool_named("open_capture"), c.arguments)), c.outcome)
        << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
