// Check when the engine lets its connection go, and that a job ending by an
// exception poisons the lock for every later job.
#include "engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "expected_matchers.hpp"
#ifdef _WIN32
#include "platform_text.hpp"
#else
#include "sim_process.hpp"
#endif

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::FailsWith;
using testing::HasValue;
using N = Status::Name;

TEST(Engine, OnlyConnectionLevelFailuresEndTheConnection) {
  struct Case {
    Error error;
    bool ends;
  } cases[] = {
      {Error::ApplicationNotStarted{"Zelkor_Alder"}, true},
      {Error::FailedToConnect{N::FailedToConnect}, true},
      {Error::Command{N::ConnectionNotValid}, true},
      {Error::ViewLeftMoved{Error::Command{N::ConnectionNotValid}, false}, true},
      {Error::Command{N::ConnectionLost}, true},
      {Error::Command{N::FailedToCommunicate}, false},
      {Error::Busy{N::FailedToCommunicate}, false},
      {Error::Timeout{30s}, false},
      {Error::UnspecifiedFailure{}, false},
      {Error::LibraryNotFound{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ends_connection(c.error), c.ends) << c.error.message();
}

TEST(Engine, AJobEndingByAnExceptionPoisonsTheLockForGood) {
#ifdef _WIN32
  // zelkor-sim is a Linux program: this test uses the one scripts/check-windows runs.
  ASSERT_TRUE(environment_variable("ZELKOR_SIM_SOCKET"))
      << "ZELKOR_SIM_SOCKET must give the address of a running zelkor-sim --tcp-port";
#else
  auto sim = zelkor_sim::SimProcess::start();
  ASSERT_TRUE(sim) << sim.error();
  ::setenv("ZELKOR_SIM_SOCKET", sim->socket_path().c_str(), 1);
#endif
  std::ostringstream logged;
  ServerLog log(logged, LogLevel::Error);
  SharedEngine engine(
      Engine(std::filesystem::path(VANTREL_SIM_LIBRARY_PATH), server_session_config(5), 0, {}, nullptr, &log));

  auto identity = engine.with_engine([](McpAdapter& adapter) { return adapter.identify(); });
  ASSERT_THAT(identity, HasValue());
  EXPECT_EQ(logged.str(), "");

  auto failed = engine.with_engine([](McpAdapter&) -> std::expected<int, Error> {
    throw std::runtime_error("an invariant broke");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), JobFault{JobFault::Threw{"the job ended by an exception: an invariant broke"}});
  EXPECT_TRUE(logged.str().ends_with(" error the command task failed: the job ended by an exception: an invariant "
                                     "broke; no later call runs until the server is started again\n"))
      << logged.str();

  for (int i = 0; i < 2; ++i) {
    auto after = engine.with_engine([](McpAdapter& adapter) { return adapter.identify(); });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), JobFault{JobFault::Poisoned{}});
  }
}

// Check that a job whose stop was asked for before it got the engine never
// runs, nor connects: the library named does not exist.
TEST(Engine, AJobStoppedBeforeItStartsNeverRuns) {
  SharedEngine engine(Engine(std::filesystem::path("/nonexistent/libVantrel64.so"), server_session_config(5), 0));
  std::stop_source stop;
  stop.request_stop();
  bool ran = false;
  auto job = [&](McpAdapter&) -> std::expected<int, Error> {
    ran = true;
    return 1;
  };
  EXPECT_THAT(engine.with_engine(job, stop.get_token()), FailsWith("the call was cancelled"));
  EXPECT_FALSE(ran);
  // Without the stop it gets as far as loading the library.
  EXPECT_THAT(engine.with_engine(job), FailsWith(::testing::HasSubstr("could not load the Vantrel client library")));
}

}  // namespace
}  // namespace vantrel
