// The capture subcommands of vantrel end to end, against the simulated
// application: exact output, exit status, and the --timeout option on
// either side of wait-capture.
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {


std::optional<SimCli> start_sim(const std::vector<std::string>& arguments) {
  auto cli = SimCli::start(arguments);
  if (!cli) {
    ADD_FAILURE() << cli.error();
    return std::nullopt;
  }
  return std::move(*cli);
}

// Check the help texts, and that the capture subcommands are listed in
// their place between idn and raw.
TEST(CliCapture, HelpTexts) {
  auto help = run_vantrel({"--help"});
  EXPECT_EQ(help.status, 0);
  std::size_t at = 0;
  for (const char* text : {"idn", "open", "Open a saved capture file", "close",
                           "Close open pages, freeing room for another open", "start-capture",
                           "Begin a capture with the settings the application already holds", "stop-capture",
                           "End the capture in progress", "capture-status", "Print where the capture has got to",
                           "wait-capture", "Block until the application goes idle, then print where it ended up",
                           "raw"}) {
    const std::size_t found = help.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after offset " << at << " in\n" << help.out;
    at = found;
  }
  struct Case {
    const char* subcommand;
    std::vector<std::string> texts;
  } cases[] = {
      {"open", {"PATH"}},
      {"close", {"--all", "Close every page instead of only the one in front"}},
      {"wait-capture", {"--timeout", "TIMEOUT", "30", "Seconds to wait before giving up"}},
  };
  for (const auto& c : cases) {
    auto r = run_vantrel({c.subcommand, "--help"});
    EXPECT_EQ(r.status, 0) << c.subcommand;
    for (const auto& text : c.texts) EXPECT_NE(r.out.find(text), std::string::npos) << c.subcommand << ": " << text;
  }
}

// A trigger that never comes within a test, and an analysis that takes no time.
const std::vector<std::string> waits_for_trigger = {"--trigger-ms", "600000", "--analysis-ms", "0"};


std::string capture_status(const char* state, bool ready, bool triggered, const char* progress) {
  return std::string("state\t") + state + "\nready\t" + (ready ? "true" : "false") + "\ntriggered\t" +
         (triggered ? "true" : "false") + "\nprogress\t" + progress + "\n";
}

// Check a whole capture cycle, step by step.
TEST(CliCapture, OpenStartWatchWaitClose) {
  auto cli = start_sim(waits_for_trigger);
  ASSERT_TRUE(cli);
  cli->expect({
      {{"open", i2c_capture}, quiet},
      {{"capture-status"}, {0, capture_status("Analysis Finished", true, true, "100%"), ""}},
      {{"start-capture"}, quiet},
      {{"capture-status"}, {0, capture_status("Wait For Trigger", false, false, "0%"), ""}},
      {{"stop-capture"}, quiet},
      {{"capture-status"}, {0, capture_status("Analysis Finished", true, false, "0%"), ""}},
      {{"wait-capture"},
       {0, "settled\ttrue\nstate\tAnalysis Finished\ntriggered\tfalse\nwaited\t0.0s\npolls\t1\n", ""}},
      {{"close"}, quiet},
      {{"capture-status"},
       {1, "",
        "Error: command needs the LA page to be open first\n"
        "no logic analyzer page is in front: open a capture first (`vantrel open PATH` / `open_capture`), or close "
        "the pages in front of one (`vantrel close` / `close_capture`)\n"}},
  });
}

// Check that the progress figure is printed in its shortest form, and as "-"
// when the application gave none or gave no number.
TEST(CliCapture, ProgressFigures) {
  auto cli = start_sim({});
  ASSERT_TRUE(cli);
  cli->expect({{{"open", i2c_capture}, quiet}});
  struct Case {
    const char* reply;
    const char* printed;
  } cases[] = {
      {"42.5%", "42.5%"}, {"0.1%", "0.1%"}, {"1E2%", "100%"}, {"-0.25%", "-0.25%"},
      {"100", "-"},       {"N/A%", "-"},    {"%", "-"},
      // Not numbers: no figure either.
      {"nan%", "-"},      {"inf%", "-"},    {"-Infinity%", "-"},
  };
  for (const auto& c : cases) {
    cli->expect({
        {{"raw", std::string("*SIM:FAULT PROGRESS ") + c.reply}, quiet},
        {{"capture-status"}, {0, capture_status("Analysis Finished", true, true, c.printed), ""}},
    });
  }
}

// The seconds of a "waited" line, or absent when it is not one decimal and "s".
std::optional<double> waited_seconds(const std::string& line) {
  if (line.size() < 11 || line.rfind("waited\t", 0) != 0 || line.back() != 's' || line[line.size() - 3] != '.') {
    return std::nullopt;
  }
  double seconds = 0;
  auto [end, ec] = std::from_chars(line.data() + 7, line.data() + line.size() - 1, seconds);
  if (ec != std::errc() || end != line.data() + line.size() - 1) return std::nullopt;
  return seconds;
}

// The count of a wait's "polls" line at the end of `out`, if it ends in one.
std::optional<int> polls_at_end(const std::string& out, std::string_view line_end = "\n") {
  const std::size_t at = out.rfind("polls\t");
  if (at == std::string::npos || !out.ends_with(line_end)) return std::nullopt;
  int polls = 0;
  const char* end = out.data() + out.size() - line_end.size();
  auto [stop, ec] = std::from_chars(out.data() + at + 6, end, polls);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return polls;
}

// Check that a wait that runs out says so on standard error and still
// succeeds, having waited out its time, whichever side of the subcommand
// --timeout is on, the one after it winning. (Its schedule of polls is
// checked on virtual time; here a loaded machine may fit fewer in.)
TEST(CliCapture, WaitThatRunsOut) {
  auto cli = start_sim(waits_for_trigger);
  ASSERT_TRUE(cli);
  cli->expect({{{"open", i2c_capture}, quiet}, {{"start-capture"}, quiet}});
  const std::vector<std::string> positions[] = {
      {"wait-capture", "--timeout", "1"},
      {"--timeout", "1", "wait-capture"},
      {"--timeout", "30", "wait-capture", "--timeout", "1"},
  };
  for (const auto& args : positions) {
    auto r = cli->run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "# still busy after 1s\n") << args[0];
    const std::string head = "settled\tfalse\nstate\tWait For Trigger\ntriggered\tfalse\n";
    const std::size_t tail = r.out.rfind("polls\t");
    ASSERT_NE(tail, std::string::npos) << r.out;
    ASSERT_GT(tail, head.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, head.size()), head) << args[0];
    const auto polls = polls_at_end(r.out);
    ASSERT_TRUE(polls) << r.out;
    EXPECT_GE(*polls, 1) << r.out;
    const auto waited = waited_seconds(r.out.substr(head.size(), tail - head.size() - 1));
    ASSERT_TRUE(waited) << r.out;
    EXPECT_GE(*waited, 1.0) << r.out;
  }
}

// The options of a run on a terminal against `cli`'s application, once a
// capture that waits for its trigger was started there.
ProcessOptions on_a_terminal_while_capturing(const SimCli& cli) {
  cli.expect({{{"open", i2c_capture}, quiet}, {{"start-capture"}, quiet}});
  ProcessOptions options;
  options.terminal = true;
  options.env = {{"VANTREL_LIBRARY", target().sim_library}, {"ZELKOR_SIM_SOCKET", cli.sim().address()}};
  return options;
}

// Check that on a terminal a wait keeps one status line up to date (the
// phase, the progress figure, the seconds waited) and clears it before its
// lines; on pipes it shows nothing of it (WaitThatRunsOut).
TEST(CliCapture, WaitShowsItsProgressOnATerminal) {
  if (target().windows()) GTEST_SKIP() << "wine's console redraws a pseudo-terminal's screen in its own way";
  auto cli = start_sim(waits_for_trigger);
  ASSERT_TRUE(cli);
  const ProcessOptions options = on_a_terminal_while_capturing(*cli);
  const auto r = run_on_target(target().vantrel, {"wait-capture", "--timeout", "1"}, options);
  EXPECT_EQ(r.status, 0) << r.out;
  // Standard output and error both show on the terminal, which ends lines in "\r\n".
  const std::size_t lines = r.out.find("settled\tfalse\r\nstate\tWait For Trigger\r\ntriggered\tfalse\r\nwaited\t");
  ASSERT_NE(lines, std::string::npos) << r.out;
  const std::string ending = "\r\n# still busy after 1s\r\n";
  ASSERT_TRUE(r.out.ends_with(ending)) << r.out;
  const auto reported = polls_at_end(r.out.substr(0, r.out.size() - ending.size() + 2), "\r\n");
  ASSERT_TRUE(reported) << r.out;
  const std::string status = r.out.substr(0, lines);
  // One line a poll, each drawn over the one before from the line's start.
  const std::string drawn = "\r# Wait For Trigger, 0%, ";
  std::size_t polls = 0;
  for (std::size_t at = status.find(drawn); at != std::string::npos; at = status.find(drawn, at + 1)) ++polls;
  EXPECT_EQ(polls, *reported) << status;
  EXPECT_TRUE(status.starts_with(drawn)) << status;
  EXPECT_NE(status.find("s of 1s\r# Wait"), std::string::npos) << status;
  // Cleared: blanks over the last one, and back to the line's start.
  const std::size_t last = status.rfind('\r', status.size() - 2);
  ASSERT_NE(last, std::string::npos);
  const std::string blanks = status.substr(last + 1, status.size() - last - 2);
  EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << status;
  EXPECT_GE(blanks.size(), std::string("# Wait For Trigger, 0%, 1.5s of 1s").size()) << status;
  EXPECT_TRUE(status.ends_with("\r")) << status;
}

// Check that Ctrl-C during a wait on a terminal blanks the status line before
// the program ends, rather than leaving it on the screen.
TEST(CliCapture, CtrlCClearsTheStatusLine) {
  if (target().windows()) GTEST_SKIP() << "wine's console redraws a pseudo-terminal's screen in its own way";
  auto cli = start_sim(waits_for_trigger);
  ASSERT_TRUE(cli);
  const ProcessOptions options = on_a_terminal_while_capturing(*cli);
  ChildProcess child = start_on_target(target().vantrel, {"wait-capture", "--timeout", "60"}, options);
  // The line is drawn at the first poll, a moment after the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(child.pid(), SIGINT), 0);
  const ProcessResult r = child.wait();
  EXPECT_EQ(r.signal, SIGINT) << r.out;
  const std::size_t last = r.out.rfind("\r# Wait For Trigger, 0%, ");
  ASSERT_NE(last, std::string::npos) << r.out;
  const std::size_t shown = r.out.find('\r', last + 1);
  ASSERT_NE(shown, std::string::npos) << r.out;
  const std::string line = r.out.substr(last + 1, shown - last - 1);
  EXPECT_EQ(r.out.substr(shown), "\r" + std::string(line.size(), ' ') + "\r") << r.out;
}

// Check that a wait of 0 takes one look in either position, without making
// that look time out.
TEST(CliCapture, ZeroWaitPollsOnce) {
  auto cli = start_sim(waits_for_trigger);
  ASSERT_TRUE(cli);
  cli->expect({{{"open", i2c_capture}, quiet}, {{"start-capture"}, quiet}});
  for (const auto& args : {std::vector<std::string>{"wait-capture", "--timeout", "0"},
                           std::vector<std::string>{"--timeout", "0", "wait-capture"}}) {
    auto r = cli->run(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_EQ(r.err, "# still busy after 0s\n") << args[0];
    EXPECT_TRUE(r.out.starts_with("settled\tfalse\nstate\tWait For Trigger\ntriggered\tfalse\nwaited\t0.")) << r.out;
    EXPECT_TRUE(r.out.ends_with("s\npolls\t1\n")) << r.out;
  }
}

// Check that the wait's own limit also bounds each command, overriding a
// value before the subcommand in either direction.
TEST(CliCapture, WaitTimeoutAlsoLimitsEachCommand) {
  auto cli = start_sim({});
  ASSERT_TRUE(cli);
  const std::vector<std::string> slow_ready_poll = {"raw", "*SIM:FAULT SLOW 1500 1"};
  cli->expect({
      {{"open", i2c_capture}, quiet},
      {slow_ready_poll, quiet},
      {{"--timeout", "30", "wait-capture", "--timeout", "1"}, {1, "", "Error: command did not finish within 1s\n"}},
      {slow_ready_poll, quiet},
  });
  // The one poll takes the 1.5 s of the slow command, and a little more on a loaded machine.
  auto r = cli->run({"--timeout", "1", "wait-capture", "--timeout", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string head = "settled\ttrue\nstate\tAnalysis Finished\ntriggered\ttrue\n";
  const std::string tail = "polls\t1\n";
  ASSERT_TRUE(r.out.starts_with(head) && r.out.ends_with(tail)) << r.out;
  const auto waited = waited_seconds(r.out.substr(head.size(), r.out.size() - head.size() - tail.size() - 1));
  ASSERT_TRUE(waited) << r.out;
  EXPECT_GE(*waited, 1.5) << r.out;
}

TEST(CliCapture, RefusalsAreReportedAndPrintNothing) {
  // A double quote or a line feed is refused before anything is sent: the armed busy fault
  // is still there for the command that follows.
  auto cli = start_sim({"--max-pages", "1", "--fault", "BUSY 1"});
  ASSERT_TRUE(cli);
  cli->expect({
      {{"open", "C:\\caps\\a\"b.zcap"},
       {1, "",
        "Error: parameter cannot be expressed in a command: parameter contains a double quote, which the command "
        "parser cannot escape\n"}},
      {{"open", ""}, {1, "", "Error: parameter cannot be expressed in a command: parameter is empty\n"}},
      {{"open", "a.zcap\n*FILE:CLOSE -ALL"},
       {1, "",
        "Error: parameter cannot be expressed in a command: parameter contains the control character U+000A (line "
        "feed), which a command line cannot carry\n"}},
      {{"raw", "*IDN?"}, {1, "", "Error: the application is busy; retry the command\n"}},
      {{"open", i2c_capture}, quiet},
      {{"open", i2c_capture},
       {1, "", "Error: the application is holding its maximum number of pages; close one first\n"}},
      {{"stop-capture"}, {1, "", "Error: command failed: CaptureNotRunning\n"}},
      {{"close", "--all"}, quiet},
      // The application's file statuses say what to check, of the path sent.
      {{"open", SIM_CAPTURES_DIR "/missing.zcap"},
       {1, "",
        "Error: command failed: InputFileDirInvalid\nthe application found no file at " +
            target_path(SIM_CAPTURES_DIR "/missing.zcap") +
            ": the path is resolved on the application's host, so check there that it is absolute and that its "
            "folder and the file exist\n"}},
      {{"open", SIM_CAPTURES_DIR},
       {1, "",
        "Error: command failed: FileAccessError\nthe application could not read " + target_path(SIM_CAPTURES_DIR) +
            " as a file: the path is resolved on the application's host, so check there that it names a capture "
            "file, not a folder, that the application may read\n"}},
      {{"open", i2c_capture}, quiet},
  });
}

TEST(CliCapture, CloseTakesTheFrontPageOrAll) {
  auto cli = start_sim({});
  ASSERT_TRUE(cli);
  const std::string exerciser = SIM_CAPTURES_DIR "/exerciser.zcap";
  const Expected no_la_page{1, "",
                            "Error: command needs the LA page to be open first\n"
        "no logic analyzer page is in front: open a capture first (`vantrel open PATH` / `open_capture`), or close "
        "the pages in front of one (`vantrel close` / `close_capture`)\n"};
  const Expected la_page{0, capture_status("Analysis Finished", true, true, "100%"), ""};
  cli->expect({
      {{"open", i2c_capture}, quiet},
      {{"open", exerciser}, quiet},
      {{"capture-status"}, no_la_page},
      {{"close"}, quiet},
      {{"capture-status"}, la_page},
      {{"open", exerciser}, quiet},
      {{"close", "--all"}, quiet},
      {{"close"},
       {1, "",
        "Error: command needs the any page to be open first\n"
        "no page is open: open a capture first (`vantrel open PATH` / `open_capture`)\n"}},
  });
}

}  // namespace
}  // namespace vantrel::testing
