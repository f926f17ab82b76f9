// Threads for blocking jobs, so that waiting for the application never
// stalls the thread reading requests. The pool grows while every thread is
// busy, since a job may wait a long time for the engine lock. A thread that
// runs out of jobs looks for the next one a little while before it sleeps:
// waking a sleeping thread takes the scheduler tens of microseconds, which a
// client sending its calls one after another would meet on every call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

class WorkerPool {
 public:
  /// Starts the first thread; fails with the system's reason when it cannot.
  static std::expected<std::unique_ptr<WorkerPool>, std::string> start(std::size_t max_threads);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Runs every job already handed over to its end, then stops the threads.
  ~WorkerPool();

  /// Hands a job over. It runs on an idle thread, or on a new one while
  /// there are fewer than the maximum, or else waits for a thread to free up.
  void post(std::function<void()> job);

 private:
  explicit WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::atomic<std::size_t> queued_ = 0;  // queue_.size(), for an idle thread to watch without the lock
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;     // threads waiting for a job, looking or asleep
  std::size_t looking_ = 0;  // those of them looking, not asleep
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace vantrel
