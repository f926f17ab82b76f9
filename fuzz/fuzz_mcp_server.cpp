// The MCP server's reading of its input, any bytes at all, served in memory
// with every tool and a client library that cannot load: whatever comes in,
// what goes out is JSON-RPC 2.0 messages, one complete object a line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "engine_queue.hpp"
#include "require.hpp"
#include "server.hpp"
#include "stdio_transport.hpp"
#include "tools.hpp"
#include "utf8.hpp"
#include "version.hpp"

namespace vantrel {
namespace {

constexpr std::string_view initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})"
    "\n";

void check_message(std::string_view line) {
  require(!check_utf8(line), "a message is UTF-8");
  const Json message = Json::parse(line, nullptr, false);
  require(!message.is_discarded() && message.is_object(), "a message is one JSON object");
  const auto version = message.find("jsonrpc");
  require(version != message.end() && *version == "2.0", "a message is JSON-RPC 2.0");
  if (const auto method = message.find("method"); method != message.end()) {
    require(*method == "notifications/progress" && !message.contains("id"), "the only notification is progress");
    return;
  }
  const auto id = message.find("id");
  require(id != message.end() && (id->is_null() || id->is_string() || id->is_number_integer()),
          "a response carries its request's id");
  const bool result = message.contains("result");
  const auto error = message.find("error");
  require(result != (error != message.end()), "a response has a result or an error");
  if (!result) {
    require(error->is_object() && (*error)["code"].is_number_integer() && (*error)["message"].is_string(),
            "an error has a code and a message");
  }
}

void check(std::string_view bytes) {
  // One server for every input, as its construction costs far more than a
  // short input: it keeps no state between sessions, and its engine none
  // while the library cannot load.
  static EngineQueue queue(max_pending_calls);
  static VantrelMcpServer server(
      {"vantrel-mcp", program_version, "Fuzzing."}, *ToolTable::make(all_tools()),
      std::make_shared<SharedEngine>(Engine(std::filesystem::path("/nonexistent/libVantrel64.so"), SessionConfig{}, 0)),
      queue);
  // The first byte chooses whether the session starts initialised, so both
  // states are reached without the fuzzer having to write the handshake.
  std::string text;
  if (!bytes.empty() && (bytes.front() & 1)) text = initialize;
  if (!bytes.empty()) bytes.remove_prefix(1);
  text += bytes;

  std::istringstream in(text);
  std::ostringstream out;
  (void)serve_stdio(server, in, out);

  std::string_view written = out.view();
  require(written.empty() || written.back() == '\n', "every message ends its line");
  while (!written.empty()) {
    const std::size_t lf = written.find('\n');
    check_message(written.substr(0, lf));
    written.remove_prefix(lf + 1);
  }
}

}  // namespace
}  // namespace vantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
