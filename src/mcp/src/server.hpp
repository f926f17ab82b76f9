// The MCP server on a pair of streams: newline-delimited JSON-RPC 2.0,
// initialisation, ping, tool listing and calling, cancellation and progress.
// Tool calls go to the engine's queue in the order they are read. Two
// threads take turns at the input: the one that reads a call while the
// engine is idle runs it, and once the call waits for the application the
// other reads on, so ping, tools/list and cancellations are answered while
// a call waits.
#pragma once

#include <cstddef>
#include <expected>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "engine_queue.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"
#include "tool_table.hpp"

namespace vantrel {

class SharedEngine;

/// The longest message line accepted; a longer one is refused and skipped
/// without being held in memory.
inline constexpr std::size_t max_message_bytes = 1 << 20;

/// The deepest nesting of arrays and objects a message may have, the message
/// itself counting as one level; a deeper one is refused before it is read.
/// Tool arguments need a handful of levels.
inline constexpr std::size_t max_nesting_depth = 64;

/// The most tool calls handed over and not yet ended, the one running and
/// those waiting for the engine, from every client; a call beyond them is
/// answered at once with the busy error, so a client that sends faster than
/// the application answers cannot grow the server without bound.
inline constexpr std::size_t max_pending_calls = 256;

/// Reads one line at a time from a stream, holding at most `max_bytes` of it.
class LineReader {
 public:
  LineReader(std::istream& in, std::size_t max_bytes) : in_(in), max_bytes_(max_bytes) {}

  struct Line {
    std::string text;       // without the line feed; empty when too long
    bool too_long = false;  // the line held more than max_bytes and was skipped
  };

  /// Reads the next line into `line`, whose text keeps its room from one line
  /// to the next; false at the end of the input (a last line without a line
  /// feed still counts) or when reading failed.
  bool next(Line& line);

  /// Whether the input ended by a read failure rather than its end.
  bool failed() const { return failed_; }

 private:
  std::istream& in_;
  std::size_t max_bytes_;
  bool failed_ = false;
};

/// What the server announces at initialisation.
struct ServerIdentity {
  std::string_view name;
  std::string_view version;
  std::string_view instructions;
};

/// The protocol revisions the server speaks; the last is its own offer.
inline constexpr std::string_view supported_revisions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

/// How the failure of a tool call that was found reaches the client: as a
/// JSON-RPC error, or as a tool result with isError true, whose one text item
/// holds the message, the remedy or reason, and the data object, for hosts
/// that show a model a failed result but drop an error's data.
enum class ToolErrors { JsonRpc, Result };

class VantrelMcpServer {
 public:
  VantrelMcpServer(ServerIdentity identity, ToolTable tools, std::shared_ptr<SharedEngine> engine, EngineQueue& queue,
                   ToolErrors tool_errors = ToolErrors::JsonRpc);

  /// Serves one MCP session: messages from `in` until it ends, answers on
  /// `out`, nothing else written there. At the end of the input every call
  /// already read runs to its end before this returns. Fails with the reason
  /// when the input ended or failed before the initialisation exchange was
  /// complete (initialize answered, then the client's initialized
  /// notification), or when the second thread could not be started; once the
  /// exchange was complete, the session ends normally.
  std::expected<void, std::string> serve(std::istream& in, std::ostream& out);

 private:
  struct Connection;

  /// The answer to initialize: the revision agreed on, the tools capability
  /// alone, the server's name and version, and its instructions.
  Json get_info(const Json& params) const;

  struct Turn;
  /// What one of the session's two threads does: read while it has the
  /// turn, run the engine's queue when it hands a call to an idle engine,
  /// and give the turn away when a job there waits.
  void take_turns(Connection& connection, Turn& turn);

  /// Handles one line; true when it handed a call to an idle engine, which
  /// the caller is then to run.
  bool handle_line(Connection& connection, const std::string& line);
  bool handle_request(Connection& connection, const Json& id, const std::string& method, Json params);
  bool call_tool(Connection& connection, const Json& id, Json params);

  ServerIdentity identity_;
  ToolTable tools_;
  /// The answer to a call of a tool that was found and failed.
  Json failure_message(const Json& id, const McpError& error) const;

  std::shared_ptr<SharedEngine> engine_;
  EngineQueue& queue_;
  ToolErrors tool_errors_;
};

}  // namespace vantrel
