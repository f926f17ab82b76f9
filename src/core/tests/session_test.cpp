// Check the session's timing, retry and reply rules on a scripted library
// and virtual time.
#include "session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "fake_visa.hpp"
#include "trace_file.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::FailsWith;
using testing::FakeClock;
using testing::FakeReply;
using testing::FakeVisa;
using N = Status::Name;
using TestSession = Session<FakeVisa, FakeClock>;

struct Fixture {
  FakeVisa visa;
  FakeClock clock;
  SessionConfig config;
  std::shared_ptr<testing::FakeVisaState> lib = visa.state;
  std::shared_ptr<testing::FakeClockState> time = clock.state;

  std::expected<TestSession, Error> open(std::uint32_t app_type = 0, CommandTrace* trace = nullptr) {
    return TestSession::open_with(visa, clock, app_type, config, trace);
  }
  std::size_t count_calls(std::string_view prefix) const {
    return std::count_if(lib->calls.begin(), lib->calls.end(),
                         [&](const std::string& c) { return c.starts_with(prefix); });
  }
};

TEST(SessionOpen, WaitsForANotReadyLibraryThenGivesUpBusy) {
  Fixture f;
  auto clock = f.time;
  f.lib->on_select = [clock](std::int32_t) -> std::optional<std::int32_t> {
    if (clock->now < 6s) return 9999;  // DllNotReady
    return std::nullopt;
  };
  auto session = f.open();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), Error(Error::Busy{N::DllNotReady}));
  EXPECT_GE(f.time->now, 5s);
  EXPECT_LT(f.time->now, 5s + 10ms);
  EXPECT_TRUE(std::all_of(f.time->sleeps.begin(), f.time->sleeps.end(), [](auto d) { return d == 10ms; }));
  EXPECT_EQ(f.count_calls("select"), f.time->sleeps.size() + 1);
  EXPECT_EQ(f.count_calls("open"), 0u);
  EXPECT_EQ(f.count_calls("close"), 0u);
}

TEST(SessionOpen, FailuresOfSelectAndOpen) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> select_error;
    std::optional<std::int32_t> open_error;
    std::uint32_t app_type;
    Error expected;
  } cases[] = {
      {"select refused", 11, std::nullopt, 0, Error::Command{N::SelAppTypeInvalid}},
      {"not started, code 100", std::nullopt, 2, 100, Error::ApplicationNotStarted{"Zelkor_Alder"}},
      {"not started, code 101", std::nullopt, 2, 101, Error::ApplicationNotStarted{"Zelkor_Oak"}},
      {"not started, code 4", std::nullopt, 2, 4, Error::ApplicationNotStarted{"Zelkor_Larch"}},
      {"refused", std::nullopt, 3, 0, Error::FailedToConnect{N::FailedToConnect}},
      {"not ready at open is not retried", std::nullopt, 9999, 0, Error::Busy{N::DllNotReady}},
      {"other status", std::nullopt, 1004, 0, Error::Busy{N::SwBusy}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.lib->on_select = [&](std::int32_t) { return c.select_error; };
    f.lib->on_open = [&] { return c.open_error; };
    auto session = f.open(c.app_type);
    ASSERT_FALSE(session) << c.name;
    EXPECT_EQ(session.error(), c.expected) << c.name;
    EXPECT_LE(f.count_calls("open"), 1u) << c.name;
    EXPECT_EQ(f.count_calls("close"), 0u) << c.name;
    EXPECT_TRUE(f.time->sleeps.empty()) << c.name;
  }
}

TEST(SessionOpen, SelectsTheTypeThenConnectsAndClosesOnceWhenDestroyed) {
  Fixture f;
  {
    auto session = f.open(101);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->app_type(), 101u);
    TestSession moved = std::move(*session);
  }
  EXPECT_EQ(f.lib->calls, (std::vector<std::string>{"select 101", "open", "close"}));
}

// One command against a scripted library: what comes back, and the waits.
TEST(SessionCommand, RetriesPollsAndReads) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    std::expected<Reply, Error> expected;
    std::vector<std::chrono::nanoseconds> sleeps;
  } cases[] = {
      {"no reply is absent", [](Fixture& f) { f.lib->replies = {FakeReply::none()}; }, Reply{}, {}},
      {"text reply, not trimmed", [](Fixture& f) { f.lib->replies = {FakeReply::text(" 1\r\n")}; },
       Reply{" 1\r\n"}, {}},
      {"read 0 with no error is an empty reply",
       [](Fixture& f) { f.lib->replies = {FakeReply::text("")}; }, Reply{""}, {}},
      {"four failed writes are busy after three waits",
       [](Fixture& f) { f.lib->on_write = [](const std::string&) { return std::optional<std::int32_t>(6); }; },
       std::unexpected(Error::Busy{N::FailedToCommunicate}), {250us, 1ms, 4ms}},
      {"a write that fails twice then goes through",
       [](Fixture& f) {
         auto n = std::make_shared<int>(0);
         f.lib->on_write = [n](const std::string&) { return ++*n <= 2 ? std::optional<std::int32_t>(6) : std::nullopt; };
         f.lib->replies = {FakeReply::text("ok")};
       },
       Reply{"ok"}, {250us, 1ms}},
      {"busy software is not retried",
       [](Fixture& f) { f.lib->on_write = [](const std::string&) { return std::optional<std::int32_t>(1004); }; },
       std::unexpected(Error::Busy{N::SwBusy}), {}},
      {"no write attempts still tries once",
       [](Fixture& f) {
         f.config.write_attempts = 0;
         f.lib->on_write = [](const std::string&) { return std::optional<std::int32_t>(6); };
       },
       std::unexpected(Error::Busy{N::FailedToCommunicate}), {}},
      {"failed command", [](Fixture& f) { f.lib->replies = {FakeReply::fails(1012)}; },
       std::unexpected(Error::Command{N::CaptureNotRunning}), {}},
      {"unexpected result value 7 is Other(7), not NoReturnData",
       [](Fixture& f) { f.lib->replies = {{FakeReply::Result{7}}}; },
       std::unexpected(Error::Command{Status::other(7)}), {}},
      {"spins first, then sleeps that double up to the cap",
       [](Fixture& f) {
         FakeReply r = FakeReply::text("done");
         r.running_polls = 64 + 8;
         f.lib->replies = {r};
       },
       Reply{"done"}, {250us, 500us, 1ms, 2ms, 4ms, 8ms, 10ms, 10ms}},
      {"reply that fills the first buffer exactly",
       [](Fixture& f) { f.lib->replies = {FakeReply::text(std::string(4096, 'a'))}; },
       Reply{std::string(4096, 'a')}, {}},
      {"buffer doubles for a longer reply",
       [](Fixture& f) { f.lib->replies = {FakeReply::text(std::string(5000, 'b'))}; },
       Reply{std::string(5000, 'b')}, {}},
      {"reply larger than the largest buffer",
       [](Fixture& f) {
         f.config.reply_buffer_max = 8192;
         f.lib->replies = {FakeReply::text(std::string(9000, 'c'))};
       },
       std::unexpected(Error::Command{N::DataBufferTooSmall}), {}},
      {"read failure", [](Fixture& f) {
         f.lib->replies = {FakeReply::text("x")};
         f.lib->read_failures = {5};
       },
       std::unexpected(Error::Command{N::ConnectionLost}), {}},
      {"reply that is not UTF-8", [](Fixture& f) { f.lib->replies = {FakeReply::text("ok\xff")}; },
       std::unexpected(Error::NotUtf8{*check_utf8("ok\xff")}), {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    auto session = f.open();
    ASSERT_TRUE(session) << c.name;
    EXPECT_EQ(session->command("*CMD?"), c.expected) << c.name;
    EXPECT_EQ(f.time->sleeps, c.sleeps) << c.name;
  }
}

TEST(SessionCommand, YieldsForTheFirstPollsOnly) {
  Fixture f;
  FakeReply r = FakeReply::none();
  r.running_polls = 66;
  f.lib->replies = {r};
  auto session = f.open();
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->command("*X"));
  EXPECT_EQ(f.time->spins, 64u);
  EXPECT_EQ(f.time->sleeps, (std::vector<std::chrono::nanoseconds>{250us, 500us}));
  EXPECT_EQ(f.count_calls("result"), 67u);
}

TEST(SessionCommand, ReadBufferGrowsOnlyWhenTooSmall) {
  Fixture f;
  f.lib->replies = {FakeReply::text(std::string(5000, 'x'))};
  auto session = f.open();
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->command("*Q?"));
  std::vector<std::string> reads;
  for (const auto& call : f.lib->calls) {
    if (call.starts_with("read")) reads.push_back(call);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"read 4096", "read 8192"}));
}

TEST(SessionCommand, InteriorNulIsRefusedBeforeAnythingIsSent) {
  Fixture f;
  auto session = f.open();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->command(std::string_view("*A\0B", 4)), std::unexpected(Error(Error::InteriorNul{})));
  EXPECT_EQ(f.count_calls("write"), 0u);
}

TEST(SessionCommand, TimeoutReopensTheConnectionAndTheNextCommandWorks) {
  Fixture f;
  f.config.command_timeout = 2s;
  f.lib->replies = {FakeReply::forever(), FakeReply::text("next")};
  auto session = f.open();
  ASSERT_TRUE(session);
  auto first = session->command("*SLOW");
  EXPECT_THAT(first, FailsWith("command did not finish within 2s"));
  EXPECT_GE(f.time->now, 2s);
  EXPECT_LT(f.time->now, 2s + 10ms);
  std::vector<std::string> tail(f.lib->calls.end() - 2, f.lib->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"close", "open"}));

  EXPECT_EQ(session->command("*IDN?"), (std::expected<Reply, Error>(Reply{"next"})));
}

TEST(SessionCommand, ZeroTimeoutFailsAtTheFirstPollOfARunningCommand) {
  Fixture f;
  f.config.command_timeout = 0s;
  FakeReply r = FakeReply::none();
  r.running_polls = 1;
  f.lib->replies = {r};
  auto session = f.open();
  ASSERT_TRUE(session);
  auto reply = session->command("*X");
  EXPECT_THAT(reply, FailsWith("command did not finish within 0ns"));
}

// Check that each group of library calls is one record of the trace, with
// what every call of it returned, the status asked after a failure, the
// attempts or polls and the virtual time it took, and that the library is
// called exactly as it is without a trace.
TEST(SessionTrace, RecordsEachGroupOfCalls) {
  const auto slow = [](FakeReply reply, std::uint64_t polls) {
    reply.running_polls = polls;
    return reply;
  };
  struct Case {
    const char* name;
    std::function<void(Fixture&)> script;
    std::function<void(TestSession&)> run;
    std::vector<std::string> lines;  // after select, open
  } cases[] = {
      {"a reply after the spin phase and two sleeps",
       [&](Fixture& f) { f.lib->replies = {slow(FakeReply::text("Zelkor,X"), 66)}; },
       [](TestSession& s) { (void)s.command("*IDN?"); },
       {R"({"op":"write","command":"*IDN?","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":1,"polls":67,"us":750})",
        R"({"op":"read","result":8,"length":8,"reply":"Zelkor,X","buffer":4096,"attempts":1,"us":0})"}},
      {"a write tried three times, then a failure with its status",
       [](Fixture& f) {
         int failures = 2;
         f.lib->on_write = [failures](const std::string&) mutable -> std::optional<std::int32_t> {
           if (failures-- > 0) return 6;  // FailedToCommunicate
           return std::nullopt;
         };
         f.lib->replies = {FakeReply::fails(1005)};
       },
       [](TestSession& s) { (void)s.command("*LA:CAPTURE:START"); },
       {R"({"op":"write","command":"*LA:CAPTURE:START","result":1,"attempts":3,"us":1250})",
        R"({"op":"poll","result":2,"status":"LaSubWndInvalid","code":1005,"polls":1,"us":0})"}},
      {"a write refused",
       [](Fixture& f) { f.lib->on_write = [](const std::string&) { return std::optional<std::int32_t>(1004); }; },
       [](TestSession& s) { (void)s.command("*STB?"); },
       {R"({"op":"write","command":"*STB?","result":0,"status":"SwBusy","code":1004,"attempts":1,"us":0})"}},
      {"a command abandoned at its time limit",
       [](Fixture& f) {
         f.config.command_timeout = 0s;
         f.lib->replies = {FakeReply::forever()};
       },
       [](TestSession& s) { (void)s.command("*HANG"); },
       {R"({"op":"write","command":"*HANG","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":3,"polls":1,"us":0})", R"({"op":"close","result":1,"after":"timeout","us":0})",
        R"({"op":"open","result":1,"after":"timeout","us":0})"}},
      {"a reply larger than the first buffer, cut in the record",
       [](Fixture& f) { f.lib->replies = {FakeReply::text(std::string(5000, 'a'))}; },
       [](TestSession& s) { (void)s.command("*BIG?"); },
       {R"({"op":"write","command":"*BIG?","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":1,"polls":1,"us":0})",
        R"({"op":"read","result":5000,"length":5000,"reply":")" + std::string(512, 'a') +
            R"(","buffer":8192,"attempts":2,"us":0})"}},
      {"a reply that is not UTF-8, an empty one, and none",
       [](Fixture& f) {
         f.lib->replies = {FakeReply::text("a\"b\\\xff\n"), FakeReply::text(""), FakeReply::none()};
       },
       [](TestSession& s) {
         (void)s.command("*BAD?");
         (void)s.command("*EMPTY?");
         (void)s.command("*NONE");
       },
       {R"({"op":"write","command":"*BAD?","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":1,"polls":1,"us":0})",
        R"({"op":"read","result":6,"length":6,"reply":"a\"b\\\\xff\n","buffer":4096,"attempts":1,"us":0})",
        R"({"op":"write","command":"*EMPTY?","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":1,"polls":1,"us":0})",
        R"({"op":"read","result":0,"status":"NoError","code":0,"length":0,"reply":"","buffer":4096,)"
        R"("attempts":1,"us":0})",
        R"({"op":"write","command":"*NONE","result":1,"attempts":1,"us":0})",
        R"({"op":"poll","result":0,"polls":1,"us":0})"}},
  };
  for (const Case& c : cases) {
    testing::TraceFile trace;
    Fixture traced;
    Fixture plain;
    c.script(traced);
    c.script(plain);
    {
      auto session = traced.open(0, trace.get());
      ASSERT_TRUE(session) << c.name;
      c.run(*session);
      auto untraced = plain.open();
      ASSERT_TRUE(untraced) << c.name;
      c.run(*untraced);
    }
    std::vector<std::string> expected = {R"({"op":"select","app_type":0,"result":1,"attempts":1,"us":0})",
                                         R"({"op":"open","result":1,"us":0})"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(R"({"op":"close","result":1,"us":0})");
    EXPECT_EQ(trace.lines(), expected) << c.name;
    EXPECT_EQ(traced.lib->calls, plain.lib->calls) << c.name;
    EXPECT_EQ(traced.time->sleeps, plain.time->sleeps) << c.name;
    EXPECT_TRUE(trace.warnings.empty()) << c.name;
  }
}

// Check that selecting while the library is not ready is one record of all
// the attempts, and that a refused connection records its status.
TEST(SessionTrace, RecordsTheAttemptsToOpen) {
  testing::TraceFile trace;
  Fixture f;
  auto clock = f.time;
  f.lib->on_select = [clock](std::int32_t) -> std::optional<std::int32_t> {
    if (clock->now < 20ms) return 9999;  // DllNotReady
    return std::nullopt;
  };
  f.lib->on_open = [] { return std::optional<std::int32_t>(2); };  // ApplicationNotStarted
  EXPECT_FALSE(f.open(100, trace.get()));
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                               R"({"op":"select","app_type":100,"result":1,"attempts":3,"us":20000})",
                               R"({"op":"open","result":0,"status":"ApplicationNotStarted","code":2,"us":0})"}));
}

}  // namespace
}  // namespace vantrel
