// Clock: the real monotonic clock.
#include "clock.hpp"

#include <algorithm>
#include <thread>

namespace vantrel {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

std::chrono::nanoseconds SystemClock::elapsed() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
}

void SystemClock::sleep(std::chrono::nanoseconds d) const { std::this_thread::sleep_for(d); }

bool SystemClock::sleep(std::chrono::nanoseconds d, std::stop_token stop) const {
  // In slices, looking for the stop between them, rather than woken by a
  // stop callback: where atomic waits have no futex (MinGW's libstdc++), the
  // callback's handshake with a waiter on another thread can lose its wake-up
  // and leave the sleeper blocked for good.
  constexpr std::chrono::milliseconds slice{10};
  const auto until = std::chrono::steady_clock::now() + d;
  for (;;) {
    if (stop.stop_requested()) return true;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, slice));
  }
}

void SystemClock::spin() const { std::this_thread::yield(); }

}  // namespace vantrel
