// What only the POSIX build has of the sockets: listening (the application runs on Linux),
// Unix-domain sockets, and the private per-user directory that holds the default socket.
#pragma once

#include "socket.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zelkor_sim {

/// Binds and listens at `path`, replacing a stale socket left there by a process that
/// died. The path appears only once the socket accepts connections, and only its owner
/// may connect. Fails (with a message naming the path) when another process is already
/// listening there, when something that is not a socket is in the way, or when the path
/// is too long for a socket address.
std::expected<Socket, std::string> listen_at(const std::filesystem::path& path);

struct TcpListener {
  Socket socket;
  std::uint16_t port;  // the one bound, when 0 was asked for
};

/// Listens on 127.0.0.1 only, at `port` or, for 0, at one the system picks. Fails with the
/// system's reason (a port in use, say).
std::expected<TcpListener, std::string> listen_on_loopback(std::uint16_t port);

/// Waits for and accepts one connection; absent when the listener was shut down.
std::optional<Socket> accept_connection(const Socket& listener);

std::expected<Socket, ConnectFailure> connect_to(const std::filesystem::path& path);

/// Connects as connect_to does, but only to an application of the current user: the socket file
/// (a symbolic link's target, when the path is one) must belong to the user, and so must the
/// process listening on it, as the connection's peer credentials tell; Foreign otherwise.
std::expected<Socket, ConnectFailure> connect_to_own(const std::filesystem::path& path);

/// Removes the socket file of a listener; missing files are not an error.
void remove_socket_file(const std::filesystem::path& path);

/// $XDG_RUNTIME_DIR/zelkor-sim/sim.sock, else /tmp/zelkor-sim-{uid}/sim.sock.
std::filesystem::path default_socket_path();

/// Checks that `directory` is a directory of the current user that nobody else may enter.
std::expected<void, std::string> check_private_directory(const std::filesystem::path& directory);

/// Creates `directory` with mode 0700 if it is missing, then checks it as above.
std::expected<void, std::string> make_private_directory(const std::filesystem::path& directory);

/// 32 hexadecimal digits from the system's random source, for a TCP listener's secret;
/// absent when the source fails.
std::optional<std::string> random_secret();

}  // namespace zelkor_sim
