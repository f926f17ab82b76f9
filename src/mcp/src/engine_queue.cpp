// The engine's queue: who runs the next job.
#include "engine_queue.hpp"

#include <utility>

namespace vantrel {

EngineQueue::Handed EngineQueue::hand_over(Job job) {
  std::lock_guard lock(mutex_);
  if (pending_ >= capacity_) return Handed::Full;
  queue_.push_back(std::move(job));
  ++pending_;
  if (running_) return Handed::Queued;
  running_ = true;
  return Handed::RunNow;
}

void EngineQueue::run_queued() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    // What the job holds goes before the lock is taken, not while a client's
    // thread waits for it to hand over the next call.
    job = nullptr;
    lock.lock();
    --pending_;
  }
  running_ = false;
}

}  // namespace vantrel
