// Check the capture commands, the status snapshot and the waiting schedule
// against a scripted application on virtual time.
#include "capture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "fake_adapter.hpp"
#include "trace_file.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::FailsWith;
using testing::FakeClock;
using testing::FakeReply;
using testing::FakeVisa;
using testing::HasValue;
using testing::fake_adapter;
using Adapter = testing::FakeAdapter;
using Strings = std::vector<std::string>;
using N = Status::Name;

FakeReply fails(Status status) { return FakeReply::fails(status.code()); }

// An adapter over a fake application, with the fakes' state kept to look at.
struct Rig {
  FakeVisa visa;
  FakeClock clock;
  Adapter adapter = fake_adapter(visa, clock);

  Rig& answer(std::vector<FakeReply> replies) {
    for (auto& r : replies) visa.state->replies.push_back(std::move(r));
    return *this;
  }
  const Strings& sent() const { return visa.state->sent; }
};

std::string outcome(const std::expected<void, Error>& done) { return done ? "ok" : done.error().message(); }

// Check that each operation sends its one command and discards any reply.
TEST(Capture, LifecycleCommands) {
  struct Case {
    const char* name;
    std::function<std::expected<void, Error>(Adapter&)> run;
    Strings sent;
  } cases[] = {
      {"open", [](Adapter& a) { return a.open_capture(R"(C:\caps\i2c bus.zcap)"); },
       {R"(*FILE:LOAD "C:\caps\i2c bus.zcap")"}},
      {"close all", [](Adapter& a) { return a.close_capture(true); }, {"*FILE:CLOSE -ALL"}},
      {"close front", [](Adapter& a) { return a.close_capture(false); }, {"*FILE:CLOSE -CURRENT"}},
      {"start", [](Adapter& a) { return a.start_capture(); }, {"*LA:CAPTURE:START"}},
      {"stop", [](Adapter& a) { return a.stop_capture(); }, {"*LA:CAPTURE:STOP"}},
  };
  for (const auto& c : cases) {
    for (FakeReply reply : {FakeReply::none(), FakeReply::text("OK\n")}) {
      Rig rig;
      rig.answer({reply});
      EXPECT_EQ(outcome(c.run(rig.adapter)), "ok") << c.name;
      EXPECT_EQ(rig.sent(), c.sent) << c.name;
    }
  }
}

// Check that refusals come back whole: quoting before anything is sent, the
// application's own after.
TEST(Capture, LifecycleFailures) {
  struct Case {
    const char* name;
    std::function<std::expected<void, Error>(Adapter&)> run;
    std::vector<FakeReply> replies;
    const char* message;
    Strings sent;
  } cases[] = {
      {"open with a double quote", [](Adapter& a) { return a.open_capture("a\"b.zcap"); }, {},
       "parameter cannot be expressed in a command: parameter contains a double quote, which the command parser "
       "cannot escape",
       {}},
      {"open of nothing", [](Adapter& a) { return a.open_capture(""); }, {},
       "parameter cannot be expressed in a command: parameter is empty", {}},
      {"open with every page taken", [](Adapter& a) { return a.open_capture("x.zcap"); }, {fails(N::SubWndCntExceed)},
       "the application is holding its maximum number of pages; close one first", {"*FILE:LOAD \"x.zcap\""}},
      {"stop with nothing running", [](Adapter& a) { return a.stop_capture(); }, {fails(N::CaptureNotRunning)},
       "command failed: CaptureNotRunning", {"*LA:CAPTURE:STOP"}},
      {"start while busy", [](Adapter& a) { return a.start_capture(); }, {fails(N::SwBusy)},
       "the application is busy; retry the command", {"*LA:CAPTURE:START"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.answer(c.replies);
    EXPECT_EQ(outcome(c.run(rig.adapter)), c.message) << c.name;
    EXPECT_EQ(rig.sent(), c.sent) << c.name;
  }
}

TEST(Capture, StatusReadsTheFourQueriesInOrder) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    CaptureStatus expected;
  } cases[] = {
      {"running",
       {FakeReply::text("Wait For Trigger \r\n"), FakeReply::text("0\r\n"), FakeReply::text("1"),
        FakeReply::text("42.5%")},
       {42.5, "Wait For Trigger \r\n", false, true}},
      {"finished",
       {FakeReply::text("Analysis Finished"), FakeReply::text(" 1 "), FakeReply::text("0"), FakeReply::text("100 %")},
       {100, "Analysis Finished", true, false}},
      {"no figure", {FakeReply::text("Odd Phase"), FakeReply::text("1"), FakeReply::text("1"), FakeReply::text("50")},
       {std::nullopt, "Odd Phase", true, true}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.answer(c.replies);
    EXPECT_THAT(rig.adapter.capture_status(), HasValue(c.expected)) << c.name;
    EXPECT_EQ(rig.sent(), (Strings{"*LA:CAPTURE:STATUS?", "*STB?", "*LA:CAPTURE:TRIGGERED?", "*LA:CAPTURE:PROGRESS?"}))
        << c.name;
  }
}

// Check that a query without data, or a refusal, ends the snapshot there.
TEST(Capture, StatusStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    const char* message;
    std::size_t sent;
  } cases[] = {
      {"progress without data",
       {FakeReply::text("Capturing"), FakeReply::text("0"), FakeReply::text("1"), FakeReply::none()},
       "command failed: NoReturnData", 4},
      {"state without data", {FakeReply::none()}, "command failed: NoReturnData", 1},
      {"ready refused", {FakeReply::text("Capturing"), fails(N::LaSubWndInvalid)},
       "command needs the LA page to be open first", 2},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.answer(c.replies);
    auto status = rig.adapter.capture_status();
    EXPECT_THAT(status, FailsWith(c.message)) << c.name;
    EXPECT_EQ(rig.sent().size(), c.sent) << c.name;
  }
}

// Check that the phase is the status reply verbatim, and needs reply data.
TEST(Capture, PhaseIsTheStatusReply) {
  Rig rig;
  rig.answer({FakeReply::text("Wait For Trigger \r\n"), FakeReply::none()});
  EXPECT_THAT(rig.adapter.capture_phase(), HasValue("Wait For Trigger \r\n"));
  auto none = rig.adapter.capture_phase();
  EXPECT_THAT(none, FailsWith("command failed: NoReturnData"));
  EXPECT_EQ(rig.sent(), (Strings{"*LA:CAPTURE:STATUS?", "*LA:CAPTURE:STATUS?"}));
}

// An application whose ready poll answers "1" from poll `ready_from` on
// (never when 0), with the virtual time of each poll noted.
struct WaitRig : Rig {
  explicit WaitRig(std::uint32_t ready_from) {
    auto polls = std::make_shared<std::uint32_t>(0);
    auto times = poll_times;
    auto now = clock.state;
    visa.state->respond = [=](const std::string& command) {
      if (command == "*STB?") {
        times->push_back(now->now);
        ++*polls;
        return FakeReply::text(ready_from != 0 && *polls >= ready_from ? "1\r\n" : "0\r\n");
      }
      if (command == "*LA:CAPTURE:STATUS?") return FakeReply::text("Analysis Finished\r\n");
      if (command == "*LA:CAPTURE:TRIGGERED?") return FakeReply::text("1");
      return FakeReply::text("87.5%");
    };
  }
  std::shared_ptr<std::vector<std::chrono::nanoseconds>> poll_times =
      std::make_shared<std::vector<std::chrono::nanoseconds>>();
};

TEST(Capture, WaitSchedule) {
  using ns = std::chrono::nanoseconds;
  struct Case {
    const char* name;
    std::uint32_t ready_from;
    ns timeout;
    std::vector<ns> poll_times;
    bool settled;
  } cases[] = {
      {"zero timeout, busy", 0, 0s, {0ms}, false},
      {"zero timeout, ready", 1, 0s, {0ms}, true},
      {"ready on the third poll", 3, 30s, {0ms, 100ms, 300ms}, true},
      {"never ready within 1 s", 0, 1s, {0ms, 100ms, 300ms, 700ms, 1500ms}, false},
      {"sleeps stay at 1 s", 0, 3s, {0ms, 100ms, 300ms, 700ms, 1500ms, 2500ms, 3500ms}, false},
  };
  for (const auto& c : cases) {
    WaitRig rig(c.ready_from);
    auto wait = rig.adapter.wait_for_capture(c.timeout);
    ASSERT_TRUE(wait) << c.name;
    EXPECT_EQ(*rig.poll_times, c.poll_times) << c.name;
    const auto polls = static_cast<std::uint32_t>(c.poll_times.size());
    EXPECT_EQ(*wait, (CaptureWait{{87.5, "Analysis Finished\r\n", c.settled, true}, c.poll_times.back(), polls,
                                  c.settled}))
        << c.name;
    Strings tail(rig.sent().end() - 3, rig.sent().end());
    EXPECT_EQ(tail, (Strings{"*LA:CAPTURE:STATUS?", "*LA:CAPTURE:TRIGGERED?", "*LA:CAPTURE:PROGRESS?"})) << c.name;
    EXPECT_EQ(rig.sent().size(), polls + 3) << c.name;
  }
}

// Check that a traced wait records each ready poll with its answer and the
// time waited by then, beside the polls' own commands.
TEST(Capture, WaitRecordsEachPollInTheTrace) {
  testing::TraceFile trace;
  FakeVisa visa;
  int polls = 0;
  visa.state->respond = [&](const std::string& command) {
    if (command == "*STB?") return FakeReply::text(++polls >= 3 ? "1" : "0");
    return FakeReply::text("0");
  };
  Adapter adapter = fake_adapter(visa, FakeClock(), 0, local_files(), trace.get());
  ASSERT_TRUE(adapter.wait_for_capture(30s));
  Strings waits;
  std::size_t writes = 0;
  for (const std::string& line : trace.lines()) {
    if (line.starts_with(R"({"op":"wait_poll")")) waits.push_back(line);
    if (line.starts_with(R"({"op":"write")")) ++writes;
  }
  EXPECT_EQ(waits, (Strings{R"({"op":"wait_poll","polls":1,"ready":false,"waited_us":0})",
                            R"({"op":"wait_poll","polls":2,"ready":false,"waited_us":100000})",
                            R"({"op":"wait_poll","polls":3,"ready":true,"waited_us":300000})"}));
  EXPECT_EQ(writes, 6u);
}

// Check that `waited` runs to just after the last query, command time included.
TEST(Capture, WaitedIncludesTheQueries) {
  WaitRig rig(2);
  auto clock = rig.clock.state;
  rig.visa.state->on_write = [clock](const std::string&) {
    clock->now += 7ms;
    return std::nullopt;
  };
  auto wait = rig.adapter.wait_for_capture(30s);
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->polls, 2u);
  EXPECT_EQ(wait->waited, 100ms + 5 * 7ms);
}

// Check that a stop asked for while a poll is in flight ends the wait at the
// sleep after that poll, with nothing more sent, and that one asked for
// before the wait lets only the first poll go.
TEST(Capture, WaitEndsWhenStopped) {
  struct Case {
    std::optional<std::size_t> stop_at_write;  // absent: stopped before the wait
    std::size_t sent;
  } cases[] = {{std::nullopt, 1}, {3, 3}};
  for (const auto& c : cases) {
    WaitRig rig(0);
    std::stop_source stop;
    if (!c.stop_at_write) stop.request_stop();
    // Not the shared state itself, which would then hold itself.
    const auto* state = rig.visa.state.get();
    rig.visa.state->on_write = [&stop, state, at = c.stop_at_write](const std::string&) {
      if (at && state->sent.size() + 1 == *at) stop.request_stop();
      return std::optional<std::int32_t>();
    };
    auto wait = rig.adapter.wait_for_capture(30s, [](const WaitPoll&) {}, stop.get_token());
    EXPECT_THAT(wait, FailsWith("the call was cancelled")) << c.sent;
    EXPECT_EQ(rig.sent().size(), c.sent);
  }
}

TEST(Capture, WaitStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    const char* message;
    std::size_t sent;
  } cases[] = {
      {"second poll refused", {FakeReply::text("0"), fails(N::SwBusy)},
       "the application is busy; retry the command", 2},
      {"poll without data", {FakeReply::none()}, "command failed: NoReturnData", 1},
      {"progress without data",
       {FakeReply::text("1"), FakeReply::text("Idle"), FakeReply::text("0"), FakeReply::none()},
       "command failed: NoReturnData", 4},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.answer(c.replies);
    auto wait = rig.adapter.wait_for_capture(30s);
    EXPECT_THAT(wait, FailsWith(c.message)) << c.name;
    EXPECT_EQ(rig.sent().size(), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace vantrel
