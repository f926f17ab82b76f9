// The client library's way to a Unix-domain socket, which only the POSIX build has: on
// Windows a path names nothing the library can reach.
#pragma once

#include "socket.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

namespace zelkor_sim {

/// Connects to the user's own application at `path`, or at the default socket when absent (whose
/// directory must then be the user's private one). On failure the status viOpenRM reports:
/// ApplicationNotStarted when nothing listens there (on Windows, always), FailedToConnect when
/// it cannot be reached or belongs to another user.
std::expected<Socket, std::int32_t> connect_local(const std::optional<std::filesystem::path>& path);

}  // namespace zelkor_sim
