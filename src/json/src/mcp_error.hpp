// The JSON-RPC error a tool answers with, and the mapping of core errors onto
// it: code, message and a data object saying what kind of failure it was and
// whether the identical call may simply be sent again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "error.hpp"
#include "json_value.hpp"
#include "remedy.hpp"

namespace vantrel {

struct McpError {
  std::int32_t code;
  std::string message;
  std::optional<Json> data;  // present for every core error; the protocol's own errors have none
  /// Sent without its data as a JSON-RPC error, which clients have always
  /// had bare (arguments that do not fit the tool); a failure answered as a
  /// tool result shows it.
  bool bare_as_error = false;

  friend bool operator==(const McpError&, const McpError&) = default;
};

/// JSON-RPC 2.0 error codes.
namespace rpc_code {
inline constexpr std::int32_t parse_error = -32700;
inline constexpr std::int32_t invalid_request = -32600;
inline constexpr std::int32_t method_not_found = -32601;
inline constexpr std::int32_t invalid_params = -32602;
inline constexpr std::int32_t internal_error = -32603;
// MCP's own, of its stateless revisions.
inline constexpr std::int32_t header_mismatch = -32020;
inline constexpr std::int32_t unsupported_protocol_version = -32022;
}  // namespace rpc_code

/// The error object of a core error. `unsafe_to_repeat` marks a tool whose
/// command would take effect twice if sent again; it only changes a Timeout
/// and a Command failure of a dropped connection (ConnectionNotValid,
/// ConnectionLost), retryable only for a tool safe to repeat. The data holds
/// the error's remedy (remedy_for, of `path`, the path the call sent):
/// "path", "remedy" and "did_you_mean", each where it has one.
McpError to_mcp_error(Error error, bool unsafe_to_repeat, const std::optional<SentPath>& path = std::nullopt);

}  // namespace vantrel
