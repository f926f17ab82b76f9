// Turns SIGINT and SIGTERM into a handle that the server can wait on beside its socket.
#pragma once

#include <expected>
#include <string>

namespace zelkor_sim {

// One per process. Also makes writes to a vanished peer fail instead of killing us.
class StopSignal {
 public:
  static std::expected<StopSignal, std::string> install();
  StopSignal(StopSignal&& other) noexcept : read_handle_(other.read_handle_) { other.read_handle_ = -1; }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  StopSignal& operator=(StopSignal&&) = delete;
  ~StopSignal();

  /// Becomes readable once a stop was asked for.
  int handle() const { return read_handle_; }

 private:
  explicit StopSignal(int read_handle) : read_handle_(read_handle) {}
  int read_handle_ = -1;
};

}  // namespace zelkor_sim
