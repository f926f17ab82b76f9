// The MCP server's JSON-RPC 2.0 dispatch, which every transport feeds:
// reading a message, initialisation, ping, tool listing and calling,
// cancellation and progress. Tool calls go to the engine's queue in the
// order they are dispatched; a transport reads its clients' messages and
// gives their answers back through its Client.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_queue.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"
#include "server_log.hpp"
#include "tool_table.hpp"

namespace vantrel {

class SharedEngine;
class ToolCall;

/// The longest message accepted; a longer one is refused and skipped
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

/// What the server announces at initialisation.
struct ServerIdentity {
  std::string_view name;
  std::string_view version;
  std::string_view instructions;
};

/// The protocol revisions of the initialize era the server speaks; the last
/// is its own offer at initialisation.
inline constexpr std::string_view supported_revisions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

/// The one revision of the initialize era that has JSON-RPC batches: a
/// client that speaks it may send an array of messages, answered by one
/// array.
inline constexpr std::string_view batch_revision = "2025-03-26";

/// The stateless revisions the server speaks, which a request names in its
/// `_meta` under modern_revision_key and which need no initialisation.
inline constexpr std::string_view modern_revisions[] = {"2026-07-28"};
inline constexpr std::string_view modern_revision_key = "io.modelcontextprotocol/protocolVersion";

/// How the failure of a tool call that was found reaches the client: as a
/// JSON-RPC error, or as a tool result with isError true, whose one text item
/// holds the message, the remedy or reason, and the data object, for hosts
/// that show a model a failed result but drop an error's data.
enum class ToolErrors { JsonRpc, Result };

/// What a response is, for a transport that tells more than the message
/// itself does (HTTP's status).
enum class Response {
  Answer,               // the request's result, or its error
  Malformed,            // the message could not be read as JSON-RPC 2.0
  UnknownMethod,        // a stateless revision's request for a method it has not
  UnsupportedRevision,  // a request naming a stateless revision the server does not speak
};

/// One client as its transport serves it: where its messages go, its tool
/// calls in flight, and how far it has set up its session.
class Client {
 public:
  /// A stateless client's every request is served on its own, as if its
  /// session were set up (each HTTP request); otherwise the session is the
  /// client's whole connection (stdio). `peer` names where it connects from
  /// in the log and the trace: an HTTP client's address and port; empty on
  /// stdio.
  explicit Client(bool stateless, std::string peer = {})
      : initialised(stateless),
        set_up(stateless),
        stateless_(stateless),
        peer_(std::move(peer)),
        calls_(std::make_shared<Calls>()) {}
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  virtual ~Client() = default;

  /// A notification about a request in flight, as compact JSON. Called from
  /// any thread, one message at a time.
  virtual void notify(std::string message) = 0;
  /// The response to a request, or the error for a message that could not be
  /// read, as compact JSON (best with room for one more byte). Called from
  /// any thread, one message at a time.
  virtual void respond(std::string message, Response kind) = 0;
  /// A request, or a batch, has ended with nothing to answer: it was
  /// cancelled, or the batch held notifications only. Called from any thread.
  virtual void unanswered() {}

  bool stateless() const { return stateless_; }
  const std::string& peer() const { return peer_; }

  /// Notes a call of `tool` handed to the engine's queue, under its request
  /// id, with the source of its stop.
  void begin_call(const std::string& key, const std::stop_source& cancelled, std::string_view tool);
  /// Forgets the call's request id; false when the call was cancelled.
  bool forget_call(const std::string& key, const std::stop_source& cancelled);
  /// Stops the call in flight under that request id, if there is one: its
  /// tool.
  std::optional<std::string_view> cancel(const std::string& key);
  /// A call that cancel_all stopped: its request id (JSON text) and tool.
  struct Stopped {
    std::string key;
    std::string_view tool;
  };
  /// Stops every call in flight: those it stopped.
  std::vector<Stopped> cancel_all();

  // Touched by the thread reading the client's messages only. `initialised`
  // once initialize is answered; `set_up` once the client's initialized
  // notification follows, which completes the exchange, or once a request
  // of a stateless revision was served, which needs none.
  bool initialised;
  bool set_up;
  /// The revision of the initialize era the client speaks: the one
  /// initialize agreed on (stdio), or the one an HTTP request names; empty
  /// before either.
  std::string legacy_revision;

 protected:
  /// A client that answers for `parent`, as a batch's does: it starts as far
  /// set up as the parent, and shares its calls in flight, so that a
  /// cancellation the parent reads stops them too.
  explicit Client(const std::shared_ptr<Client>& parent)
      : initialised(parent->initialised),
        set_up(parent->set_up),
        legacy_revision(parent->legacy_revision),
        stateless_(parent->stateless_),
        peer_(parent->peer_),
        calls_(parent->calls_) {}

 private:
  struct Call {
    std::stop_source stop;
    std::string_view tool;
  };
  struct Calls {
    std::mutex mutex;
    std::map<std::string, Call> by_key;
  };

  bool stateless_;
  std::string peer_;
  std::shared_ptr<Calls> calls_;
};

/// A message read as JSON-RPC 2.0: a request (with an id) or a notification.
struct Message {
  std::optional<Json> id;  // a string or an integer; absent for a notification
  std::string method;
  Json params;  // an object, empty when the message had none
  /// The stateless revision its `_meta` names, spoken by the server or not;
  /// absent for a message of the initialize era.
  std::optional<std::string> revision;
};

/// A message that could not be read: the error response it gets, and why,
/// in words of ours that hold nothing of the message (for the log).
struct Refusal {
  std::string response;
  std::string reason;
};

/// What reading one message's text gave: the message, or its refusal;
/// neither for blank text or a response from the client, which need nothing.
/// A JSON array is a batch, each of its items read as a message of its own.
struct Read {
  std::optional<Message> message;
  std::optional<Refusal> refusal;
  std::optional<std::vector<Read>> batch;
};
Read read_message(std::string_view text);

/// The refusal of a message longer than max_message_bytes.
Refusal too_large_refusal();

class VantrelMcpServer {
 public:
  /// Writes what happens to calls in `log`, when given, which the transports
  /// write to as well and which must outlive the server.
  VantrelMcpServer(ServerIdentity identity, ToolTable tools, std::shared_ptr<SharedEngine> engine, EngineQueue& queue,
                   ToolErrors tool_errors = ToolErrors::JsonRpc, ServerLog* log = nullptr);

  /// Serves one message from `client`, answering through it; a tool call
  /// keeps the client until it has ended. True when it handed a tool call to
  /// an idle engine: the caller is then to run the engine's queue
  /// (EngineQueue::run_queued).
  bool dispatch(const std::shared_ptr<Client>& client, Message message);

  /// Serves a batch as dispatch serves each of its messages, answering
  /// through `client` once, with one array of every response (in the order
  /// they came), or unanswered() when there is none. Only a client that
  /// speaks batch_revision may send one; any other, like one whose batch is
  /// empty, gets the invalid request error. Returns as dispatch does.
  bool dispatch_batch(const std::shared_ptr<Client>& client, std::vector<Read> batch);

  /// The error response for a failure inside the server while it served a
  /// message: "internal error: {what}".
  static std::string internal_error(std::string_view what);

  EngineQueue& queue() { return queue_; }
  ServerLog* log() const { return log_; }

 private:
  /// The answer to initialize: the revision agreed on, the tools capability
  /// alone, the server's name and version, and its instructions.
  Json get_info(const Json& params) const;

  /// A request of a stateless revision, served by that revision's rules.
  bool dispatch_stateless(const std::shared_ptr<Client>& client, Message message);
  /// The answer to server/discover.
  Json discovery() const;

  bool call_tool(const std::shared_ptr<Client>& client, const Json& id, Json params, bool stateless);
  /// The answer to a call of `tool` that succeeded with `record`, as one
  /// line: with the content items the call attached, and a note on each
  /// property of its arguments that the tool ignored, as a text item after
  /// the record's and in `_meta` under vantrel/ignored_arguments.
  std::string success_line(const Json& id, std::string_view tool, const Json& record, ToolCall& call,
                           bool stateless) const;
  /// The answer to a call of a tool that was found and failed.
  Json failure_message(const Json& id, const McpError& error, bool stateless) const;

  ServerIdentity identity_;
  ToolTable tools_;
  /// What a stateless revision adds to every result: its type, and the
  /// server's name and version in its `_meta`; as compact JSON too.
  Json stateless_members_;
  std::string stateless_members_text_;
  /// tools/list as a stateless revision answers it: quiet schemas.
  Json stateless_tool_list_;
  std::shared_ptr<SharedEngine> engine_;
  EngineQueue& queue_;
  ToolErrors tool_errors_;
  ServerLog* log_;
};

}  // namespace vantrel
