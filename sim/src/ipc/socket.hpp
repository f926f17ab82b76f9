// The one place where zelkor-sim and libVantrel64 touch the operating system's sockets:
// connected stream sockets (Unix-domain or TCP), on POSIX and on Windows alike. What only
// POSIX has (listening, Unix-domain paths, user identity) is in socket_posix.hpp.
#pragma once

#include "address.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace zelkor_sim {

// An owned socket; closed when destroyed.
class Socket {
 public:
  // A file descriptor on POSIX, a SOCKET on Windows.
  using Handle = std::intptr_t;

  Socket() = default;
  explicit Socket(Handle handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = -1;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  bool valid() const { return handle_ != -1; }
  Handle handle() const { return handle_; }
  void close();

 private:
  Handle handle_ = -1;
};

enum class ConnectFailure {
  NotListening,  // nothing there, or nobody accepting
  Refused,       // something there that we may not or cannot reach
  Foreign,       // a socket of another user, or one that another user's process listens on
};

/// Connects to `address` over TCP, with Nagle's delay off: every frame is a whole message.
/// NotListening when the connection is refused, Refused for anything else that fails.
std::expected<Socket, ConnectFailure> connect_tcp(const TcpAddress& address);

/// Sends all of `bytes`, blocking as needed; false once the peer has gone.
bool send_all(const Socket& socket, std::string_view bytes);

enum class ReceiveStatus { Data, WouldBlock, Closed };
struct Received {
  ReceiveStatus status;
  std::size_t size;
};

/// Receives what has arrived into `buffer`. With `wait` it blocks until something
/// arrives; without, it answers WouldBlock at once. A peer that has gone, or a socket
/// that was shut down, gives Closed.
Received receive(const Socket& socket, std::span<char> buffer, bool wait);

/// Waits until one of the handles can be read (or has closed); its index, or absent
/// after `timeout`. A negative timeout waits without limit. On Windows the handles must be
/// sockets.
std::optional<std::size_t> wait_readable(std::span<const Socket::Handle> handles, std::chrono::milliseconds timeout);

/// Ends both directions, waking any thread blocked on the socket.
void shut_down(const Socket& socket);

}  // namespace zelkor_sim
