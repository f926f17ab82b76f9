// Check the server's log lines: the time and level first, each event's words,
// and that a level writes its own lines and those before it, no others.
#include "server_log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// The lines written, each with its time taken out after checking its form.
std::vector<std::string> lines_of(const std::string& text) {
  // Built once, on the first call. The pattern is anchored at the start and ends with a space, so
  // what is left of a good line begins with its level.
  static const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A line of the wrong form is reported but still added unchanged, since the replacement then
    // finds nothing, and the caller's comparison fails as well.
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    lines.push_back(std::regex_replace(line, time, ""));
  }
  return lines;
}

// Each call writes one line at most, and the calls go from the severest level to the mildest. The
// test needs that order, because it expects a level's output to be a leading part of the whole
// list.
void every_event(ServerLog& log) {
  log.poisoned(JobFault{JobFault::Threw{"the job ended by an exception: bad_alloc"}});
  log.trace_stopped("could not write to the trace file t.jsonl: No space left on device; tracing stops");
  log.connected(false, 0);
  log.dropped(Error::Command{Status::Name::ConnectionNotValid});
  log.connected(true, 101);
  log.cancelled("7", "wait_for_capture");
  log.refused("it is not JSON");
  log.http_connected("127.0.0.1:40312");
  log.http_refused("[::1]:40313", 401, "unauthorized");
  log.cancelled("4", "wait_for_capture", "127.0.0.1:40312");
  log.http_disconnected("127.0.0.1:40312");
  // An empty third argument leaves out the "from" part, and the time is shown in milliseconds with
  // three decimals: 1500us gives 1.500 ms, 2s gives 2000.000 ms.
  log.tool_call("\"a\"", "capture_status", {}, 1500us, true, std::nullopt);
  log.tool_call("8", "open_capture", {}, 2s, true, "busy");
  log.tool_call("9", "wait_for_capture", {}, 250ms, false, std::nullopt);
  log.tool_call("1", "list_devices", "127.0.0.1:40312", 3ms, true, std::nullopt);
}

TEST(ServerLog, LinesOfEachLevel) {
  const std::vector<std::string> all = {
      "error the command task failed: the job ended by an exception: bad_alloc; no later call runs until the server "
      "is started again",
      "warn could not write to the trace file t.jsonl: No space left on device; tracing stops",
      "info connected to the application (app type 0, the server Zelkor_Alder)",
      "info dropped the connection: command failed: ConnectionNotValid",
      "info reconnected to the application (app type 101, the server Zelkor_Oak)",
      "info call 7 (wait_for_capture) cancelled by the client",
      "info refused a line: it is not JSON",
      "info HTTP client 127.0.0.1:40312 connected",
      "info refused a request of HTTP client [::1]:40313 with 401: unauthorized",
      "info call 4 (wait_for_capture) from 127.0.0.1:40312 cancelled by the client",
      "info HTTP client 127.0.0.1:40312 disconnected",
      "debug call \"a\" (capture_status) answered in 1.500 ms",
      "debug call 8 (open_capture) failed (busy) in 2000.000 ms",
      "debug call 9 (wait_for_capture) ended unanswered, cancelled, after 250.000 ms",
      "debug call 1 (list_devices) from 127.0.0.1:40312 answered in 3.000 ms",
  };
  struct Case {
    std::string_view name;
    // A running total, not the level's own count: 1 error, 1 more for warn, 9 more for info (11)
    // and 4 more for debug (15). A new event moves the totals from its level down.
    std::size_t lines;
  } cases[] = {{"error", 1}, {"warn", 2}, {"info", 11}, {"debug", 15}};
  for (const Case& c : cases) {
    std::ostringstream out;
    const auto level = log_level(c.name);
    // Stops the test here, because the level is dereferenced next.
    ASSERT_TRUE(level) << c.name;
    ServerLog log(out, *level);
    every_event(log);
    EXPECT_EQ(lines_of(out.str()), std::vector<std::string>(all.begin(), all.begin() + c.lines)) << c.name;
  }
  EXPECT_EQ(log_level("verbose"), std::nullopt);
}

}  // namespace
}  // namespace vantrel
