// The worker pool: a queue of jobs and the threads that take them.
#include "worker_pool.hpp"

#include <chrono>
#include <system_error>
#include <utility>

namespace vantrel {
namespace {

// How long a thread out of jobs looks for the next one before it sleeps:
// longer than a client takes to answer a response with its next call.
constexpr std::chrono::microseconds look_for_work{250};

// How many times a thread tries the pool's lock before it blocks on it:
// enough for a poster's moment under it, no more.
constexpr int lock_tries = 256;

}  // namespace

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::start(std::size_t max_threads) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool(max_threads < 1 ? 1 : max_threads));
  try {
    std::lock_guard lock(pool->mutex_);
    pool->threads_.emplace_back([p = pool.get()] { p->run(); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  queued_.store(queue_.size(), std::memory_order_release);
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // The job waits for a thread that is already running.
    }
  }
  // A thread looking for work takes the job without being woken; waking a
  // sleeping one is a system call, and the spinning one would still win.
  const bool wake = queue_.size() > looking_;
  lock.unlock();
  if (wake) wake_.notify_one();
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    if (queue_.empty() && !stopping_) {
      ++looking_;
      lock.unlock();
      // The look neither yields nor pauses the processor. A thread that yields
      // thousands of times in a row is put behind every other runnable thread
      // of its processor, and on a busy machine saw a job only milliseconds
      // after it came; a pause in a guest machine makes the host take the
      // processor away to run another.
      const auto until = std::chrono::steady_clock::now() + look_for_work;
      while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until) {
      }
      // The poster holds the lock for a moment yet: blocking on it at once
      // would sleep and need waking.
      for (int tries = 1; !lock.try_lock(); ++tries) {
        if (tries == lock_tries) {
          lock.lock();
          break;
        }
      }
      --looking_;
    }
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    lock.unlock();
    job();
    // What the job holds goes before the lock is taken, not while a poster waits for it.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace vantrel
