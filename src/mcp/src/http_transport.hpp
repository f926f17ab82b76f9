// MCP over Streamable HTTP, for a client on another machine or several at
// once: one endpoint, /mcp, taking POST only, every request answered on its
// own (no session is kept, so a restarted server loses nothing). A request
// is answered with one JSON object, or with an event stream when it asked
// for progress; a notification with 202. Closing a response's stream cancels
// its call. Every client's calls share the one engine, in the order they came.
// Declares no HTTP library: the server is in http_server.cpp alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "http_rules.hpp"
#include "server.hpp"

namespace vantrel {

/// The most bytes of a request's headers; more is answered 431.
inline constexpr std::size_t max_header_bytes = 16 * 1024;

/// The most connections at once; one more is answered 503 and closed.
inline constexpr std::size_t max_connections = 64;

/// How --http serves.
struct HttpSettings {
  ListenAddress listen;
  /// When set, every request must carry `Authorization: Bearer {token}`.
  std::optional<std::string> token;
  /// Origins besides the loopback ones that browsers may send requests from.
  std::vector<std::string> allowed_origins;
  /// A connection that sends no whole request for this long is closed.
  std::chrono::milliseconds idle_timeout{30'000};
};

/// Serves MCP over HTTP as `settings` say, writing "listening on {url}" and a
/// line feed to `log` once it listens, until the process ends. Fails with the
/// reason when it cannot listen there.
std::expected<void, std::string> serve_http(VantrelMcpServer& server, const HttpSettings& settings, std::ostream& log);

}  // namespace vantrel
