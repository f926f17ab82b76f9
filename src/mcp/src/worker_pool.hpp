// Threads for blocking jobs, so that waiting for the application never
// stalls the reading of requests. The pool grows while every thread is busy,
// since a job may wait a long time for the engine lock.
#pragma once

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
  /// When it throws (no memory), `job` is left as it was.
  void post(std::function<void()>&& job);

  /// Hands a job over only when a thread can start it at once: an idle one,
  /// or a new one while there are fewer than the maximum. False, leaving
  /// `job` as it was, otherwise.
  bool post_if_free(std::function<void()>&& job);

 private:
  explicit WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace vantrel
