// The state behind libVantrel64.so's seven exports: the one connection to a running
// simulated application and the command in flight on it.
#pragma once

#include "socket.hpp"
#include "wire.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkor_sim {

// Each operation returns what its export returns; a failure leaves its status for
// err_code. Not thread-safe: the exports serialise calls.
class ClientConnection {
 public:
  std::int32_t select_app_type(std::int32_t type);
  std::int32_t open();
  std::int32_t close();
  std::int32_t write(const char* command);
  std::int32_t read(char* buffer, std::int32_t size);
  std::int32_t err_code() const { return error_; }
  std::int32_t command_result();

 private:
  enum class State { Idle, Running, Finished, ReplyWaiting, Failed };

  std::int32_t fail(std::int32_t status);
  /// Takes in whatever the application has sent, without waiting; false once the
  /// connection is gone (it is then closed).
  bool take_in();
  /// Waits until more of the application's bytes arrive and takes them in; false once the
  /// connection is gone.
  bool wait_for_more();

  std::optional<std::uint32_t> app_type_;
  Socket socket_;
  FrameReader reader_;
  State state_ = State::Idle;
  std::int32_t command_status_ = 0;
  std::string reply_;
  std::int32_t error_ = 0;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

}  // namespace zelkor_sim
