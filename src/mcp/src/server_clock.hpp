// The server's clock: the real one, which also tells the thread running the
// engine's queue when a job starts to wait for the application. Until then
// that thread keeps reading its client's messages itself, so a call that the
// application answers at once costs no hand-over to another thread; once a
// job waits, the reading goes to the other thread, and the client's pings
// and cancellations are read while the job waits.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "clock.hpp"

namespace vantrel {

/// What to do when a job first waits, armed by the thread about to run the
/// engine's queue, for the jobs that thread runs: the next thread to run the
/// queue may arm it before this one has disarmed it.
class WaitNotice {
 public:
  /// `action` runs at the first wait from now of a job on this thread, once.
  void arm(std::function<void()> action);
  /// Drops this thread's armed action if it did not run; another thread's stays.
  void disarm();
  /// A job sleeps: runs the action armed by this thread, if any, and disarms.
  void waiting();
  /// A job yields while it polls: a wait once the notice has been armed
  /// longer than the application takes to answer a query.
  void yielding();

 private:
  std::mutex mutex_;
  std::function<void()> action_;
  std::thread::id armed_by_;
  std::chrono::steady_clock::time_point armed_at_;
};

/// SystemClock, with a WaitNotice told of every sleep and yield.
class ServerClock {
 public:
  explicit ServerClock(std::shared_ptr<WaitNotice> notice);
  std::chrono::nanoseconds elapsed() const;
  void sleep(std::chrono::nanoseconds d) const;
  bool sleep(std::chrono::nanoseconds d, std::stop_token stop) const;
  void spin() const;

 private:
  SystemClock clock_;
  std::shared_ptr<WaitNotice> notice_;
};

static_assert(Clock<ServerClock>);

}  // namespace vantrel
