// The export-image subcommand end to end, against the simulated application
// and its I2C sample capture, whose SCL(0) toggles every 1.25us from 11.25us
// (falling first): its rising edges are at 12.5us, 15us, 17.5us, 20us, ...
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view edge_rule =
    "Edge searches use the channel-list name <label>(<channel>); a member of a bus is <bus label>(<channel>), "
    "e.g. BUS_QSPI(0).";

std::optional<std::string> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A simulated application with the I2C capture open; shots go to its scratch directory.
class CliImage : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = SimCli::start();
    ASSERT_TRUE(started) << started.error();
    cli_.emplace(std::move(*started));
    auto open = run({"open", i2c_capture});
    ASSERT_EQ(open.status, 0) << open.err;
  }

  ProcessResult run(std::vector<std::string> args) const { return cli_->run(std::move(args)); }

  std::string shot(const std::string& name) const { return (cli_->sim().directory() / name).string(); }

  // The image of the view as it stands, to tell whether a run moved it.
  std::optional<std::string> view_now(const std::string& name) const {
    auto r = run({"export-image", shot(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return file_bytes(shot(name));
  }

  std::optional<SimCli> cli_;
};

TEST_F(CliImage, WalkLandsOnAKnownEdgeAndPutsTheViewBack) {
  const auto before = view_now("before.png");
  ASSERT_TRUE(before);

  auto walked = run({"export-image", "--find", "edge:SCL(0):rising:3", "--per-div", "800ns", shot("edge.png")});
  EXPECT_EQ(walked.status, 0);
  EXPECT_EQ(walked.out, "");
  EXPECT_EQ(walked.err, "# wrote " + target_path(shot("edge.png")) +
                            " centred on the 3rd rising edge of SCL(0) at 1us/div, then put the view back\n");
  const auto edge = file_bytes(shot("edge.png"));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->substr(0, 8), "\x89PNG\r\n\x1a\n");

  // The same frame reached by time, and by two steps taken in the order written.
  auto timed = run({"export-image", "--find", "time:17.5us", "--per-div", "1us", shot("time.png")});
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(file_bytes(shot("time.png")), edge);
  // Units in other scripts than Latin, lower-cased as Unicode has it: the micro sign, and a
  // capital Greek mu.
  auto micro = run({"export-image", "--find", "time:17.5\u00B5s", "--per-div", "1\u039CS", shot("micro.png")});
  EXPECT_EQ(micro.status, 0) << micro.err;
  EXPECT_EQ(file_bytes(shot("micro.png")), edge);
  auto back = run({"export-image", "--find", "edge:SCL(0):rising:4", "--find", "time:-2.5us", "--per-div", "1us",
                   shot("back.png")});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "# wrote " + target_path(shot("back.png")) +
                          " centred on at most 2.5us before the 4th rising edge of SCL(0) at 1us/div, then put the "
                          "view back\n");
  EXPECT_EQ(file_bytes(shot("back.png")), edge);
  // A frame one edge further is another picture.
  auto next = run({"export-image", "--find", "edge:SCL(0):rising:4", "--per-div", "1us", shot("next.png")});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(file_bytes(shot("next.png")), edge);

  EXPECT_EQ(view_now("after.png"), before);
}

TEST_F(CliImage, StayLeavesTheViewOnTheFrame) {
  auto stayed = run({"export-image", "--find", "edge:SCL(0):rising:3", "--per-div", "1us", "--stay", shot("edge.png")});
  EXPECT_EQ(stayed.status, 0);
  EXPECT_EQ(stayed.err, "# wrote " + target_path(shot("edge.png")) +
                            " centred on the 3rd rising edge of SCL(0) at 1us/div, and left the view there\n");
  EXPECT_EQ(view_now("after.png"), file_bytes(shot("edge.png")));
}

TEST_F(CliImage, UnknownSignalNamesTheRuleAndPutsTheViewBack) {
  const auto before = view_now("before.png");
  auto r = run({"export-image", "--find", "edge:SCL:rising", shot("x.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: find step 0: the capture has no signal named SCL. " + std::string(edge_rule) + "\n");
  EXPECT_FALSE(fs::exists(shot("x.png")));
  EXPECT_EQ(view_now("after.png"), before);
}

TEST_F(CliImage, SearchPastTheEndIsNotFoundAndPutsTheViewBack) {
  const auto before = view_now("before.png");
  auto r = run(
      {"export-image", "--find", "time:10us", "--find", "edge:SCL(0):rising:1000", "--per-div", "1us", shot("x.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "Error: could not find the 1000th rising edge of SCL(0) after at most 10us into the capture (find step 1)\n");
  EXPECT_FALSE(fs::exists(shot("x.png")));
  EXPECT_EQ(view_now("after.png"), before);
}

TEST_F(CliImage, FailedPutBackSaysTheViewWasLeftMoved) {
  ASSERT_EQ(run({"raw", "*SIM:FAULT RESTOREFAIL"}).status, 0);
  auto r = run({"export-image", "--find", "edge:SCL(0):rising:3", shot("edge.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: command failed: UnknownError; the waveform view was left moved, but the image was written\n");
  EXPECT_TRUE(fs::exists(shot("edge.png")));
}

TEST_F(CliImage, PathWithoutExtensionSendsNothing) {
  // A command that reached the application would use up the armed refusal.
  ASSERT_EQ(run({"raw", "*SIM:FAULT BUSY 1"}).status, 0);
  auto r = run({"export-image", "--find", "edge:SCL(0):rising", shot("shot")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: the image path must name a file with an extension, such as .png\n");
  auto idn = run({"idn"});
  EXPECT_EQ(idn.status, 1);
  EXPECT_EQ(idn.err, "Error: the application is busy; retry the command\n");
}

TEST(CliImageCommandLine, BadStepsAndScalesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"export-image", "--find", "Time:5us", "a.png"},
       "--find: invalid find: \"Time:5us\" does not start with time:, edge:, value: or pulse:\n"},
      {{"export-image", "a.png", "--find", "edge:D0:rising", "--find", "edge:D0:rising:0"},
       "--find: invalid nth: \"0\" must count from 1 and fit in 32 bits\n"},
      {{"export-image", "--per-div", "5", "a.png"},
       "--per-div: invalid time: \"5\" has no unit; write it as 5us, 5ns or similar\n"},
  };
  for (const auto& c : cases) {
    // A library that would fail to load shows that nothing was loaded.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--library", "/nonexistent/lib.so"});
    auto r = run_vantrel(args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "Run with --help for more information.\n");
  }
}

}  // namespace
}  // namespace vantrel::testing
