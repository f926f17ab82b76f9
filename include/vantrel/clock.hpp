// Clock: the time source through which all waiting in the core goes, so that
// tests can run timing rules on virtual time.
#pragma once

#include <chrono>
#include <concepts>
#include <stop_token>

namespace vantrel {

template <typename C>
concept Clock = requires(C& c, std::chrono::nanoseconds d, std::stop_token stop) {
  { c.elapsed() } -> std::same_as<std::chrono::nanoseconds>;  // monotonic time since creation
  c.sleep(d);                                                 // block the calling thread
  // Block until `d` has passed or a stop is requested, whichever comes
  // first; true when the stop was requested (before or during the sleep).
  { c.sleep(d, stop) } -> std::same_as<bool>;
  c.spin();  // yield the time slice, return at once
};

/// The real clock: monotonic time since construction, real sleeps.
class SystemClock {
 public:
  SystemClock();
  std::chrono::nanoseconds elapsed() const;
  void sleep(std::chrono::nanoseconds d) const;
  bool sleep(std::chrono::nanoseconds d, std::stop_token stop) const;
  void spin() const;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace vantrel
