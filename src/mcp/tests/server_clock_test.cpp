// Check that the server's clock tells its notice of a job's first wait: any
// sleep, or a yield once the application has not answered at once, and no
// more than once an arming.
#include "server_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(ServerClock, TellsItsNoticeOfTheFirstWaitOnly) {
  struct Case {
    const char* name;
    void (*wait)(const ServerClock&);
    int told;
  } cases[] = {
      {"a sleep", [](const ServerClock& c) { c.sleep(1us); }, 1},
      {"a sleep that a stop may end", [](const ServerClock& c) { (void)c.sleep(1us, std::stop_token{}); }, 1},
      {"two sleeps", [](const ServerClock& c) { c.sleep(1us), c.sleep(1us); }, 1},
      {"a yield after a while",
       [](const ServerClock& c) {
         std::this_thread::sleep_for(5ms);
         c.spin();
       },
       1},
      {"no wait", [](const ServerClock&) {}, 0},
  };
  for (const auto& c : cases) {
    auto notice = std::make_shared<WaitNotice>();
    const ServerClock clock(notice);
    int told = 0;
    notice->arm([&] { ++told; });
    c.wait(clock);
    EXPECT_EQ(told, c.told) << c.name;
    notice->disarm();
    c.wait(clock);
    EXPECT_EQ(told, c.told) << c.name << ", disarmed";
  }
}

}  // namespace
}  // namespace vantrel
