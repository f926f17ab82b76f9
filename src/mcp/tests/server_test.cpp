// Check the wire layer driven in memory: malformed input gets the right
// JSON-RPC error (or silence for a notification) and the server goes on;
// calls run beside the reading, and cancellation and progress behave.
#include "server.hpp"
#include "stdio_transport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "capture_records.hpp"
#include "engine.hpp"
#include "report_records.hpp"
#include "tool_call.hpp"
#include "tool_handler.hpp"
#include "tools.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

/// An output stream the test can watch while the server writes to it.
class WatchedOutput : public std::streambuf {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

  /// Waits until the output holds `needle` `times` times; false after a generous limit.
  bool wait_for(const std::string& needle, std::size_t times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      std::size_t seen = 0;
      for (auto at = text_.find(needle); at != std::string::npos && seen < times; at = text_.find(needle, at + 1)) {
        ++seen;
      }
      return seen == times;
    });
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = static_cast<char>(c);
      xsputn(&ch, 1);
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mutex_);
      text_.append(s, static_cast<std::size_t>(n));
    }
    changed_.notify_all();
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

std::vector<nlohmann::json> messages(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
const std::string initialized_reply =
    R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"vantrel-mcp","version":"2.1.0"},"instructions":"Use it."}})";
// The revision that has batches.
const std::string initialize_batches =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
const std::string last_ping = R"({"jsonrpc":"2.0","id":"last","method":"ping"})";
const std::string last_pong = R"({"jsonrpc":"2.0","id":"last","result":{}})";

/// Input that gives its text, then fails as a broken device would.
class FailingInput : public std::streambuf {
 public:
  explicit FailingInput(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("the device went away"); }

 private:
  std::string text_;
};

/// One server session over in-memory streams.
struct Wire {
  /// Serves `lines` to their end, or until reading fails after them when
  /// `read_fails`; gives what was written, one message a line.
  std::vector<nlohmann::json> serve(const std::vector<std::string>& lines,
                                    std::vector<ToolEntry> tools = all_tools(), bool read_fails = false) {
    std::string input;
    for (const auto& line : lines) input += line + "\n";
    FailingInput failing(input);
    std::istringstream whole(input);
    std::istream in(read_fails ? static_cast<std::streambuf*>(&failing) : whole.rdbuf());
    std::ostream out(&output);
    VantrelMcpServer server({"vantrel-mcp", "2.1.0", "Use it."}, *ToolTable::make(std::move(tools)), engine, queue,
                            tool_errors);
    served = serve_stdio(server, in, out);
    return messages(output.text());
  }

  // Never reached by these tests: a tool that got as far as the engine would fail to load it.
  std::shared_ptr<SharedEngine> engine =
      std::make_shared<SharedEngine>(Engine(std::filesystem::path("/nonexistent/libVantrel64.so"), SessionConfig{}, 0));
  EngineQueue queue{max_pending_calls};
  WatchedOutput output;
  std::expected<void, std::string> served;
  ToolErrors tool_errors = ToolErrors::JsonRpc;
};

TEST(Server, MalformedInputGetsItsErrorAndTheServerGoesOn) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    return text + "0" + std::string(depth, '}');
  };
  const std::string deep = nested(100'000);
  const std::string too_deep =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: the message nests arrays and objects deeper than 64 levels"}})";
  const auto nul_at = [](std::size_t column) {
    return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: parse error at line 1, column )" +
           std::to_string(column) + R"(: syntax error - unexpected NUL byte (U+0000); in a string it must be escaped as \\u0000"}})";
  };
  const std::string ping = R"({"jsonrpc":"2.0","id":15,"method":"ping")";
  // Named in the same order as tools/list gives them.
  std::string unknown_tool_data = R"("data":{"kind":"unknown_tool","retryable":false,"available":[)";
  for (const ToolEntry& tool : all_tools()) unknown_tool_data += "\"" + std::string(tool.name) + "\",";
  unknown_tool_data.back() = ']';
  unknown_tool_data += "}";
  // 100 000 keys in 1 MB: read key by key into an object that looks each
  // one up, as nlohmann's parser does, they take minutes; the path is last.
  std::string many_keys = R"({"jsonrpc":"2.0","id":16,"method":"tools/call","params":{"name":"open_capture","arguments":{)";
  for (unsigned key = 0; key < 100'000; ++key) {
    char member[16];
    std::snprintf(member, sizeof member, R"("%05x":0,)", key);
    many_keys += member;
  }
  many_keys += R"("path":"a\"b"}}})";
  const std::string unquotable =
      R"("error":{"code":-32602,"message":"parameter cannot be expressed in a command: parameter contains a double quote, which the command parser cannot escape","data":{"kind":"invalid_parameter","retryable":false,"reason":"parameter contains a double quote, which the command parser cannot escape"}}})";
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> replies;  // in any order
  } cases[] = {
      {{initialize, R"({"jsonrpc":"2.0","id":1,"method":"ping")"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: parse error at line 1, column 40: syntax error while parsing object - unexpected end of input; expected '}'"}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":1e400}})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: number overflow parsing '1e400'"}})"}},
      {{initialize, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: batches are not supported"}})"}},
      {{initialize, "42"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: a message must be a JSON object"}})"}},
      {{initialize, R"({"id":3,"method":"ping"})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"invalid request: `jsonrpc` must be \"2.0\""}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":null,"method":"ping"})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: `id` must be a string or an integer"}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":4,"method":7})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"invalid request: `method` must be a string"}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":[1]})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"invalid request: `params` must be an object"}})"}},
      // Without an id it is a notification, never answered, known or not.
      {{initialize, R"({"jsonrpc":"2.0","method":"ping"})", R"({"jsonrpc":"2.0","method":"no/such"})",
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"start_capture"}})"},
       {initialized_reply}},
      // A response from the client matches nothing this server sent.
      {{initialize, R"({"jsonrpc":"2.0","id":9,"result":{}})"}, {initialized_reply}},
      {{R"({"jsonrpc":"2.0","id":"d","method":"server/discover"})", initialize},
       {R"({"jsonrpc":"2.0","id":"d","error":{"code":-32601,"message":"method not found: server/discover"}})",
        initialized_reply}},
      {{R"({"jsonrpc":"2.0","id":1,"method":"ping"})", initialize},
       {R"({"jsonrpc":"2.0","id":1,"result":{}})", initialized_reply}},
      {{R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", initialize},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"the session is not initialised; send initialize first"}})",
        initialized_reply}},
      {{initialize, initialize},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":0,"error":{"code":-32600,"message":"the session is already initialised"}})"}},
      {{R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})"},
       {R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{}},"serverInfo":{"name":"vantrel-mcp","version":"2.1.0"},"instructions":"Use it."}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"nope"}})"},
       {initialized_reply, R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Unknown tool: nope",)" +
                               unknown_tool_data + "}}"}},
      {{initialize, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"close_capture","arguments":{"scope":"ALL"}}})"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"failed to deserialize parameters: `scope`: expected one of \"current\", \"all\", found the string \"ALL\""}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"open_capture","arguments":{"path":"a\"b"}}})"},
       {initialized_reply, R"({"jsonrpc":"2.0","id":8,)" + unquotable}},
      {{initialize, many_keys}, {initialized_reply, R"({"jsonrpc":"2.0","id":16,)" + unquotable}},
      // A NUL byte is refused wherever it stands, even after a whole message.
      {{initialize, ping + "}" + std::string(1, '\0') + "garbage"}, {initialized_reply, nul_at(ping.size() + 2)}},
      {{initialize, ping + R"(,"params":{"a":"x)" + std::string(1, '\0') + R"("}})"},
       {initialized_reply, nul_at(ping.size() + 18)}},
      // Nesting deeper than the limit is refused before any value is built,
      // wherever it stands and whatever follows it.
      {{initialize, R"({"a":)" + deep + R"(,"b":0})"}, {initialized_reply, too_deep}},
      {{R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping"})", initialize}, {too_deep, initialized_reply}},
      {{initialize, R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping"})"}, {initialized_reply, too_deep}},
      {{initialize, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_capture","arguments":{"path":)" +
                        deep + R"(,"x":0}}})"},
       {initialized_reply, too_deep}},
      {{initialize, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + objects(64) + "}"},
       {initialized_reply, too_deep}},
      // As deep as the limit allows, or brackets inside strings: read as usual.
      {{initialize, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)" + nested(62) + R"(,"b":0}})"},
       {initialized_reply, R"({"jsonrpc":"2.0","id":1,"result":{}})"}},
      {{initialize, R"({"jsonrpc":"2.0","id":"[[[\"{{{","method":"ping","params":{"a":")" + std::string(100, '[') + R"("}})"},
       {initialized_reply, R"({"jsonrpc":"2.0","id":"[[[\"{{{","result":{}})"}},
      {{initialize, std::string(10'000'000, ' ') + "{}"},
       {initialized_reply,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"message too large: more than 1048576 bytes"}})"}},
  };
  for (auto& c : cases) {
    Wire wire;
    c.lines.push_back(last_ping);
    c.replies.push_back(last_pong);
    const std::string shown = c.lines.front().substr(0, 80) + " / " + c.lines[1].substr(0, 80);
    auto written = wire.serve(c.lines);
    std::vector<nlohmann::json> expected;
    for (const auto& reply : c.replies) expected.push_back(nlohmann::json::parse(reply));
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << shown;
  }
}

TEST(Server, TheSessionIsSetUpOnlyByTheWholeInitialisationExchange) {
  const std::string notified = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string not_initialised = "the input closed before the session was initialised";
  struct Case {
    std::vector<std::string> lines;
    bool read_fails;
    const char* failure;  // null: the session ended normally
  } cases[] = {
      {{ping}, false, not_initialised.c_str()},
      {{initialize}, false, not_initialised.c_str()},
      {{notified, initialize}, false, not_initialised.c_str()},
      {{initialize, notified}, false, nullptr},
      {{ping}, true, "reading the input failed"},
      {{initialize}, true, "reading the input failed"},
      {{initialize, notified, ping}, true, nullptr},
  };
  for (const auto& c : cases) {
    Wire wire;
    wire.serve(c.lines, all_tools(), c.read_fails);
    const std::string shown = c.lines.front().substr(0, 60) + " ... (" + std::to_string(c.lines.size()) +
                              " lines, read fails " + (c.read_fails ? "yes" : "no") + ")";
    if (c.failure) {
      EXPECT_FALSE(wire.served) << shown;
      if (!wire.served) {
        EXPECT_EQ(wire.served.error(), c.failure) << shown;
      }
    } else {
      EXPECT_TRUE(wire.served) << shown << ": " << wire.served.error();
    }
  }
}

// Check that with tool errors as results every failure of a tool that was
// found, its arguments' included, is a result with isError and one text item
// (message, remedy or reason unless the message holds it, data), and an
// unknown tool still a JSON-RPC error.
TEST(Server, ToolErrorsAsResults) {
  const auto call = [](int id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
  };
  const auto failed = [](int id, const std::string& text) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"result", {{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", true}}}};
  };
  // A tool that fails as `error` says, whatever it is sent.
  const auto failing = [](std::string_view name, ToolFailure error) {
    return ToolEntry{.name = name, .call = [error](const Json&, ToolCall&) -> std::expected<Json, McpError> {
                       return std::unexpected(to_mcp_error(error, false));
                     }};
  };
  Wire wire;
  wire.tool_errors = ToolErrors::Result;
  std::vector<ToolEntry> tools = all_tools();
  tools.push_back(failing("full", Error(Error::PageLimitReached{})));
  tools.push_back(failing("broken", JobFault{JobFault::Poisoned{}}));
  tools.push_back(failing("grouped", Error(Error::InvalidArgument{"group_by", "names 5 columns, more than 4"})));
  auto replies = wire.serve({initialize, call(1, "wait_for_capture", R"({"timeout_seconds":"x"})"),
                             call(2, "export_waveform_image", R"({"path":"shot"})"), call(3, "full", "{}"),
                             call(4, "broken", "{}"), call(5, "nope", "{}"), call(6, "grouped", "{}"),
                             call(7, "close_capture", "{}"), last_ping},
                            std::move(tools));
  std::vector<nlohmann::json> expected = {
      nlohmann::json::parse(initialized_reply),
      failed(1,
             "failed to deserialize parameters: `timeout_seconds`: expected an unsigned 64-bit integer, found the "
             "string \"x\"\n"
             R"({"kind":"invalid_parameter","retryable":false,"parameter":"/timeout_seconds","reason":"expected an )"
             R"(unsigned 64-bit integer, found the string \"x\""})"),
      failed(2,
             "the image path must name a file with an extension, such as .png\n"
             R"({"kind":"invalid_parameter","retryable":false,"reason":"the image path must name a file with an )"
             R"(extension, such as .png"})"),
      failed(3,
             "the application is holding its maximum number of pages; close one first\n"
             "call close_capture, then retry\n"
             R"({"kind":"page_limit_reached","retryable":false,"remedy":"call close_capture, then retry"})"),
      failed(4, "the engine lock was poisoned by an earlier panic"),
      nlohmann::json::parse(R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: nope"}})"),
      failed(6,
             "invalid group_by: names 5 columns, more than 4\n"
             R"({"kind":"invalid_parameter","retryable":false,"parameter":"group_by","reason":"names 5 columns, )"
             R"(more than 4"})"),
      failed(7,
             "failed to deserialize parameters: missing property `scope`\n"
             R"({"kind":"invalid_parameter","retryable":false,"parameter":"/scope","reason":"missing property `scope`"})"),
      nlohmann::json::parse(last_pong),
  };
  // The calls run beside the reading, so their answers come in any order.
  const auto by_text = [](const nlohmann::json& a, const nlohmann::json& b) { return a.dump() < b.dump(); };
  // The unknown tool's data lists every tool; only its kind matters here.
  for (auto& reply : replies) {
    if (reply["id"] == 5) {
      EXPECT_EQ(reply["error"]["data"]["kind"], "unknown_tool");
      reply["error"].erase("data");
    }
  }
  std::sort(replies.begin(), replies.end(), by_text);
  std::sort(expected.begin(), expected.end(), by_text);
  EXPECT_EQ(replies, expected);
}

/// A query_transactions that reads its arguments as the real one does and
/// answers without the engine: "read" and the filters' count.
std::expected<Ack, ToolFailure> query_read(TransactionQuery query, ToolCall&) {
  return Ack{true, "read " + std::to_string(query.filters.size())};
}

ToolEntry reading_query_tool() {
  return ToolEntry{.name = "query_transactions", .call = [](const Json& arguments, ToolCall& call) {
                     return handler<query_read>.call(arguments, call, false);
                   }};
}

// Check that every property of the arguments that the tool left out is named
// in a text item after the record's and in _meta, beside a stateless
// revision's own members there; a call without one has neither.
TEST(Server, IgnoredArgumentsAreNamedInTheResult) {
  using nlohmann::json;
  const auto call = [](int id, const std::string& arguments, const std::string& meta) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"query_transactions","arguments":)" + arguments + meta + "}}";
  };
  const std::string modern = R"(,"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"})";
  const std::string filter_note =
      R"(the argument "filter" is not one of query_transactions's and was ignored; did you mean "filters"?)";
  const std::string zzz_note = R"(the argument "zzz" is not one of query_transactions's and was ignored)";
  const std::string colum_note =
      R"(the property "colum" in /filters/1 is not one of query_transactions's there and was ignored; did you )"
      R"(mean "column"?)";
  Wire wire;
  std::vector<ToolEntry> tools;
  tools.push_back(reading_query_tool());
  auto replies = wire.serve({initialize, call(1, R"({"filter":[{"contains":"x"}],"limit":5})", ""),
                             call(2, R"({"zzz":1,"filters":[{"contains":"a"},{"colum":"Type","contains":"b"}]})", ""),
                             call(3, R"({"filter":[]})", modern), call(4, R"({"limit":5})", ""),
                             call(5, R"({"limit":5})", modern)},
                            std::move(tools));
  ASSERT_EQ(replies.size(), 6u);
  const auto result_of = [&](int id) {
    for (const auto& reply : replies) {
      if (reply["id"] == id) return reply["result"];
    }
    return json();
  };
  EXPECT_EQ(result_of(1), json({{"content",
                                 {{{"type", "text"}, {"text", R"({"ok":true,"detail":"read 0"})"}},
                                  {{"type", "text"}, {"text", filter_note}}}},
                                {"structuredContent", {{"ok", true}, {"detail", "read 0"}}},
                                {"isError", false},
                                {"_meta", {{"vantrel/ignored_arguments", {filter_note}}}}}));
  const json two = result_of(2);
  EXPECT_EQ(two["content"][1]["text"], zzz_note + "\n" + colum_note);
  EXPECT_EQ(two["_meta"], json({{"vantrel/ignored_arguments", {zzz_note, colum_note}}}));
  EXPECT_EQ(two["structuredContent"]["detail"], "read 2");
  const json three = result_of(3);
  EXPECT_EQ(three["resultType"], "complete");
  EXPECT_EQ(three["_meta"], json({{"io.modelcontextprotocol/serverInfo", {{"name", "vantrel-mcp"}, {"version", "2.1.0"}}},
                                  {"vantrel/ignored_arguments", {filter_note}}}));
  EXPECT_EQ(three["content"][1]["text"], filter_note);
  for (int plain : {4, 5}) {
    const json result = result_of(plain);
    EXPECT_EQ(result["content"].size(), 1u) << plain;
    EXPECT_FALSE(result.contains("_meta") && result["_meta"].contains("vantrel/ignored_arguments")) << plain;
  }
}

/// A tool that waits until the output shows `awaited`, then answers whether it did.
ToolEntry waiting_tool(WatchedOutput& output, std::string awaited, std::atomic<bool>& finished) {
  return ToolEntry{.name = "wait",
                   .call = [&output, awaited, &finished](const Json&, ToolCall& call) -> std::expected<Json, McpError> {
                     const bool seen = output.wait_for(awaited);
                     call.progress(1, 3, "one");
                     call.progress(1, 3, "one again");  // not a rise: dropped
                     call.progress(2, 3, "two");
                     finished = true;
                     return Json{{"seen", seen}};
                   }};
}

TEST(Server, PingAnswersWhileAToolCallRuns) {
  Wire wire;
  std::atomic<bool> finished = false;
  std::vector<ToolEntry> tools;
  tools.push_back(waiting_tool(wire.output, R"("id":2)", finished));
  auto written = wire.serve({initialize, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait"}})",
                             R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
                            std::move(tools));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1], nlohmann::json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  EXPECT_EQ(written[2], nlohmann::json::parse(
                            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{\"seen\":true}"}],"structuredContent":{"seen":true},"isError":false}})"));
}

TEST(Server, ACancelledCallRunsToItsEndWithoutAResponse) {
  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait","_meta":{"progressToken":"p"}}})";
  const std::string pong = R"({"jsonrpc":"2.0","id":2,"result":{}})";
  // Alone, or in a batch whose other answers still come.
  struct Case {
    std::string initialize;
    std::string sent;
    std::vector<std::string> written;  // after initialize's answer
  } cases[] = {
      {initialize, call, {pong}},
      {initialize_batches, "[" + call + R"(,{"jsonrpc":"2.0","id":3,"method":"ping"}])",
       {pong, R"([{"jsonrpc":"2.0","id":3,"result":{}}])"}},
  };
  for (const auto& c : cases) {
    Wire wire;
    std::atomic<bool> finished = false;
    std::vector<ToolEntry> tools;
    tools.push_back(waiting_tool(wire.output, R"("id":2)", finished));
    auto written = wire.serve({c.initialize, c.sent,
                               R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                               R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
                              std::move(tools));
    EXPECT_TRUE(finished) << c.sent;
    std::vector<nlohmann::json> expected = {written.front()};
    for (const auto& line : c.written) expected.push_back(nlohmann::json::parse(line));
    EXPECT_EQ(written, expected) << c.sent;
  }
}

/// `lines` served after an initialize that settles on 2025-03-26, and what
/// was written after its answer, each array sorted.
std::vector<nlohmann::json> after_batch_initialize(std::vector<std::string> lines, std::vector<ToolEntry> tools) {
  Wire wire;
  lines.insert(lines.begin(), initialize_batches);
  auto written = wire.serve(lines, std::move(tools));
  written.erase(written.begin());
  for (auto& message : written) {
    if (message.is_array()) std::sort(message.begin(), message.end());
  }
  return written;
}

// Check that once initialize settles on 2025-03-26 a batch is answered by one
// array of a response for each request and for each item that is not a
// message, nothing for its notifications; an empty one is refused, one of
// notifications only answered by nothing, and a request of a stateless
// revision is refused inside one. Before that, or in another revision, a
// batch is refused as a whole.
TEST(Server, BatchesAreServedInTheRevisionThatHasThem) {
  const auto tools = [] {
    std::vector<ToolEntry> tools;
    tools.push_back(ToolEntry{.name = "echo", .call = [](const Json& arguments, ToolCall&) -> std::expected<Json, McpError> {
                                return arguments;
                              }});
    return tools;
  };
  const std::string notification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string refused =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: batches are not supported"}})";
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> written;
  } cases[] = {
      {{"[" + notification + R"(,{"jsonrpc":"2.0","id":1,"method":"ping"},42,)"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"n":1}}},)"
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"n":2}}}])"},
       {R"([{"jsonrpc":"2.0","id":1,"result":{}},)"
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: a message must be a JSON object"}},)"
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\"n\":1}"}],"structuredContent":{"n":1},"isError":false}},)"
        R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"{\"n\":2}"}],"structuredContent":{"n":2},"isError":false}}])"}},
      {{"[]"},
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: a batch must hold at least one message"}})"}},
      {{"[" + notification + "," + notification + "]", last_ping}, {last_pong}},
      {{R"([{"jsonrpc":"2.0","id":"m","method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}}])"},
       {R"([{"jsonrpc":"2.0","id":"m","error":{"code":-32600,"message":"invalid request: a request of a stateless revision cannot be in a batch"}}])"}},
  };
  for (const auto& c : cases) {
    std::vector<nlohmann::json> expected;
    for (const auto& line : c.written) expected.push_back(nlohmann::json::parse(line));
    for (auto& message : expected) {
      if (message.is_array()) std::sort(message.begin(), message.end());
    }
    EXPECT_EQ(after_batch_initialize(c.lines, tools()), expected) << c.lines.front();
  }
  // Before initialize, as always (another revision: MalformedInputGetsItsErrorAndTheServerGoesOn).
  Wire before;
  EXPECT_EQ(before.serve({R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", initialize_batches})[0],
            nlohmann::json::parse(refused));
}

TEST(Server, ProgressIsSentOnlyForAProgressTokenAndOnlyWhenItRises) {
  for (bool with_token : {true, false}) {
    Wire wire;
    std::atomic<bool> finished = false;
    std::vector<ToolEntry> tools;
    tools.push_back(waiting_tool(wire.output, "vantrel-mcp", finished));
    const std::string meta = with_token ? R"(,"_meta":{"progressToken":7})" : "";
    auto written = wire.serve(
        {initialize, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait")" + meta + "}}"},
        std::move(tools));
    std::vector<nlohmann::json> progress;
    for (const auto& m : written) {
      if (m.value("method", "") == "notifications/progress") progress.push_back(m["params"]);
    }
    const auto expected = with_token ? nlohmann::json::parse(
                                           R"([{"progressToken":7,"progress":1.0,"total":3.0,"message":"one"},
                                               {"progressToken":7,"progress":2.0,"total":3.0,"message":"two"}])")
                                     : nlohmann::json::array();
    EXPECT_EQ(nlohmann::json(progress), expected) << "with token " << with_token;
  }
}

TEST(Server, CallsRunInTheOrderTheyWereRead) {
  Wire wire;
  std::mutex mutex;
  std::vector<int> order;
  std::vector<ToolEntry> tools;
  tools.push_back(ToolEntry{.name = "note", .call = [&](const Json& arguments, ToolCall&) -> std::expected<Json, McpError> {
                              std::lock_guard lock(mutex);
                              order.push_back(arguments["n"].get<int>());
                              return Json::object();
                            }});
  std::vector<std::string> lines = {initialize};
  std::vector<int> sent;
  for (int n = 0; n < 200; ++n) {
    lines.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(n + 1) +
                    R"(,"method":"tools/call","params":{"name":"note","arguments":{"n":)" + std::to_string(n) + "}}}");
    sent.push_back(n);
  }
  wire.serve(lines, std::move(tools));
  EXPECT_EQ(order, sent);
}

/// Shut until opened, once.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

/// Input that gives its first part; once that is read it opens `read`, and
/// gives the rest when the output holds `answers` responses.
class TwoPartInput : public std::streambuf {
 public:
  TwoPartInput(std::string first, Gate& read, WatchedOutput& output, std::size_t answers, std::string rest)
      : first_(std::move(first)), rest_(std::move(rest)), read_(read), output_(output), answers_(answers) {
    setg(first_.data(), first_.data(), first_.data() + first_.size());
  }

 protected:
  int_type underflow() override {
    if (gptr() == rest_.data() + rest_.size()) return traits_type::eof();
    read_.open();
    output_.wait_for(R"({"jsonrpc":"2.0","id":)", answers_);
    setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
    return traits_type::to_int_type(rest_.front());
  }

 private:
  std::string first_;
  std::string rest_;
  Gate& read_;
  WatchedOutput& output_;
  std::size_t answers_;
};

TEST(Server, CallsBeyondThePendingLimitAreAnsweredBusyAtOnce) {
  Wire wire;
  Gate read;
  std::vector<ToolEntry> tools;
  tools.push_back(ToolEntry{.name = "block", .call = [&read](const Json&, ToolCall&) -> std::expected<Json, McpError> {
                                       read.wait();
                              return Json::object();
                            }});
  const auto call = [](const std::string& id) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"block"}})" + "\n";
  };
  // The limit's worth of calls wait; the one after them is refused. Once
  // they have ended, a call is taken again.
  std::string first = initialize + "\n";
  for (std::size_t i = 1; i <= max_pending_calls; ++i) first += call(std::to_string(i));
  first += call(R"("over")");
  TwoPartInput input(first, read, wire.output, 1 + max_pending_calls + 1, call(R"("after")"));
  std::istream in(&input);
  std::ostream out(&wire.output);
  VantrelMcpServer server({"vantrel-mcp", "2.1.0", "Use it."}, *ToolTable::make(std::move(tools)), wire.engine,
                          wire.queue);
  (void)serve_stdio(server, in, out);

  const auto written = messages(wire.output.text());
  ASSERT_EQ(written.size(), 1 + max_pending_calls + 2);
  std::size_t answered = 0;
  for (const auto& m : written) {
    if (m["id"] == "over") {
      EXPECT_EQ(m, nlohmann::json::parse(
                       R"({"jsonrpc":"2.0","id":"over","error":{"code":-32603,"message":"the server has too many calls waiting (256); retry the command","data":{"kind":"busy","retryable":true,"status_code":1004}}})"));
    } else if (m["id"] != 0) {
      EXPECT_TRUE(m.contains("result")) << m;
      ++answered;
    }
  }
  EXPECT_EQ(answered, max_pending_calls + 1);
}

}  // namespace
}  // namespace vantrel
