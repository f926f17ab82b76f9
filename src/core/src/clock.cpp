// Clock: the real monotonic clock.
#include "clock.hpp"

#include <thread>

namespace vantrel {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

std::chrono::nanoseconds SystemClock::elapsed() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
}

void SystemClock::sleep(std::chrono::nanoseconds d) const { std::this_thread::sleep_for(d); }

void SystemClock::spin() const { std::this_thread::yield(); }

}  // namespace vantrel
