// Check that jobs run one at a time in the order they were handed over,
// whichever thread hands them over, that the thread told to run the queue
// runs those handed over meanwhile, and that a full queue refuses a job.
#include "engine_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(EngineQueue, JobsRunInTheOrderTheyCameOneAtATime) {
  EngineQueue queue(100'000);
  std::mutex order_mutex;
  std::vector<int> order;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  std::mutex hand_over;  // makes the order of handing over the order the test knows
  int next = 0;
  const auto client = [&] {
    for (int i = 0; i < 2000; ++i) {
      EngineQueue::Handed handed;
      {
        std::lock_guard lock(hand_over);
        const int n = next++;
        handed = queue.hand_over([&, n] {
          if (running.fetch_add(1) != 0) overlapped = true;
          {
            std::lock_guard lock(order_mutex);
            order.push_back(n);
          }
          running.fetch_sub(1);
        });
      }
      ASSERT_NE(handed, EngineQueue::Handed::Full);
      if (handed == EngineQueue::Handed::RunNow) queue.run_queued();
    }
  };
  std::thread clients[4] = {std::thread(client), std::thread(client), std::thread(client), std::thread(client)};
  for (auto& c : clients) c.join();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 8000u);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(EngineQueue, AJobHandedOverWhileOneRunsWaitsForItsThreadAndAFullQueueRefuses) {
  EngineQueue queue(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<int> ran;
  ASSERT_EQ(queue.hand_over([&] {
    released.wait();
    ran.push_back(1);
  }),
            EngineQueue::Handed::RunNow);
  std::thread runner([&] { queue.run_queued(); });
  EXPECT_EQ(queue.hand_over([&] { ran.push_back(2); }), EngineQueue::Handed::Queued);
  EXPECT_EQ(queue.hand_over([&] { ran.push_back(3); }), EngineQueue::Handed::Full);
  release.set_value();
  runner.join();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // Run to its end, the queue is idle again: the next job is the caller's to run.
  EXPECT_EQ(queue.hand_over([&] { ran.push_back(4); }), EngineQueue::Handed::RunNow);
  queue.run_queued();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
}

}  // namespace
}  // namespace vantrel
