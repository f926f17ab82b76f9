// Tests of the real clock's sleep that a stop ends, with a stop requested
// from another thread as a cancelled call's is.
#include "clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Check that a stop ends a long sleep (a broken one would outlast the test's
// time limit), that one already requested returns at once, and that a sleep
// no stop ends says so.
TEST(SystemClock, SleepEndsWhenStopped) {
  const SystemClock clock;
  for (int round = 0; round < 20; ++round) {
    std::stop_source stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(round));
      stop.request_stop();
    });
    EXPECT_TRUE(clock.sleep(1h, stop.get_token())) << round;
    stopper.join();
    EXPECT_TRUE(clock.sleep(1h, stop.get_token())) << round;
  }
  EXPECT_FALSE(clock.sleep(1ms, std::stop_source().get_token()));
  EXPECT_FALSE(clock.sleep(1ms, std::stop_token()));
}

}  // namespace
}  // namespace vantrel
