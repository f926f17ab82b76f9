// Check that the waveform image tool turns its JSON steps into walk steps,
// and that every argument fault is reported before the engine is touched.
#include "image_tool.hpp"

#include <gtest/gtest.h>

#include <string>

#include "expected_matchers.hpp"
#include "step.hpp"
#include "tool_testing.hpp"

namespace vantrel {
namespace {

using testing::HasValue;
using testing::call_without_library;
using testing::outcome;
using testing::tool_named;

Step edge(std::string label, std::optional<std::string> channel, Slope slope, std::uint32_t nth, bool before) {
  return Step{Step::Edge{std::move(label), std::move(channel), slope, nth, before}};
}

TEST(ImageTool, JsonStepsBecomeWalkSteps) {
  constexpr std::uint64_t us = 1'000'000;
  struct Case {
    const char* json;
    Step expected;
  } cases[] = {
      {R"({"time": "-20ns"})", Step{Step::Time{TimeOffset{Time{20'000}, true}}}},
      {R"({"time": "1.2ms"})", Step{Step::Time{TimeOffset{Time{1200 * us}, false}}}},
      {R"({"edge": {"label": "CLK", "channel": "0", "slope": "rising", "nth": 3}})",
       edge("CLK", "0", Slope::Rising, 3, false)},
      {R"j({"edge": {"label": "BUS_QSPI(0)", "channel": null, "slope": "either", "direction": "before"}})j",
       edge("BUS_QSPI(0)", std::nullopt, Slope::Either, 1, true)},
      {R"({"edge": {"label": "D0", "slope": "falling", "nth": 4294967295, "direction": "after"}})",
       edge("D0", std::nullopt, Slope::Falling, 4294967295u, false)},
      // An integer is a number, a string a text, even when it reads as one.
      {R"({"value": {"label": "I2C", "equals": 80}})",
       Step{Step::Value{"I2C", MatchValue{MatchValue::Number{80}}, 1, false}}},
      {R"({"value": {"label": "I2C", "equals": 18446744073709551615, "nth": 2}})",
       Step{Step::Value{"I2C", MatchValue{MatchValue::Number{18446744073709551615u}}, 2, false}}},
      {R"({"value": {"label": "I2C", "equals": "80", "direction": "before"}})",
       Step{Step::Value{"I2C", MatchValue{MatchValue::Text{"80"}}, 1, true}}},
      {R"({"pulse": {"label": "SCL", "level": "high", "width": {"at_least": "2us"}}})",
       Step{Step::Pulse{"SCL", PulseLevel::High, {WidthCondition::Comparison::AtLeast, Time{2 * us}}, 1, false}}},
      {R"({"pulse": {"label": "SCL", "level": "low", "width": {"exactly": "1.25us"}, "nth": 7}})",
       Step{Step::Pulse{"SCL", PulseLevel::Low, {WidthCondition::Comparison::Exactly, Time{1'250'000}}, 7, false}}},
      {R"({"pulse": {"label": "SCL", "level": "either", "width": {"longer_than": "1ns"}}})",
       Step{Step::Pulse{"SCL", PulseLevel::Either, {WidthCondition::Comparison::LongerThan, Time{1000}}, 1, false}}},
      {R"({"pulse": {"label": "SCL", "level": "high", "width": {"shorter_than": "1ns"}}})",
       Step{Step::Pulse{"SCL", PulseLevel::High, {WidthCondition::Comparison::ShorterThan, Time{1000}}, 1, false}}},
      {R"({"pulse": {"label": "SCL", "level": "high", "width": {"at_most": "1ns"}}})",
       Step{Step::Pulse{"SCL", PulseLevel::High, {WidthCondition::Comparison::AtMost, Time{1000}}, 1, false}}},
  };
  for (const auto& c : cases) {
    IgnoredProperties ignored;
    auto find = Codec<FindStep>::read(Json::parse(c.json), ignored);
    ASSERT_THAT(find, HasValue()) << c.json;
    auto step = step_of(std::move(*find));
    ASSERT_THAT(step, HasValue()) << c.json;
    EXPECT_EQ(*step, c.expected) << c.json;
  }
}

TEST(ImageTool, EveryArgumentFaultIsReportedBeforeTheEngine) {
  const ToolEntry tool = tool_named("export_waveform_image");
  const auto refused = [](std::string_view parameter) {
    return "-32602 [invalid_parameter at " + std::string(parameter) + "] failed to deserialize parameters: ";
  };
  const std::string invalid = "-32602 [invalid_parameter] ";
  const std::string edge = R"j({"edge": {"label": "SCL(0)", "slope": "rising"}})j";
  struct Case {
    std::string arguments;
    std::string outcome;
  } cases[] = {
      {R"({"path": "D:/a.png"})", "reached the engine"},
      {R"({"path": "D:/a.png", "time_per_div": "3us", "restore_view": false, "zoom": 2})", "reached the engine"},
      {R"({"path": "D:/a.png", "time_per_div": null, "find": [)" + edge + R"(, {"time": "-20ns"}]})",
       "reached the engine"},
      // Deserialisation, before anything else.
      {R"({"find": []})", refused("/path") + "missing property `path`"},
      {R"({"path": "a.png", "find": [{"signal": "x"}]})",
       refused("/find/0/signal") + "`find[0]`: unknown property `signal`; expected one of `time`, `edge`, `value`, `pulse`"},
      {R"({"path": "a.png", "find": [{}]})",
       refused("/find/0") + "`find[0]`: expected exactly one property (one of `time`, `edge`, `value`, `pulse`), found 0"},
      {R"({"path": "a.png", "find": [{"time": "1us", "edge": {}}]})",
       refused("/find/0") + "`find[0]`: expected exactly one property (one of `time`, `edge`, `value`, `pulse`), found 2"},
      {R"({"path": "a.png", "find": ["time:1us"]})",
       refused("/find/0") + "`find[0]`: expected an object with exactly one property (one of `time`, `edge`, `value`, "
                 "`pulse`), found the string \"time:1us\""},
      {R"j({"path": "a.png", "find": [{"edge": {"label": "SCL", "signal": "SCL(0)", "slope": "rising"}}]})j",
       refused("/find/0/edge/signal") + "`find[0].edge`: unknown property `signal`; expected one of `label`, `channel`, `slope`, `nth`, "
                 "`direction`"},
      {R"({"path": "a.png", "find": [{"edge": {"label": "SCL", "slope": "Rising"}}]})",
       refused("/find/0/edge/slope") + "`find[0].edge.slope`: expected one of \"rising\", \"falling\", \"either\", found the string "
                 "\"Rising\""},
      {R"({"path": "a.png", "find": [{"edge": {"label": "SCL", "slope": "rising", "nth": 0}}]})",
       refused("/find/0/edge/nth") + "`find[0].edge.nth`: expected an unsigned 32-bit integer of at least 1, found the number 0"},
      {R"({"path": "a.png", "find": [{"edge": {"label": "SCL", "slope": "rising", "nth": 4294967296}}]})",
       refused("/find/0/edge/nth") + "`find[0].edge.nth`: expected an unsigned 32-bit integer of at least 1, found the number "
                 "4294967296"},
      {R"({"path": "a.png", "find": [{"edge": {"slope": "rising"}}]})",
       refused("/find/0/edge/label") + "`find[0].edge`: missing property `label`"},
      {R"({"path": "a.png", "find": [)" + edge + R"(, {"value": {"label": "I2C", "equals": -1}}]})",
       refused("/find/1/value/equals") + "`find[1].value.equals`: expected an unsigned 64-bit integer or a string, found the number -1"},
      {R"({"path": "a.png", "find": [{"value": {"label": "I2C", "equals": 1.5}}]})",
       refused("/find/0/value/equals") + "`find[0].value.equals`: expected an unsigned 64-bit integer or a string, found the number 1.5"},
      {R"({"path": "a.png", "find": [{"value": {"label": "I2C", "equals": true}}]})",
       refused("/find/0/value/equals") + "`find[0].value.equals`: expected an unsigned 64-bit integer or a string, found true"},
      {R"({"path": "a.png", "find": [{"value": {"label": "I2C", "equals": {"n": 1}}}]})",
       refused("/find/0/value/equals") + "`find[0].value.equals`: expected an unsigned 64-bit integer or a string, found an object"},
      {R"({"path": "a.png", "find": [{"value": {"label": "I2C", "equals": 1, "direction": "back"}}]})",
       refused("/find/0/value/direction") + "`find[0].value.direction`: expected one of \"after\", \"before\", found the string \"back\""},
      {R"({"path": "a.png", "find": [{"pulse": {"label": "SCL", "level": "high", "width": {"wider": "2us"}}}]})",
       refused("/find/0/pulse/width/wider") + "`find[0].pulse.width`: unknown property `wider`; expected one of `longer_than`, `shorter_than`, "
                 "`at_least`, `at_most`, `exactly`"},
      {R"({"path": "a.png", "find": [{"pulse": {"label": "SCL", "level": "high",
                                                "width": {"at_least": "2us", "at_most": "3us"}}}]})",
       refused("/find/0/pulse/width") + "`find[0].pulse.width`: expected exactly one property (one of `longer_than`, `shorter_than`, "
                 "`at_least`, `at_most`, `exactly`), found 2"},
      {R"({"path": "a.png", "find": [{"pulse": {"label": "SCL", "level": "high", "width": {"at_least": 2}}}]})",
       refused("/find/0/pulse/width/at_least") + "`find[0].pulse.width.at_least`: expected a string, found the number 2"},
      {R"({"path": "a.png", "restore_view": "no"})", refused("/restore_view") + "`restore_view`: expected a boolean, found the string \"no\""},
      // Converting and planning, in that order; nothing sent.
      {R"({"path": "D:/a.png", "find": [{"time": "5"}]})",
       invalid + "invalid time: \"5\" has no unit; write it as 5us, 5ns or similar"},
      {R"({"path": "D:/a.png", "find": [{"pulse": {"label": "SCL", "level": "high", "width": {"at_most": "2 parsecs"}}}]})",
       invalid + "invalid time: \"parsecs\" in \"2 parsecs\" is not one of ps, ns, us, ms or s"},
      {R"j({"path": "D:/a.png", "find": [{"edge": {"label": "SCL(0)", "slope": "rising", "direction": "before"}}]})j",
       invalid + "invalid find: the first step starts at the beginning of the capture, so it cannot go before"},
      {R"({"path": "D:/a.png", "find": [)" + edge + "," + edge + "," + edge + "," + edge + "," + edge + "," + edge +
           "," + edge + "," + edge + "," + edge + "]}",
       invalid + "invalid find: 9 steps is more than the 8 a walk may take"},
      {R"({"path": "D:/a", "find": [{"time": "5"}]})",
       invalid + "invalid time: \"5\" has no unit; write it as 5us, 5ns or similar"},
      {R"({"path": "D:/a", "time_per_div": "fast"})",
       invalid + "invalid time: \"fast\" in \"fast\" is not one of ps, ns, us, ms or s"},
      {R"({"path": "D:/a"})", invalid + "the image path must name a file with an extension, such as .png"},
      {R"({"path": "D:/\"a\".png"})",
       invalid + "parameter cannot be expressed in a command: parameter contains a double quote, which the command "
                 "parser cannot escape"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(call_without_library(tool, c.arguments)), c.outcome) << c.arguments;
  }
}

}  // namespace
}  // namespace vantrel
