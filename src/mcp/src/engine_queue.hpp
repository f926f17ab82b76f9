// Tool calls for the engine in the order they arrived, from every client:
// one runs at a time, and those behind it wait in the queue on no thread of
// their own. Nor has the queue a thread: a call handed over while none runs
// is run at once by the thread that handed it over, which then runs every
// call handed over meanwhile. So a call that reaches an idle server waits
// for no other thread to wake up, and an idle server keeps no thread awake.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel {

class EngineQueue {
 public:
  using Job = std::function<void()>;

  /// At most `capacity` jobs queued or running at once.
  explicit EngineQueue(std::size_t capacity) : capacity_(capacity) {}

  EngineQueue(const EngineQueue&) = delete;
  EngineQueue& operator=(const EngineQueue&) = delete;

  enum class Handed {
    Queued,  // a job runs: the thread running it runs this one in its turn
    RunNow,  // none ran: the caller is to call run_queued() now
    Full,    // `capacity` jobs are queued or running: this one is dropped
  };

  /// Queues `job` behind every job handed over before it. A job answers its
  /// own failures: it must not throw.
  [[nodiscard]] Handed hand_over(Job job);

  /// Runs the queued jobs in order until none is left, those handed over
  /// meanwhile included. Only for the thread that hand_over() told RunNow.
  void run_queued();

 private:
  std::mutex mutex_;
  std::deque<Job> queue_;
  std::size_t pending_ = 0;  // queued or running
  bool running_ = false;
  std::size_t capacity_;
};

}  // namespace vantrel
