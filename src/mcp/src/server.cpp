// The MCP server: JSON-RPC validation, method dispatch and the bookkeeping
// of tool calls in flight.
#include "server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "ignored_arguments.hpp"
#include "job_fault.hpp"
#include "json_nesting.hpp"
#include "json_reader.hpp"
#include "mcp_error.hpp"
#include "quiet_schema.hpp"
#include "tool_call.hpp"

namespace vantrel {
namespace {

Json error_object(const McpError& error) {
  Json out = {{"code", error.code}, {"message", error.message}};
  if (error.data && !error.bare_as_error) out["data"] = *error.data;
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

/// How long a client may keep the answers to server/discover and tools/list:
/// they change only with the program.
constexpr std::uint64_t list_ttl_ms = 3'600'000;

/// MCP request ids are strings or integers; null is not allowed.
bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

/// The answer to a tool call that succeeded, as one compact line: the record
/// as text, followed by the items the handler attached, then the record as
/// structured content, and `members` (compact JSON members, each after a
/// comma) at the end of the result. The record is written out once and its
/// text used twice, rather than built into a message and written out again.
std::string result_line(const Json& id, const Json& structured, const std::vector<Json>& attached,
                        std::string_view members) {
  constexpr std::string_view head = R"({"jsonrpc":"2.0","id":)";
  constexpr std::string_view content = R"(,"result":{"content":[{"type":"text","text":)";
  constexpr std::string_view structured_content = R"(],"structuredContent":)";
  constexpr std::string_view is_error = R"(,"isError":false)";
  const std::string id_text = compact(id);
  const std::string text = compact(structured);
  const std::string quoted = compact(Json(text));
  std::vector<std::string> items;
  items.reserve(attached.size());
  for (const Json& item : attached) items.push_back(compact(item));
  // Made in one piece, with room for the line feed it is sent with: an image
  // item can be megabytes, which growing the line would copy again and again.
  std::size_t size = head.size() + id_text.size() + content.size() + quoted.size() + 1 + structured_content.size() +
                     text.size() + is_error.size() + members.size() + 3;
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
  line += is_error;
  line += members;
  line += "}}";
  return line;
}

/// A failure as a tool result: the message, then the remedy and the reason
/// each only when it says what the text does not already, then the data
/// object, each on a line of its own.
Json error_result(const McpError& error) {
  std::string text = error.message;
  if (error.data) {
    for (const char* member : {"remedy", "reason"}) {
      const auto found = error.data->find(member);
      if (found == error.data->end() || !found->is_string()) continue;
      // Many messages already hold their reason, word for word.
      const auto& said = found->get_ref<const std::string&>();
      if (said.empty() || text.find(said) != std::string::npos) continue;
      text += '\n';
      text += said;
    }
    text += '\n';
    text += compact(*error.data);
  }
  return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", true}};
}

/// The members of `object` as compact JSON without its braces, each after a
/// comma, for the end of a result (result_line).
std::string trailing_members(const Json& object) {
  const std::string members = compact(object);
  if (members.size() <= 2) return {};
  // Appended rather than "," + a substring, which mingw's gcc 12 warns of (-Wrestrict) for no fault.
  std::string trailing = ",";
  trailing.append(members, 1, members.size() - 2);
  return trailing;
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

/// The error response "invalid request: {reason}".
std::string invalid_request(const Json& id, const std::string& reason) {
  return compact(error_message(id, rpc_error(rpc_code::invalid_request, "invalid request: " + reason)));
}

/// How the debug log names the error a call failed with: its data's kind,
/// or its JSON-RPC code.
std::string error_kind(const McpError& error) {
  if (error.data) {
    if (const auto kind = error.data->find("kind"); kind != error.data->end() && kind->is_string()) {
      return kind->get<std::string>();
    }
  }
  return "code " + std::to_string(error.code);
}

/// The nlohmann parser's reason without its "[json.exception...] " prefix.
std::string parse_reason(const Json::exception& e) {
  std::string_view what = e.what();
  if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  return std::string(what);
}

/// The responses to a batch's requests, gathered for the client that sent it
/// and answered as one array once the last request has ended; nothing when
/// none of them had an answer.
class BatchClient : public Client {
 public:
  BatchClient(const std::shared_ptr<Client>& client, std::size_t requests)
      : Client(client), client_(client), left_(requests) {}

  void notify(std::string message) override { client_->notify(std::move(message)); }
  void respond(std::string message, Response) override { ended(std::move(message)); }
  void unanswered() override { ended(std::nullopt); }

 private:
  void ended(std::optional<std::string> response) {
    std::string answer;
    {
      std::lock_guard lock(mutex_);
      if (response) responses_.push_back(std::move(*response));
      if (--left_ != 0) return;
      for (const std::string& one : responses_) (answer += answer.empty() ? '[' : ',') += one;
    }
    if (answer.empty()) return client_->unanswered();
    client_->respond(std::move(answer += ']'), Response::Answer);
  }

  std::shared_ptr<Client> client_;
  std::mutex mutex_;
  std::size_t left_;  // requests not yet ended
  std::vector<std::string> responses_;
};

/// One message, as a line holds it or a batch an item.
Read read_one(Json message) {
  Read read;
  const auto invalid = [&](const Json& id, const std::string& reason) {
    read.refusal = {invalid_request(id, reason), "it is not a JSON-RPC message: " + reason};
    return read;
  };
  if (!message.is_object()) return invalid(nullptr, "a message must be a JSON object");

  const auto id = message.find("id");
  const bool is_request = id != message.end();
  const Json reply_id = is_request && valid_id(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") return invalid(reply_id, "`jsonrpc` must be \"2.0\"");
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of ours; this server sends none, so there is nothing to match.
    if (message.contains("result") || message.contains("error")) return read;
    return invalid(reply_id, "missing `method`");
  }
  if (!method->is_string()) return invalid(reply_id, "`method` must be a string");
  if (is_request && !valid_id(*id)) return invalid(nullptr, "`id` must be a string or an integer");
  // Moved out, never copied: the arguments may take up most of a megabyte.
  const auto params_at = message.find("params");
  Json params = params_at == message.end() || params_at->is_null() ? Json::object() : std::move(*params_at);
  if (!params.is_object()) {
    // A notification is never answered, not even its refusal.
    if (is_request) return invalid(reply_id, "`params` must be an object");
    return read;
  }
  std::optional<std::string> revision;
  if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
    if (const auto named = meta->find(modern_revision_key); named != meta->end()) {
      if (!named->is_string()) {
        if (is_request) return invalid(reply_id, "`_meta` `" + std::string(modern_revision_key) + "` must be a string");
        return read;
      }
      revision = named->get<std::string>();
    }
  }
  read.message = Message{is_request ? std::optional<Json>(std::move(*id)) : std::nullopt,
                         std::move(method->get_ref<std::string&>()), std::move(params), std::move(revision)};
  return read;
}

}  // namespace

void Client::begin_call(const std::string& key, const std::stop_source& cancelled, std::string_view tool) {
  std::lock_guard lock(calls_->mutex);
  calls_->by_key[key] = Call{cancelled, tool};
}

bool Client::forget_call(const std::string& key, const std::stop_source& cancelled) {
  std::lock_guard lock(calls_->mutex);
  auto& calls = calls_->by_key;
  if (auto call = calls.find(key); call != calls.end() && call->second.stop == cancelled) calls.erase(call);
  return !cancelled.stop_requested();
}

std::optional<std::string_view> Client::cancel(const std::string& key) {
  std::lock_guard lock(calls_->mutex);
  const auto call = calls_->by_key.find(key);
  if (call == calls_->by_key.end()) return std::nullopt;
  call->second.stop.request_stop();
  return call->second.tool;
}

std::vector<Client::Stopped> Client::cancel_all() {
  std::lock_guard lock(calls_->mutex);
  std::vector<Stopped> stopped;
  for (auto& [key, call] : calls_->by_key) {
    call.stop.request_stop();
    stopped.push_back({key, call.tool});
  }
  return stopped;
}

Read read_message(std::string_view text) {
  Read read;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return read;
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    // JSON text holds none, and nlohmann's parser takes one for the end of
    // the text: a message followed by a NUL and anything at all would be read.
    read.refusal = {compact(error_message(nullptr, rpc_error(rpc_code::parse_error,
                                                             "parse error: parse error at line 1, column " +
                                                                 std::to_string(nul + 1) +
                                                                 ": syntax error - unexpected NUL byte (U+0000); in "
                                                                 "a string it must be escaped as \\u0000"))),
                    "it holds a NUL byte"};
    return read;
  }
  if (nests_deeper_than(text, max_nesting_depth)) {
    // Reading it would recurse once per level, deep enough to overflow the stack.
    const std::string depth = "nests arrays and objects deeper than " + std::to_string(max_nesting_depth) + " levels";
    read.refusal = {
        compact(error_message(nullptr, rpc_error(rpc_code::parse_error, "parse error: the message " + depth))),
        "it " + depth};
    return read;
  }
  Json message;
  try {
    message = read_json(text);
  } catch (const Json::exception& e) {
    // Besides syntax errors the parser refuses numbers beyond a double's
    // range (such as 1e400); either way the message cannot be read. The
    // parser's reason quotes the message: the log says less.
    read.refusal = {
        compact(error_message(nullptr, rpc_error(rpc_code::parse_error, "parse error: " + parse_reason(e)))),
        "it is not JSON"};
    return read;
  }
  if (!message.is_array()) return read_one(std::move(message));
  read.batch.emplace();
  read.batch->reserve(message.size());
  for (Json& item : message) read.batch->push_back(read_one(std::move(item)));
  return read;
}

Refusal too_large_refusal() {
  const std::string limit = std::to_string(max_message_bytes) + " bytes";
  return {
      compact(error_message(nullptr, rpc_error(rpc_code::invalid_request, "message too large: more than " + limit))),
      "it is longer than " + limit};
}

std::string VantrelMcpServer::internal_error(std::string_view what) {
  return compact(error_message(nullptr, rpc_error(rpc_code::internal_error, "internal error: " + std::string(what))));
}

bool VantrelMcpServer::dispatch(const std::shared_ptr<Client>& shared_client, Message message) {
  Client& client = *shared_client;
  const std::string& method = message.method;
  if (!message.id) {
    if (method == "notifications/initialized") {
      if (client.initialised) client.set_up = true;
    } else if (method == "notifications/cancelled") {
      const auto request = message.params.find("requestId");
      if (request == message.params.end() || !valid_id(*request)) return false;
      const std::string key = request->dump();
      if (const auto tool = client.cancel(key); tool && log_) log_->cancelled(key, *tool, client.peer());
    }
    // Every other notification needs no action.
    return false;
  }
  if (message.revision) return dispatch_stateless(shared_client, std::move(message));
  const Json& id = *message.id;
  const auto answer = [&](const Json& response) {
    client.respond(compact(response), Response::Answer);
    return false;
  };
  const auto fail = [&](std::int32_t code, std::string text) {
    return answer(error_message(id, rpc_error(code, std::move(text))));
  };
  if (method == "ping") return answer(result_message(id, Json::object()));
  if (method == "initialize") {
    if (client.initialised && !client.stateless()) {
      return fail(rpc_code::invalid_request, "the session is already initialised");
    }
    client.initialised = true;
    Json info = get_info(message.params);
    client.legacy_revision = info["protocolVersion"].get<std::string>();
    return answer(result_message(id, std::move(info)));
  }
  if (method != "tools/list" && method != "tools/call") {
    return fail(rpc_code::method_not_found, "method not found: " + method);
  }
  if (!client.initialised) {
    return fail(rpc_code::invalid_request, "the session is not initialised; send initialize first");
  }
  if (method == "tools/list") return answer(result_message(id, tools_.list()));
  return call_tool(shared_client, id, std::move(message.params), false);
}

bool VantrelMcpServer::dispatch_batch(const std::shared_ptr<Client>& client, std::vector<Read> batch) {
  const auto refuse = [&](const std::string& reason) {
    client->respond(invalid_request(nullptr, reason), Response::Malformed);
    // A batch on standard input and output is a line; over HTTP the
    // transport logs the refusal with its status.
    if (log_ && !client->stateless()) log_->refused("it is a batch: " + reason);
    return false;
  };
  if (client->legacy_revision != batch_revision) return refuse("batches are not supported");
  if (batch.empty()) return refuse("a batch must hold at least one message");
  const auto answered = [](const Read& read) { return read.refusal || (read.message && read.message->id); };
  const auto requests = static_cast<std::size_t>(std::ranges::count_if(batch, answered));
  const auto gathered = std::make_shared<BatchClient>(client, requests);
  bool run_engine = false;
  for (Read& read : batch) {
    if (read.refusal) {
      gathered->respond(std::move(read.refusal->response), Response::Malformed);
    } else if (read.message && read.message->revision && read.message->id) {
      // A stateless revision has no batches; its requests stand alone.
      gathered->respond(invalid_request(*read.message->id, "a request of a stateless revision cannot be in a batch"),
                        Response::Malformed);
    } else if (read.message) {
      const bool request = read.message->id.has_value();
      try {
        run_engine = dispatch(gathered, std::move(*read.message)) || run_engine;
      } catch (const std::exception& e) {
        if (request) gathered->respond(internal_error(e.what()), Response::Answer);
      }
    }
  }
  // Its initialized notification may have come in the batch.
  client->set_up = gathered->set_up;
  if (requests == 0) client->unanswered();
  return run_engine;
}

bool VantrelMcpServer::dispatch_stateless(const std::shared_ptr<Client>& shared_client, Message message) {
  Client& client = *shared_client;
  const Json& id = *message.id;
  const std::string& revision = *message.revision;
  if (std::find(std::begin(modern_revisions), std::end(modern_revisions), revision) == std::end(modern_revisions)) {
    Json error = {{"code", rpc_code::unsupported_protocol_version},
                  {"message", "Unsupported protocol version"},
                  {"data", {{"supported", modern_revisions}, {"requested", revision}}}};
    client.respond(compact({{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}}),
                   Response::UnsupportedRevision);
    return false;
  }
  // Every request of the revision stands alone: none needs initialize.
  client.set_up = true;
  const std::string& method = message.method;
  if (method == "server/discover") {
    client.respond(compact(result_message(id, discovery())), Response::Answer);
    return false;
  }
  if (method == "tools/list") {
    client.respond(compact(result_message(id, stateless_tool_list_)), Response::Answer);
    return false;
  }
  if (method == "tools/call") return call_tool(shared_client, id, std::move(message.params), true);
  // initialize, ping and logging/setLevel among them: the revision has none.
  client.respond(compact(error_message(id, rpc_error(rpc_code::method_not_found, "method not found: " + method))),
                 Response::UnknownMethod);
  return false;
}

Json VantrelMcpServer::discovery() const {
  Json result = stateless_members_;
  result["supportedVersions"] = modern_revisions;
  result["capabilities"] = {{"tools", Json::object()}};
  result["instructions"] = identity_.instructions;
  result["ttlMs"] = list_ttl_ms;
  result["cacheScope"] = "private";
  return result;
}

VantrelMcpServer::VantrelMcpServer(ServerIdentity identity, ToolTable tools, std::shared_ptr<SharedEngine> engine,
                                   EngineQueue& queue, ToolErrors tool_errors, ServerLog* log)
    : identity_(identity),
      tools_(std::move(tools)),
      engine_(std::move(engine)),
      queue_(queue),
      tool_errors_(tool_errors),
      log_(log) {
  stateless_members_ = {
      {"resultType", "complete"},
      {"_meta", {{"io.modelcontextprotocol/serverInfo", {{"name", identity_.name}, {"version", identity_.version}}}}}};
  stateless_members_text_ = trailing_members(stateless_members_);
  // The same tools as the initialize era lists them, with quiet schemas.
  stateless_tool_list_ = stateless_members_;
  stateless_tool_list_["tools"] = Json::array();
  for (Json tool : tools_.list().at("tools")) {
    tool["inputSchema"] = quiet_schema(std::move(tool["inputSchema"]));
    tool["outputSchema"] = quiet_schema(std::move(tool["outputSchema"]));
    stateless_tool_list_["tools"].push_back(std::move(tool));
  }
  stateless_tool_list_["ttlMs"] = list_ttl_ms;
  stateless_tool_list_["cacheScope"] = "private";
}

Json VantrelMcpServer::get_info(const Json& params) const {
  return {{"protocolVersion", agreed_revision(params)},
          {"capabilities", {{"tools", Json::object()}}},
          {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
          {"instructions", identity_.instructions}};
}

std::string VantrelMcpServer::success_line(const Json& id, std::string_view tool, const Json& record, ToolCall& call,
                                          bool stateless) const {
  std::vector<Json> content = call.take_content();
  const IgnoredProperties ignored = call.take_ignored();
  if (ignored.empty()) return result_line(id, record, content, stateless ? stateless_members_text_ : "");
  Json notes = Json::array();
  std::string text;
  for (const IgnoredProperty& property : ignored) {
    notes.push_back(ignored_argument_note(tool, property));
    if (!text.empty()) text += '\n';
    text += notes.back().get_ref<const std::string&>();
  }
  // Right after the record's text, where a model reads on.
  content.insert(content.begin(), Json{{"type", "text"}, {"text", std::move(text)}});
  Json members = stateless ? stateless_members_ : Json::object();
  members["_meta"]["vantrel/ignored_arguments"] = std::move(notes);
  return result_line(id, record, content, trailing_members(members));
}

Json VantrelMcpServer::failure_message(const Json& id, const McpError& error, bool stateless) const {
  if (stateless) {
    // A stateless revision's tool failures are results the model reads,
    // whatever --tool-errors says.
    Json result = error_result(error);
    result.update(stateless_members_);
    return result_message(id, std::move(result));
  }
  if (tool_errors_ == ToolErrors::Result) return result_message(id, error_result(error));
  return error_message(id, error);
}

bool VantrelMcpServer::call_tool(const std::shared_ptr<Client>& shared_client, const Json& id, Json params,
                                 bool stateless) {
  Client& client = *shared_client;
  const auto refuse = [&](std::string reason) {
    client.respond(compact(error_message(id, rpc_error(rpc_code::invalid_params, std::move(reason)))),
                   Response::Answer);
    return false;
  };
  const auto name = params.find("name");
  if (name == params.end()) return refuse("failed to deserialize parameters: missing property `name`");
  if (!name->is_string()) return refuse("failed to deserialize parameters: `name`: expected a string");
  const ToolEntry* tool = tools_.find(name->get_ref<const std::string&>());
  if (!tool) {
    // A protocol error in every mode and era, with what could have been called.
    const McpError unknown{rpc_code::invalid_params, "Unknown tool: " + name->get<std::string>(),
                           Json{{"kind", "unknown_tool"}, {"retryable", false}, {"available", tools_.names()}}};
    client.respond(compact(error_message(id, unknown)), Response::Answer);
    return false;
  }

  const auto arguments_at = params.find("arguments");
  Json arguments =
      arguments_at == params.end() || arguments_at->is_null() ? Json::object() : std::move(*arguments_at);

  std::stop_source cancelled;
  ProgressSink progress;
  if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
    if (const auto token = meta->find("progressToken"); token != meta->end() && valid_id(*token)) {
      progress = [&client, token = *token, stop = cancelled.get_token(),
                  last = -std::numeric_limits<double>::infinity()](double done, std::optional<double> total,
                                                                   const std::string& message) mutable {
        // Progress must rise with every notification, and stops with a cancellation.
        if (stop.stop_requested() || !(done > last)) return;
        last = done;
        Json params = {{"progressToken", token}, {"progress", done}};
        if (total) params["total"] = *total;
        if (!message.empty()) params["message"] = message;
        client.notify(compact({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}}));
      };
    }
  }

  const std::string key = id.dump();
  // Noted before it is handed over, so that a cancellation read meanwhile finds it.
  client.begin_call(key, cancelled, tool->name);
  const auto received = std::chrono::steady_clock::now();
  auto job = [this, shared_client, &client, tool, id, key, stateless, arguments = std::move(arguments), cancelled,
              progress = std::move(progress), received]() mutable {
    std::string reply;
    std::optional<std::string> failure;  // the kind of error the call failed with
    try {
      ToolCall call(engine_, std::move(progress), cancelled.get_token(), CallLabel{tool->name, key, client.peer()});
      auto result = tool->call(arguments, call);
      if (result) {
        reply = success_line(id, tool->name, *result, call, stateless);
      } else {
        reply = compact(failure_message(id, result.error(), stateless));
        failure = error_kind(result.error());
      }
    } catch (const std::exception& e) {
      const JobFault failed{JobFault::Threw{std::string("the job ended by an exception: ") + e.what()}};
      const McpError error = to_mcp_error(failed, false);
      reply = compact(failure_message(id, error, stateless));
      failure = error_kind(error);
    }
    // A cancelled request gets no response; its job has still run to its end.
    // Logged before the response goes, so that the line comes before any
    // the client's answer leads to.
    const bool answered = client.forget_call(key, cancelled);
    if (log_) {
      log_->tool_call(key, tool->name, client.peer(), std::chrono::steady_clock::now() - received, answered, failure);
    }
    if (answered) {
      client.respond(std::move(reply), Response::Answer);
    } else {
      client.unanswered();
    }
  };
  EngineQueue::Handed handed;
  try {
    handed = queue_.hand_over(std::move(job));
  } catch (...) {
    client.forget_call(key, cancelled);
    throw;
  }
  if (handed == EngineQueue::Handed::Full) {
    client.forget_call(key, cancelled);
    client.respond(compact(failure_message(id, too_many_calls(), stateless)), Response::Answer);
  }
  return handed == EngineQueue::Handed::RunNow;
}

}  // namespace vantrel
