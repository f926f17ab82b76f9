// The server's clock and its notice of a job's first wait.
#include "server_clock.hpp"

#include <utility>

namespace vantrel {
namespace {

// A yield this long after the notice was armed means the application is
// not answering at once: a query's reply comes within a few tens of
// microseconds, each poll for it a yield. On a machine busy with other work a
// yield can give the processor away for milliseconds, which is then waiting.
constexpr std::chrono::microseconds answered_at_once{200};

}  // namespace

void WaitNotice::arm(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  action_ = std::move(action);
  armed_by_ = std::this_thread::get_id();
  armed_at_ = std::chrono::steady_clock::now();
}

void WaitNotice::disarm() {
  std::lock_guard lock(mutex_);
  if (armed_by_ == std::this_thread::get_id()) action_ = nullptr;
}

void WaitNotice::waiting() {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    if (!action_ || armed_by_ != std::this_thread::get_id()) return;
    action = std::exchange(action_, nullptr);
  }
  action();
}

void WaitNotice::yielding() {
  {
    std::lock_guard lock(mutex_);
    if (!action_ || armed_by_ != std::this_thread::get_id() ||
        std::chrono::steady_clock::now() - armed_at_ < answered_at_once) {
      return;
    }
  }
  waiting();
}

ServerClock::ServerClock(std::shared_ptr<WaitNotice> notice) : notice_(std::move(notice)) {}

std::chrono::nanoseconds ServerClock::elapsed() const { return clock_.elapsed(); }

void ServerClock::sleep(std::chrono::nanoseconds d) const {
  notice_->waiting();
  clock_.sleep(d);
}

bool ServerClock::sleep(std::chrono::nanoseconds d, std::stop_token stop) const {
  notice_->waiting();
  return clock_.sleep(d, std::move(stop));
}

void ServerClock::spin() const {
  notice_->yielding();
  clock_.spin();
}

}  // namespace vantrel
