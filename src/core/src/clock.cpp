// Clock: the real monotonic clock.
#include "clock.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantrel {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

std::chrono::nanoseconds SystemClock::elapsed() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
}

void SystemClock::sleep(std::chrono::nanoseconds d) const { std::this_thread::sleep_for(d); }

bool SystemClock::sleep(std::chrono::nanoseconds d, std::stop_token stop) const {
  // Woken by the stop itself, so a stop ends the sleep at once rather than at its end.
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  return woken.wait_for(lock, stop, d, [&] { return stop.stop_requested(); });
}

void SystemClock::spin() const { std::this_thread::yield(); }

}  // namespace vantrel
