// Who may talk to the HTTP endpoint, decided from the request's headers
// alone: where the server listens, the Host and Origin a request names, and
// its bearer token. Free of any HTTP library, so each rule is tested as a
// table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

/// Where --http listens: an IP address (or "localhost") and a port, 0 for
/// any free one.
struct ListenAddress {
  std::string host = "127.0.0.1";  // an IPv6 address without its brackets
  std::uint16_t port = 0;
};

/// Reads "[ADDRESS:]PORT": "8080", "127.0.0.1:8080", "0.0.0.0:8080",
/// "[::1]:8080" or "localhost:8080" (which is 127.0.0.1). Fails with the
/// reason for anything else; the address is checked for its form only.
std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text);

/// Whether `host` (as ListenAddress holds it) is a loopback address.
bool is_loopback(std::string_view host);

/// Whether `host` stands for every address of the machine (0.0.0.0, ::).
bool is_any_address(std::string_view host);

/// Why the server must not listen at `listen`, or nothing: an address that is
/// not loopback needs a token, since anyone who reaches it could otherwise
/// drive the instrument.
std::optional<std::string> refused_without_token(const ListenAddress& listen, bool has_token);

/// The URL of the endpoint, as the server prints it once it listens.
std::string endpoint_url(std::string_view host, std::uint16_t port);

/// Whether a request's Origin may reach the server: a loopback origin
/// (http or https, localhost, 127.0.0.1 or [::1], any port) or one of
/// `allowed`, compared without regard to case. A request without Origin
/// (any client that is not a browser) is not asked about.
bool origin_allowed(std::string_view origin, std::span<const std::string> allowed);

/// Whether a request's Host header names the address the server is bound to
/// (any port: a tunnel or a proxy in front forwards from a port of its own),
/// or a loopback name when it is bound to loopback. Against DNS rebinding: a
/// browser sends the attacker's name as the Host. Bound to every address,
/// any Host is taken, the token being what keeps others out.
bool host_allowed(std::string_view host_header, std::string_view bound_host);

/// Whether an Authorization header carries `Bearer {token}`, the token
/// compared in constant time.
bool bearer_accepted(std::optional<std::string_view> authorization, std::string_view token);

/// Whether two secrets are equal, in a time that depends on their lengths
/// only, never on where they first differ.
bool same_secret(std::string_view a, std::string_view b);

/// The headers a stateless revision's request mirrors from its body, as sent.
struct MirroredHeaders {
  std::optional<std::string_view> protocol_version;  // MCP-Protocol-Version
  std::optional<std::string_view> method;            // Mcp-Method
  std::optional<std::string_view> name;              // Mcp-Name, maybe =?base64?...?=
};

/// Why a stateless revision's request has headers that disagree with its
/// body (the revision its `_meta` names, its method, and for tools/call the
/// tool's name), or nothing when they agree: a header missing, or its value
/// another (Mcp-Name compared once decoded). A proxy that routes by the
/// headers must not be told one thing while the server does another.
std::optional<std::string> header_mismatch(const MirroredHeaders& headers, std::string_view revision,
                                           std::string_view method, std::optional<std::string_view> name);

/// A header value as the client meant it: "=?base64?{data}?=" decoded, any
/// other value as it is; nothing when the Base64 is not valid.
std::optional<std::string> decoded_header_value(std::string_view value);

/// A token as given (a file's first line, or VANTREL_MCP_TOKEN): the token,
/// or why it cannot be one. It must be one or more visible ASCII characters,
/// as it is sent in a header; a carriage return at its end is dropped.
std::expected<std::string, std::string> checked_token(std::string text, std::string_view source);

}  // namespace vantrel
