// Where a client finds the application: the text of ZELKOR_SIM_SOCKET, either a Unix-domain
// socket's path or a TCP address with the secret that opens it (tcp:HOST:PORT:SECRET), which
// Windows programs use, wine having no Unix-domain sockets.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace zelkor_sim {

struct TcpAddress {
  std::string host;  // an IPv4 address, such as 127.0.0.1
  std::uint16_t port = 0;
  std::string secret;
  friend bool operator==(const TcpAddress&, const TcpAddress&) = default;
};

using Address = std::variant<std::filesystem::path, TcpAddress>;

/// The address `text` names: a TCP address when it starts with "tcp:", else a path. Fails,
/// saying why, for a "tcp:" text that is not HOST:PORT:SECRET with a port from 1 to 65535 and a
/// secret of at least one character.
std::expected<Address, std::string> parse_address(std::string_view text);

/// The text parse_address reads back as `address`.
std::string address_text(const TcpAddress& address);

/// Whether the secret a client sent is the application's, in a time that depends on their
/// lengths only, so that timing a refusal tells nothing of how much was right.
bool same_secret(std::string_view sent, std::string_view secret);

}  // namespace zelkor_sim
