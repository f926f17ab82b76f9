// Connected TCP sockets with winsock, for the Windows build of the client library: wine
// offers no Unix-domain sockets, so a Windows program reaches the application over TCP.
#include "socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace zelkor_sim {
namespace {

// Implements the connected half of the socket interface on winsock: connecting over TCP, sending,
// receiving, waiting and shutting down. connect_tcp starts winsock before it makes its socket, and
// the other functions rely on that having happened. Waiting and the non-blocking form of receive
// share one select helper, which leaves in the set just the sockets that are ready.
SOCKET native(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

// Winsock counts its users; this one is never let go, as the library lives until the process ends.
bool winsock_started() {
  // The static is initialised once even if several threads arrive together. A failure is
  // remembered as well, so each later connect_tcp answers Refused.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Whether the socket has something to read (or has closed) within `timeout`; a negative one
// waits without limit.
int select_readable(std::span<const Socket::Handle> handles, std::chrono::milliseconds timeout, fd_set& ready) {
  FD_ZERO(&ready);
  for (const Socket::Handle handle : handles) FD_SET(static_cast<SOCKET>(handle), &ready);
  // The timeout is split into seconds and microseconds: 1500 ms gives 1 and 500000.
  timeval limit{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000 * 1000)};
  // Winsock ignores the first argument, and a null limit waits without end.
  return ::select(0, &ready, nullptr, nullptr, timeout.count() < 0 ? nullptr : &limit);
}

}  // namespace

void Socket::close() {
  if (valid()) ::closesocket(native(*this));
  handle_ = -1;
}

std::expected<Socket, ConnectFailure> connect_tcp(const TcpAddress& address) {
  if (!winsock_started()) return std::unexpected(ConnectFailure::Refused);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(address.port);
  if (::inet_pton(AF_INET, address.host.c_str(), &peer.sin_addr) != 1) return std::unexpected(ConnectFailure::Refused);
  // INVALID_SOCKET has all bits set, which becomes -1 as a Handle, so valid() recognises a failed
  // call.
  Socket socket(static_cast<Socket::Handle>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
  if (!socket.valid()) return std::unexpected(ConnectFailure::Refused);
  if (::connect(native(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // The error is read before the return destroys the socket, since closing it could replace the
    // last error.
    return std::unexpected(WSAGetLastError() == WSAECONNREFUSED ? ConnectFailure::NotListening
                                                                : ConnectFailure::Refused);
  }
  const BOOL on = TRUE;
  ::setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return socket;
}

bool send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // Winsock takes the length as an int, so a longer text goes out in pieces of at most 2^30
    // bytes.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int sent = ::send(native(socket), bytes.data(), chunk, 0);
    if (sent == SOCKET_ERROR) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

Received receive(const Socket& socket, std::span<char> buffer, bool wait) {
  if (!wait) {
    fd_set ready;
    const Socket::Handle handle = socket.handle();
    // The recv below may block, so a select with no waiting time first asks whether it would. A
    // closed connection counts as readable and goes on to recv, which reports the end.
    const int found = select_readable(std::span(&handle, 1), std::chrono::milliseconds(0), ready);
    if (found == 0) return {ReceiveStatus::WouldBlock, 0};
    if (found == SOCKET_ERROR) return {ReceiveStatus::Closed, 0};
  }
  const int chunk = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
  const int got = ::recv(native(socket), buffer.data(), chunk, 0);
  if (got > 0) return {ReceiveStatus::Data, static_cast<std::size_t>(got)};
  return {ReceiveStatus::Closed, 0};
}

std::optional<std::size_t> wait_readable(std::span<const Socket::Handle> handles, std::chrono::milliseconds timeout) {
  fd_set ready;
  if (select_readable(handles, timeout, ready) <= 0) return std::nullopt;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // The lowest ready index wins, as the handles are tried in the caller's order.
    if (FD_ISSET(static_cast<SOCKET>(handles[i]), &ready)) return i;
  }
  return std::nullopt;
}

void shut_down(const Socket& socket) {
  if (socket.valid()) ::shutdown(native(socket), SD_BOTH);
}

}  // namespace zelkor_sim
