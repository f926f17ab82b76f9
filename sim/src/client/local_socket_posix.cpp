// The user's own application on a Unix-domain socket.
#include "local_socket.hpp"

#include "socket_posix.hpp"
#include "status_codes.hpp"

#include <system_error>

namespace zelkor_sim {

std::expected<Socket, std::int32_t> connect_local(const std::optional<std::filesystem::path>& path) {
  if (!path) {
    const std::filesystem::path place = default_socket_path();
    std::error_code error;
    if (!std::filesystem::exists(place.parent_path(), error)) return std::unexpected(status::ApplicationNotStarted);
    // Only a directory that nobody else controls may hold the application we talk to.
    if (!check_private_directory(place.parent_path())) return std::unexpected(status::FailedToConnect);
    return connect_local(place);
  }
  // Wherever the socket is, it and the application behind it must be the user's own.
  auto connected = connect_to_own(*path);
  if (!connected) {
    return std::unexpected(connected.error() == ConnectFailure::NotListening ? status::ApplicationNotStarted
                                                                             : status::FailedToConnect);
  }
  return std::move(*connected);
}

}  // namespace zelkor_sim
