// Check that a job never waits behind a running one while the pool may grow,
// whether the thread that takes it is looking for work, asleep or new, and
// that every job handed over runs once before the pool is gone.
#include "worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, AJobRunsWhileAnotherWaits) {
  struct Case {
    const char* name;
    bool second_thread;        // a thread besides the blocked one exists before the job
    bool let_it_fall_asleep;   // and has stopped looking for work
  } cases[] = {
      {"a new thread", false, false},
      {"a thread looking for work", true, false},
      {"a thread asleep", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = WorkerPool::start(4);
    ASSERT_TRUE(pool.has_value());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    (*pool)->post([released] { released.wait(); });
    if (c.second_thread) {
      std::promise<void> ran;
      (*pool)->post([&ran] { ran.set_value(); });
      ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
      // Far beyond how long a thread looks for work before it sleeps.
      if (c.let_it_fall_asleep) std::this_thread::sleep_for(50ms);
    }
    std::promise<void> ran;
    (*pool)->post([&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
  }
}

TEST(WorkerPool, EveryJobRunsOnceBeforeThePoolIsGone) {
  std::atomic<int> runs = 0;
  {
    auto pool = WorkerPool::start(3);
    ASSERT_TRUE(pool.has_value());
    std::thread posters[4];
    for (auto& poster : posters) {
      poster = std::thread([&] {
        for (int i = 0; i < 2000; ++i) (*pool)->post([&runs] { runs.fetch_add(1); });
      });
    }
    for (auto& poster : posters) poster.join();
  }
  EXPECT_EQ(runs.load(), 8000);
}

}  // namespace
}  // namespace vantrel
