// The MCP server: framing, JSON-RPC validation, method dispatch and the
// bookkeeping of tool calls in flight.
#include "server.hpp"

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "job_fault.hpp"
#include "json_nesting.hpp"
#include "json_reader.hpp"
#include "mcp_error.hpp"
#include "tool_call.hpp"

namespace vantrel {
namespace {

Json error_object(const McpError& error) {
  Json out = {{"code", error.code}, {"message", error.message}};
  if (error.data) out["data"] = *error.data;
  return out;
}

Json result_message(const Json& id, Json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json error_message(const Json& id, const McpError& error) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", error_object(error)}};
}

McpError rpc_error(std::int32_t code, std::string message) { return {code, std::move(message), std::nullopt}; }

/// The answer to a call beyond max_pending_calls: the application's busy
/// error, so that a client waits and retries it as it would that one.
McpError too_many_calls() {
  McpError busy = to_mcp_error(Error::Busy{Status::Name::SwBusy}, false);
  busy.message = "the server has too many calls waiting (" + std::to_string(max_pending_calls) + "); retry the command";
  return busy;
}

/// MCP request ids are strings or integers; null is not allowed.
bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

/// The answer to a tool call that succeeded, as one compact line: the record
/// as text, followed by the items the handler attached, then the record as
/// structured content. The record is written out once and its text used
/// twice, rather than built into a message and written out again.
std::string result_line(const Json& id, const Json& structured, const std::vector<Json>& attached) {
  constexpr std::string_view head = R"({"jsonrpc":"2.0","id":)";
  constexpr std::string_view content = R"(,"result":{"content":[{"type":"text","text":)";
  constexpr std::string_view structured_content = R"(],"structuredContent":)";
  constexpr std::string_view tail = R"(,"isError":false}})";
  const std::string id_text = compact(id);
  const std::string text = compact(structured);
  const std::string quoted = compact(Json(text));
  std::vector<std::string> items;
  items.reserve(attached.size());
  for (const Json& item : attached) items.push_back(compact(item));
  // Made in one piece, with room for the line feed it is sent with: an image
  // item can be megabytes, which growing the line would copy again and again.
  std::size_t size = head.size() + id_text.size() + content.size() + quoted.size() + 1 + structured_content.size() +
                     text.size() + tail.size() + 1;
  for (const std::string& item : items) size += 1 + item.size();
  std::string line;
  line.reserve(size);
  line += head;
  line += id_text;
  line += content;
  line += quoted;
  line += '}';
  for (const std::string& item : items) (line += ',') += item;
  line += structured_content;
  line += text;
  line += tail;
  return line;
}

/// A failure as a tool result: the message, then the remedy or the reason
/// when the data has one that the message does not already say, then the
/// data object, each on a line of its own.
Json error_result(const McpError& error) {
  std::string text = error.message;
  if (error.data) {
    for (const char* member : {"remedy", "reason"}) {
      const auto found = error.data->find(member);
      if (found == error.data->end() || !found->is_string()) continue;
      // Some messages already are their reason.
      if (found->get_ref<const std::string&>() != error.message) {
        text += '\n';
        text += found->get_ref<const std::string&>();
      }
      break;
    }
    text += '\n';
    text += compact(*error.data);
  }
  return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", true}};
}

std::string_view agreed_revision(const Json& params) {
  const auto requested = params.find("protocolVersion");
  if (requested != params.end() && requested->is_string()) {
    for (auto revision : supported_revisions) {
      if (requested->get_ref<const std::string&>() == revision) return revision;
    }
  }
  return std::end(supported_revisions)[-1];
}

/// The nlohmann parser's reason without its "[json.exception...] " prefix.
std::string parse_reason(const Json::exception& e) {
  std::string_view what = e.what();
  if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  return std::string(what);
}

}  // namespace

bool LineReader::next(Line& line) {
  // Straight from the stream's buffer: get() would build a sentry for each byte.
  std::streambuf& buffer = *in_.rdbuf();
  using Traits = std::istream::traits_type;
  line.text.clear();
  line.too_long = false;
  bool seen = false;
  for (;;) {
    int c;
    try {
      c = buffer.sbumpc();
    } catch (...) {
      failed_ = true;
      in_.setstate(std::ios::badbit);
      return false;
    }
    if (Traits::eq_int_type(c, Traits::eof())) return seen;
    seen = true;
    if (c == '\n') return true;
    if (line.too_long) continue;
    if (line.text.size() >= max_bytes_) {
      line.too_long = true;
      std::string().swap(line.text);
      continue;
    }
    line.text.push_back(static_cast<char>(c));
  }
}

/// One session's state, shared between its two threads and the jobs.
struct VantrelMcpServer::Connection {
  explicit Connection(std::ostream& out) : out(out) {}

  /// Writes one message and its line feed in one piece.
  void send(const Json& message) { send_line(compact(message)); }

  /// Writes a message already made into its compact line (best with room
  /// for the line feed).
  void send_line(std::string text) {
    text += '\n';
    std::lock_guard lock(out_mutex);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
  }

  /// Notes a call handed to the engine's queue, under its request id, with
  /// the source of its stop.
  void begin_call(const std::string& key, const std::stop_source& cancelled) {
    std::lock_guard lock(calls_mutex);
    calls[key] = cancelled;
  }

  /// Forgets the call's request id; false when the call was cancelled.
  bool forget_call(const std::string& key, const std::stop_source& cancelled) {
    std::lock_guard lock(calls_mutex);
    if (auto call = calls.find(key); call != calls.end() && call->second == cancelled) calls.erase(call);
    return !cancelled.stop_requested();
  }

  void cancel(const std::string& key) {
    std::lock_guard lock(calls_mutex);
    if (auto call = calls.find(key); call != calls.end()) call->second.request_stop();
  }

  std::ostream& out;
  std::mutex out_mutex;
  // Touched by the thread that has the turn only. `initialised` once
  // initialize is answered; `set_up` once the client's initialized
  // notification follows, which completes the exchange.
  bool initialised = false;
  bool set_up = false;

  // Tool calls in flight, by request id, with the sources of their stops.
  std::mutex calls_mutex;
  std::map<std::string, std::stop_source> calls;
};

/// The turn at the input, which a session's two threads pass between them.
/// Reading takes no lock: only the thread holding the turn reads, and the
/// turn passes under the mutex.
struct VantrelMcpServer::Turn {
  explicit Turn(std::istream& in) : reader(in, max_message_bytes) {}

  /// Waits for the turn; false once the input has ended.
  bool take() {
    std::unique_lock lock(mutex);
    free.wait(lock, [&] { return !taken || ended; });
    if (ended) return false;
    taken = true;
    return true;
  }

  /// Gives the turn to the other thread, which reads on while this one runs
  /// the engine's queue.
  void give() {
    {
      std::lock_guard lock(mutex);
      taken = false;
    }
    free.notify_one();
  }

  /// The input ended: neither thread takes the turn again.
  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    free.notify_all();
  }

  LineReader reader;
  LineReader::Line line;
  std::mutex mutex;
  std::condition_variable free;
  bool taken = false;
  bool ended = false;
};

VantrelMcpServer::VantrelMcpServer(ServerIdentity identity, ToolTable tools, std::shared_ptr<SharedEngine> engine,
                                   EngineQueue& queue, ToolErrors tool_errors)
    : identity_(identity),
      tools_(std::move(tools)),
      engine_(std::move(engine)),
      queue_(queue),
      tool_errors_(tool_errors) {}

std::expected<void, std::string> VantrelMcpServer::serve(std::istream& in, std::ostream& out) {
  // Reading must not flush `out` behind the jobs' backs.
  in.tie(nullptr);
  Connection connection(out);
  Turn turn(in);
  std::thread other;
  try {
    other = std::thread([&] { take_turns(connection, turn); });
  } catch (const std::system_error& e) {
    return std::unexpected("Failed building the Runtime: " + std::string(e.what()));
  }
  take_turns(connection, turn);
  // Each thread runs the queue to its end before it waits for the turn, so
  // once both are done every call read has ended.
  other.join();
  // Once set up, the session ends normally however its input ends.
  if (connection.set_up) return {};
  if (turn.reader.failed()) return std::unexpected(std::string("reading the input failed"));
  return std::unexpected(std::string("the input closed before the session was initialised"));
}

void VantrelMcpServer::take_turns(Connection& connection, Turn& turn) {
  while (turn.take()) {
    for (;;) {
      if (!turn.reader.next(turn.line)) {
        turn.end();
        return;
      }
      bool run_engine = false;
      try {
        if (turn.line.too_long) {
          connection.send(error_message(nullptr, rpc_error(rpc_code::invalid_request,
                                                           "message too large: more than " +
                                                               std::to_string(max_message_bytes) + " bytes")));
        } else {
          run_engine = handle_line(connection, turn.line.text);
        }
      } catch (const std::exception& e) {
        connection.send(
            error_message(nullptr, rpc_error(rpc_code::internal_error, std::string("internal error: ") + e.what())));
      }
      if (run_engine) {
        // The turn stays with this thread until a job waits: a call the
        // application answers at once then costs no hand-over.
        bool given = false;
        engine_->wait_notice().arm([&] {
          turn.give();
          given = true;
        });
        queue_.run_queued();
        engine_->wait_notice().disarm();
        if (given) break;
      }
    }
  }
}

Json VantrelMcpServer::get_info(const Json& params) const {
  return {{"protocolVersion", agreed_revision(params)},
          {"capabilities", {{"tools", Json::object()}}},
          {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
          {"instructions", identity_.instructions}};
}

bool VantrelMcpServer::handle_line(Connection& connection, const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return false;
  if (const auto nul = line.find('\0'); nul != std::string::npos) {
    // JSON text holds none, and nlohmann's parser takes one for the end of
    // the text: a message followed by a NUL and anything at all would be read.
    connection.send(error_message(
        nullptr, rpc_error(rpc_code::parse_error, "parse error: parse error at line 1, column " + std::to_string(nul + 1) +
                                                      ": syntax error - unexpected NUL byte (U+0000); in a string "
                                                      "it must be escaped as \\u0000")));
    return false;
  }
  if (nests_deeper_than(line, max_nesting_depth)) {
    // Reading it would recurse once per level, deep enough to overflow the stack.
    connection.send(error_message(nullptr, rpc_error(rpc_code::parse_error,
                                                     "parse error: the message nests arrays and objects deeper than " +
                                                         std::to_string(max_nesting_depth) + " levels")));
    return false;
  }
  Json message;
  try {
    message = read_json(line);
  } catch (const Json::exception& e) {
    // Besides syntax errors the parser refuses numbers beyond a double's
    // range (such as 1e400); either way the line cannot be read.
    connection.send(error_message(nullptr, rpc_error(rpc_code::parse_error, "parse error: " + parse_reason(e))));
    return false;
  }
  const auto invalid = [&](const Json& id, std::string reason) {
    connection.send(error_message(id, rpc_error(rpc_code::invalid_request, "invalid request: " + std::move(reason))));
    return false;
  };
  if (message.is_array()) return invalid(nullptr, "batches are not supported");
  if (!message.is_object()) return invalid(nullptr, "a message must be a JSON object");

  const auto id = message.find("id");
  const bool is_request = id != message.end();
  const Json reply_id = is_request && valid_id(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") return invalid(reply_id, "`jsonrpc` must be \"2.0\"");
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of ours; this server sends none, so there is nothing to match.
    if (message.contains("result") || message.contains("error")) return false;
    return invalid(reply_id, "missing `method`");
  }
  if (!method->is_string()) return invalid(reply_id, "`method` must be a string");
  if (is_request && !valid_id(*id)) return invalid(nullptr, "`id` must be a string or an integer");
  // Moved out, never copied: the arguments may take up most of a megabyte.
  const auto params_at = message.find("params");
  Json params = params_at == message.end() || params_at->is_null() ? Json::object() : std::move(*params_at);
  if (!params.is_object()) {
    return is_request && invalid(reply_id, "`params` must be an object");
  }

  const auto& name = method->get_ref<const std::string&>();
  if (is_request) return handle_request(connection, *id, name, std::move(params));
  if (name == "notifications/initialized") {
    if (connection.initialised) connection.set_up = true;
    return false;
  }
  if (name == "notifications/cancelled") {
    const auto request = params.find("requestId");
    if (request != params.end() && valid_id(*request)) connection.cancel(request->dump());
  }
  // Every other notification needs no action.
  return false;
}

bool VantrelMcpServer::handle_request(Connection& connection, const Json& id, const std::string& method,
                                      Json params) {
  const auto answer = [&](const Json& message) {
    connection.send(message);
    return false;
  };
  const auto fail = [&](std::int32_t code, std::string message) {
    return answer(error_message(id, rpc_error(code, std::move(message))));
  };
  if (method == "ping") return answer(result_message(id, Json::object()));
  if (method == "initialize") {
    if (connection.initialised) return fail(rpc_code::invalid_request, "the session is already initialised");
    connection.initialised = true;
    return answer(result_message(id, get_info(params)));
  }
  if (method != "tools/list" && method != "tools/call") {
    return fail(rpc_code::method_not_found, "method not found: " + method);
  }
  if (!connection.initialised) return fail(rpc_code::invalid_request, "the session is not initialised; send initialize first");
  if (method == "tools/list") return answer(result_message(id, tools_.list()));
  return call_tool(connection, id, std::move(params));
}

Json VantrelMcpServer::failure_message(const Json& id, const McpError& error) const {
  if (tool_errors_ == ToolErrors::Result) return result_message(id, error_result(error));
  return error_message(id, error);
}

bool VantrelMcpServer::call_tool(Connection& connection, const Json& id, Json params) {
  const auto refuse = [&](std::string reason) {
    connection.send(error_message(id, rpc_error(rpc_code::invalid_params, std::move(reason))));
    return false;
  };
  const auto name = params.find("name");
  if (name == params.end()) return refuse("failed to deserialize parameters: missing property `name`");
  if (!name->is_string()) return refuse("failed to deserialize parameters: `name`: expected a string");
  const ToolEntry* tool = tools_.find(name->get_ref<const std::string&>());
  if (!tool) return refuse("Unknown tool: " + name->get<std::string>());

  const auto arguments_at = params.find("arguments");
  Json arguments =
      arguments_at == params.end() || arguments_at->is_null() ? Json::object() : std::move(*arguments_at);

  std::stop_source cancelled;
  ProgressSink progress;
  if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
    if (const auto token = meta->find("progressToken"); token != meta->end() && valid_id(*token)) {
      progress = [&connection, token = *token, stop = cancelled.get_token(),
                  last = -std::numeric_limits<double>::infinity()](double done, std::optional<double> total,
                                                                   const std::string& message) mutable {
        // Progress must rise with every notification, and stops with a cancellation.
        if (stop.stop_requested() || !(done > last)) return;
        last = done;
        Json params = {{"progressToken", token}, {"progress", done}};
        if (total) params["total"] = *total;
        if (!message.empty()) params["message"] = message;
        connection.send({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}});
      };
    }
  }

  const std::string key = id.dump();
  // Noted before it is handed over, so that a cancellation read meanwhile finds it.
  connection.begin_call(key, cancelled);
  auto job = [this, &connection, tool, id, key, arguments = std::move(arguments), cancelled,
              progress = std::move(progress)]() mutable {
    std::string reply;
    try {
      ToolCall call(engine_, std::move(progress), cancelled.get_token());
      auto result = tool->call(arguments, call);
      reply = result ? result_line(id, *result, call.take_content()) : compact(failure_message(id, result.error()));
    } catch (const std::exception& e) {
      const JobFault failed{JobFault::Threw{std::string("the job ended by an exception: ") + e.what()}};
      reply = compact(failure_message(id, to_mcp_error(failed, false)));
    }
    // A cancelled request gets no response; its job has still run to its end.
    if (connection.forget_call(key, cancelled)) connection.send_line(std::move(reply));
  };
  EngineQueue::Handed handed;
  try {
    handed = queue_.hand_over(std::move(job));
  } catch (...) {
    connection.forget_call(key, cancelled);
    throw;
  }
  if (handed == EngineQueue::Handed::Full) {
    connection.forget_call(key, cancelled);
    connection.send(failure_message(id, too_many_calls()));
  }
  return handed == EngineQueue::Handed::RunNow;
}

}  // namespace vantrel
