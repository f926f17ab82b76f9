// Clock: the time source through which all waiting in the core goes, so that
// tests can run timing rules on virtual time.
#pragma once

#include <chrono>
#include <concepts>

namespace vantrel {

template <typename C>
concept Clock = requires(C& c, std::chrono::nanoseconds d) {
  { c.elapsed() } -> std::same_as<std::chrono::nanoseconds>;  // monotonic time since creation
  c.sleep(d);                                                 // block the calling thread
  c.spin();                                                   // yield the time slice, return at once
};

/// The real clock: monotonic time since construction, real sleeps.
class SystemClock {
 public:
  SystemClock();
  std::chrono::nanoseconds elapsed() const;
  void sleep(std::chrono::nanoseconds d) const;
  void spin() const;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace vantrel
