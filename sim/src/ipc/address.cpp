// Reading and writing the application's address.
#include "address.hpp"

#include <charconv>

namespace zelkor_sim {

// Turns the text of an address into a Unix-domain path or a TCP address and back, and compares
// secrets. Text without the "tcp:" prefix becomes a path unchecked, the empty text included. After
// the prefix, the first two colons part host, port and secret, so the secret may itself hold
// colons.
std::expected<Address, std::string> parse_address(std::string_view text) {
  constexpr std::string_view scheme = "tcp:";
  if (!text.starts_with(scheme)) return std::filesystem::path(std::string(text));
  const std::string_view rest = text.substr(scheme.size());
  const std::size_t host_end = rest.find(':');
  const std::size_t port_end = host_end == std::string_view::npos ? host_end : rest.find(':', host_end + 1);
  const auto refuse = [&] {
    return std::unexpected("not an address of the form tcp:HOST:PORT:SECRET: " + std::string(text));
  };
  // A missing first colon leaves port_end at npos too, so one test covers both; the last condition
  // refuses an empty secret.
  if (host_end == 0 || port_end == std::string_view::npos || port_end + 1 == rest.size()) return refuse();
  const std::string_view port_text = rest.substr(host_end + 1, port_end - host_end - 1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0) return refuse();
  return TcpAddress{std::string(rest.substr(0, host_end)), port, std::string(rest.substr(port_end + 1))};
}

std::string address_text(const TcpAddress& address) {
  return "tcp:" + address.host + ":" + std::to_string(address.port) + ":" + address.secret;
}

bool same_secret(std::string_view sent, std::string_view secret) {
  if (sent.size() != secret.size()) return false;
  unsigned char difference = 0;
  // Differing bits gather with no early exit: '1' against '0' leaves 1, which later equal
  // characters cannot clear.
  for (std::size_t i = 0; i < secret.size(); ++i) difference |= static_cast<unsigned char>(sent[i] ^ secret[i]);
  return difference == 0;
}

}  // namespace zelkor_sim
