// Windows has no Unix-domain socket for the library to reach: only a TCP address does.
#include "local_socket.hpp"

#include "status_codes.hpp"

namespace zelkor_sim {

std::expected<Socket, std::int32_t> connect_local(const std::optional<std::filesystem::path>&) {
  return std::unexpected(status::ApplicationNotStarted);
}

}  // namespace zelkor_sim
