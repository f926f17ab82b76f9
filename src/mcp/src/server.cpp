// The MCP server: framing, JSON-RPC validation, method dispatch and the
// bookkeeping of tool calls in flight.
#include "server.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <stop_token>
#include <utility>

#include "json_nesting.hpp"
#include "mcp_error.hpp"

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

// How often the watch looks whether the job the reading thread runs is still
// the one it ran at the last look, and how many quiet looks it takes before
// it sleeps until the next job.
constexpr std::chrono::milliseconds look_interval{1};
constexpr std::size_t quiet_looks_before_sleep = 16;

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
/// structured content. The record is written once and its text used twice.
std::string result_line(const Json& id, const Json& structured, const std::vector<Json>& attached) {
  const std::string text = compact(structured);
  std::string line = R"({"jsonrpc":"2.0","id":)" + compact(id) + R"(,"result":{"content":[{"type":"text","text":)";
  line += compact(Json(text));
  line += '}';
  for (const Json& item : attached) (line += ',') += compact(item);
  line += R"(],"structuredContent":)";
  line += text;
  line += R"(,"isError":false}})";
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

std::optional<LineReader::Line> LineReader::next() {
  // Straight from the stream's buffer: get() would build a sentry for each byte.
  std::streambuf& buffer = *in_.rdbuf();
  using Traits = std::istream::traits_type;
  Line line;
  bool seen = false;
  for (;;) {
    int c;
    try {
      c = buffer.sbumpc();
    } catch (...) {
      failed_ = true;
      in_.setstate(std::ios::badbit);
      return std::nullopt;
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
      if (!seen) return std::nullopt;
      return line;
    }
    seen = true;
    if (c == '\n') return line;
    if (line.too_long) continue;
    if (line.text.size() >= max_bytes_) {
      line.too_long = true;
      std::string().swap(line.text);
      continue;
    }
    line.text.push_back(static_cast<char>(c));
  }
}

/// One session's state, shared between the reading thread and the jobs.
struct VantrelMcpServer::Connection {
  explicit Connection(std::ostream& out) : out(out) {}

  /// Writes one message and its line feed in one piece.
  void send(const Json& message) { send_line(compact(message)); }

  /// Writes a message already made into its compact line.
  void send_line(std::string text) {
    text += '\n';
    std::lock_guard lock(out_mutex);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
  }

  /// Notes a call handed to a job, under its request id, with the source of
  /// its stop; false, noting nothing, when max_pending_calls are already
  /// pending.
  bool begin_call(const std::string& key, const std::stop_source& cancelled) {
    std::lock_guard lock(calls_mutex);
    if (running >= max_pending_calls) return false;
    calls[key] = cancelled;
    ++running;
    return true;
  }

  /// Forgets the call's request id; false when the call was cancelled.
  bool forget_call(const std::string& key, const std::stop_source& cancelled) {
    std::lock_guard lock(calls_mutex);
    if (auto call = calls.find(key); call != calls.end() && call->second == cancelled) calls.erase(call);
    return !cancelled.stop_requested();
  }

  /// The last thing a job does, after any response has been written.
  void end_call() {
    std::lock_guard lock(calls_mutex);
    // Only the end of the session waits for the count to reach 0.
    if (--running == 0 && input_ended) calls_done.notify_all();
  }

  /// Before a thread starts reading.
  void enter_reading() {
    std::lock_guard lock(calls_mutex);
    ++readers;
  }

  /// The last thing a thread that read does, having met the end of the
  /// input or handed the reading over.
  void leave_reading(bool at_end_of_input) {
    if (at_end_of_input) {
      std::lock_guard lock(watch_mutex);
      reading_ended = true;
      job_began.notify_all();
    }
    std::lock_guard lock(calls_mutex);
    if (at_end_of_input) input_ended = true;
    --readers;
    calls_done.notify_all();
  }

  /// Before the reading thread runs a job itself: the job's mark, or none,
  /// noting nothing, when no watch looks to take the reading over from it.
  std::optional<std::uint64_t> begin_job_here() {
    if (!watching.load()) return std::nullopt;
    const std::uint64_t begun = job_state.fetch_add(1) + 1;
    if (watch_asleep.load()) {
      std::lock_guard lock(watch_mutex);
      job_began.notify_one();
    }
    return begun;
  }

  /// After that job: false when the watch took the reading over meanwhile.
  bool end_job_here(std::uint64_t begun) { return job_state.compare_exchange_strong(begun, begun + 1); }

  void cancel(const std::string& key) {
    std::lock_guard lock(calls_mutex);
    if (auto call = calls.find(key); call != calls.end()) call->second.request_stop();
  }

  std::ostream& out;
  std::mutex out_mutex;
  // Touched by the thread reading at the time only. `initialised` once
  // initialize is answered; `set_up` once the client's initialized
  // notification follows, which completes the exchange.
  bool initialised = false;
  bool set_up = false;

  // Tool calls in flight, by request id, with the sources of their stops,
  // and whether the input has ended.
  std::mutex calls_mutex;
  std::condition_variable calls_done;
  std::size_t running = 0;
  bool input_ended = false;
  std::size_t readers = 0;  // threads in read_lines, the job they run included
  std::map<std::string, std::stop_source> calls;

  // The reading and its watch (watch_reading). `job_state` counts the
  // beginnings and ends of the jobs the reading threads ran themselves, odd
  // while one runs; the watch ends one early by taking the reading over, and
  // the thread running it learns so when its own end finds the count moved.
  std::atomic<std::uint64_t> job_state = 0;
  std::atomic<bool> watching = false;      // a watch looks
  std::atomic<bool> watch_asleep = false;  // and sleeps until the next job
  std::mutex watch_mutex;
  std::condition_variable job_began;  // for a watch asleep, or at the end of the input
  std::condition_variable watch_ended;
  std::size_t watches = 0;     // watch jobs handed to the pool and not ended, under watch_mutex
  bool reading_ended = false;  // under watch_mutex
};

VantrelMcpServer::VantrelMcpServer(ServerIdentity identity, std::vector<ToolEntry> tools,
                                   std::shared_ptr<SharedEngine> engine, WorkerPool& pool, ToolErrors tool_errors)
    : identity_(identity),
      tools_(std::move(tools)),
      engine_(std::move(engine)),
      pool_(pool),
      tool_errors_(tool_errors) {
  Json list = Json::array();
  for (const auto& tool : tools_) {
    const Json annotations = {{"readOnlyHint", tool.hints.read_only},
                              {"destructiveHint", tool.hints.destructive},
                              {"idempotentHint", tool.hints.idempotent},
                              {"openWorldHint", false}};
    list.push_back({{"name", tool.name},
                    {"title", tool.title},
                    {"description", tool.description},
                    {"annotations", annotations},
                    {"inputSchema", tool.input_schema},
                    {"outputSchema", tool.output_schema}});
  }
  tool_list_ = {{"tools", std::move(list)}};
}

std::expected<void, std::string> VantrelMcpServer::serve(std::istream& in, std::ostream& out) {
  // Reading must not flush `out` behind the jobs' backs.
  in.tie(nullptr);
  Connection connection(out);
  LineReader reader(in, max_message_bytes);
  start_watch(connection, reader);
  connection.enter_reading();
  read_lines(connection, reader);
  {
    std::unique_lock lock(connection.calls_mutex);
    connection.calls_done.wait(
        lock, [&] { return connection.input_ended && connection.running == 0 && connection.readers == 0; });
  }
  {
    std::unique_lock lock(connection.watch_mutex);
    connection.watch_ended.wait(lock, [&] { return connection.watches == 0; });
  }
  // Once set up, the session ends normally however its input ends.
  if (connection.set_up) return {};
  if (reader.failed()) return std::unexpected(std::string("reading the input failed"));
  return std::unexpected(std::string("the input closed before the session was initialised"));
}

void VantrelMcpServer::read_lines(Connection& connection, LineReader& reader) {
  while (auto line = reader.next()) {
    Job job;
    try {
      if (line->too_long) {
        connection.send(error_message(nullptr, rpc_error(rpc_code::invalid_request,
                                                         "message too large: more than " +
                                                             std::to_string(max_message_bytes) + " bytes")));
      } else {
        job = handle_line(connection, line->text);
      }
    } catch (const std::exception& e) {
      connection.send(error_message(nullptr, rpc_error(rpc_code::internal_error, std::string("internal error: ") + e.what())));
    }
    if (!job) continue;
    if (const auto turn = connection.begin_job_here()) {
      job();
      if (!connection.end_job_here(*turn)) return connection.leave_reading(false);
      continue;
    }
    start_watch(connection, reader);
    try {
      pool_.post(std::move(job));
    } catch (const std::exception&) {
      // Not handed over (no memory): it runs here, and the reading waits for it.
      job();
    }
  }
  connection.leave_reading(true);
}

void VantrelMcpServer::start_watch(Connection& connection, LineReader& reader) {
  {
    std::lock_guard lock(connection.watch_mutex);
    if (connection.watches > 0 || connection.reading_ended) return;
    ++connection.watches;
  }
  bool posted = false;
  try {
    posted = pool_.post_if_free([this, &connection, &reader] { watch_reading(connection, reader); });
  } catch (const std::exception&) {
    // No memory for it: the jobs go to the pool until a watch can be started.
  }
  if (!posted) {
    std::lock_guard lock(connection.watch_mutex);
    --connection.watches;
    connection.watch_ended.notify_all();
  }
}

void VantrelMcpServer::watch_reading(Connection& connection, LineReader& reader) {
  std::unique_lock lock(connection.watch_mutex);
  connection.watching = true;
  std::size_t quiet_looks = 0;
  std::uint64_t seen = connection.job_state.load();
  while (!connection.reading_ended) {
    if (quiet_looks >= quiet_looks_before_sleep) {
      connection.watch_asleep = true;
      connection.job_began.wait(lock, [&] { return connection.reading_ended || connection.job_state.load() % 2 == 1; });
      connection.watch_asleep = false;
      quiet_looks = 0;
      seen = connection.job_state.load();
      continue;
    }
    connection.job_began.wait_for(lock, look_interval, [&] { return connection.reading_ended; });
    if (connection.reading_ended) break;
    std::uint64_t now = connection.job_state.load();
    if (now == seen && now % 2 == 1 && connection.job_state.compare_exchange_strong(now, now + 1)) {
      // The same job for a whole interval: the reading goes on here meanwhile.
      connection.watching = false;
      connection.enter_reading();
      --connection.watches;
      lock.unlock();
      start_watch(connection, reader);
      read_lines(connection, reader);
      return;
    }
    quiet_looks = now == seen ? quiet_looks + 1 : 0;
    seen = now;
  }
  connection.watching = false;
  --connection.watches;
  connection.watch_ended.notify_all();
}

Json VantrelMcpServer::get_info(const Json& params) const {
  return {{"protocolVersion", agreed_revision(params)},
          {"capabilities", {{"tools", Json::object()}}},
          {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
          {"instructions", identity_.instructions}};
}

VantrelMcpServer::Job VantrelMcpServer::handle_line(Connection& connection, const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return {};
  if (nests_deeper_than(line, max_nesting_depth)) {
    // Reading it would recurse once per level, deep enough to overflow the stack.
    connection.send(error_message(nullptr, rpc_error(rpc_code::parse_error,
                                                     "parse error: the message nests arrays and objects deeper than " +
                                                         std::to_string(max_nesting_depth) + " levels")));
    return {};
  }
  Json message;
  try {
    message = Json::parse(line);
  } catch (const Json::exception& e) {
    // Besides syntax errors the parser refuses numbers beyond a double's
    // range (such as 1e400); either way the line cannot be read.
    connection.send(error_message(nullptr, rpc_error(rpc_code::parse_error, "parse error: " + parse_reason(e))));
    return {};
  }
  const auto invalid = [&](const Json& id, std::string reason) -> Job {
    connection.send(error_message(id, rpc_error(rpc_code::invalid_request, "invalid request: " + std::move(reason))));
    return {};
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
    if (message.contains("result") || message.contains("error")) return {};
    return invalid(reply_id, "missing `method`");
  }
  if (!method->is_string()) return invalid(reply_id, "`method` must be a string");
  if (is_request && !valid_id(*id)) return invalid(nullptr, "`id` must be a string or an integer");
  // Moved out, never copied: the arguments may take up most of a megabyte.
  const auto params_at = message.find("params");
  Json params = params_at == message.end() || params_at->is_null() ? Json::object() : std::move(*params_at);
  if (!params.is_object()) {
    if (is_request) invalid(reply_id, "`params` must be an object");
    return {};
  }

  const auto& name = method->get_ref<const std::string&>();
  if (is_request) return handle_request(connection, *id, name, std::move(params));
  if (name == "notifications/initialized") {
    if (connection.initialised) connection.set_up = true;
    return {};
  }
  if (name == "notifications/cancelled") {
    const auto request = params.find("requestId");
    if (request != params.end() && valid_id(*request)) connection.cancel(request->dump());
  }
  // Every other notification needs no action.
  return {};
}

VantrelMcpServer::Job VantrelMcpServer::handle_request(Connection& connection, const Json& id,
                                                       const std::string& method, Json params) {
  const auto answer = [&](const Json& message) -> Job {
    connection.send(message);
    return {};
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
  if (method == "tools/list") return answer(result_message(id, tool_list_));
  return call_tool(connection, id, std::move(params));
}

Json VantrelMcpServer::failure_message(const Json& id, const McpError& error) const {
  if (tool_errors_ == ToolErrors::Result) return result_message(id, error_result(error));
  return error_message(id, error);
}

VantrelMcpServer::Job VantrelMcpServer::call_tool(Connection& connection, const Json& id, Json params) {
  const auto refuse = [&](std::string reason) -> Job {
    connection.send(error_message(id, rpc_error(rpc_code::invalid_params, std::move(reason))));
    return {};
  };
  const auto name = params.find("name");
  if (name == params.end()) return refuse("failed to deserialize parameters: missing property `name`");
  if (!name->is_string()) return refuse("failed to deserialize parameters: `name`: expected a string");
  const ToolEntry* tool = nullptr;
  for (const auto& entry : tools_) {
    if (entry.name == name->get_ref<const std::string&>()) tool = &entry;
  }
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
  if (!connection.begin_call(key, cancelled)) {
    connection.send(failure_message(id, too_many_calls()));
    return {};
  }
  return [this, &connection, tool, id, key, arguments = std::move(arguments), cancelled,
          progress = std::move(progress)]() mutable {
    std::string reply;
    try {
      ToolCall call(engine_, std::move(progress), cancelled.get_token());
      auto result = tool->call(arguments, call);
      reply = result ? result_line(id, *result, call.take_content()) : compact(failure_message(id, result.error()));
    } catch (const std::exception& e) {
      const Error failed = Error::TaskFailed{std::string("the job ended by an exception: ") + e.what()};
      reply = compact(failure_message(id, to_mcp_error(failed, false)));
    }
    // A cancelled request gets no response; its job has still run to its end.
    if (connection.forget_call(key, cancelled)) connection.send_line(std::move(reply));
    connection.end_call();
  };
}

}  // namespace vantrel
