// vantrel-mcp: serves one running Zelkor application to one MCP client over
// standard input and output. Loads nothing until the first tool call.
#include <CLI/CLI.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "command_trace.hpp"
#include "docs_option.hpp"
#include "engine.hpp"
#include "engine_queue.hpp"
#include "http_transport.hpp"
#include "parser_arguments.hpp"
#include "parser_options.hpp"
#include "platform_start.hpp"
#include "platform_text.hpp"
#include "server.hpp"
#include "server_log.hpp"
#include "signal_cleanup.hpp"
#include "stdio_transport.hpp"
#include "token_file.hpp"
#include "tools.hpp"
#include "version.hpp"

#ifdef _WIN32
#include "platform_text_win32.hpp"
#endif

namespace vantrel {
namespace {

constexpr std::string_view instructions =
    "Drives one running Zelkor logic analyzer application over Vantrel. The underlying library holds a single "
    "connection and cannot run commands concurrently, so calls are serialised. Errors carry a data object with "
    "`kind` and `retryable`; `retryable: true` means wait and send the identical call again. `retryable: false` on a "
    "timeout is not a plain failure: the command reached the application and may have run, so check the current "
    "state -- with capture_status or query_transactions -- before deciding what to do. Sending it again could apply "
    "it twice. Clients commonly give up on a call after 60 s, so wait in steps of at most 30 s (wait_for_capture "
    "with `timeout_seconds` 30 or less) and call it again while `settled` is false.";

// What the manual page says beyond the declarations.
constexpr ManSection manual_sections[] = {
    {"DESCRIPTION",
     "Speaks MCP (newline-delimited JSON-RPC 2.0) on standard input and output and writes nothing else there; "
     "standard error carries the lines of --log-level, each starting with the UTC time and the level. "
     "It loads the client library and connects on the first tool call, and reconnects after the connection is lost. "
     "Register it with an MCP host by giving this program and its options."},
    {"EXIT STATUS",
     "0 when the input ended after a session; 1 when the session failed, or when the help or the version could not "
     "be written; 2 for a usage error."},
    {"ENVIRONMENT",
     "VANTREL_LIBRARY: the client library to load when --library is not given.\n\n"
     "VANTREL_TRACE: the trace file when --trace is not given.\n\n"
     "VANTREL_MCP_TOKEN: the bearer token of --http when --token-file is not given.\n\n"
     "TMPDIR: where query_transactions makes the folder of the file the application writes the report to."},
    {"SEE ALSO", "vantrel(1)"},
};

/// Serves over HTTP as the options say: the token from the file, else the
/// environment; fails with the reason a setting cannot be used.
std::expected<void, std::string> serve_over_http(VantrelMcpServer& server, const std::string& listen,
                                                 const std::optional<std::string>& token_file,
                                                 std::vector<std::string> allowed_origins,
                                                 std::chrono::milliseconds idle_timeout) {
  HttpSettings settings;
  settings.listen = *parse_listen_address(listen);
  settings.allowed_origins = std::move(allowed_origins);
  settings.idle_timeout = idle_timeout;
  std::optional<std::string> token;
  std::string source = "VANTREL_MCP_TOKEN";
  if (token_file) {
    auto line = read_token_file(path_from_utf8(*token_file));
    if (!line) return std::unexpected(std::move(line.error()));
    token = std::move(*line);
    source = "the token file " + *token_file;
  } else {
    token = environment_variable("VANTREL_MCP_TOKEN");
  }
  if (token) {
    auto checked = checked_token(std::move(*token), source);
    if (!checked) return std::unexpected(std::move(checked.error()));
    settings.token = std::move(*checked);
  }
  if (auto refused = refused_without_token(settings.listen, settings.token.has_value())) {
    return std::unexpected(std::move(*refused));
  }
  return serve_http(server, settings, std::cerr);
}

}  // namespace

int run(int argc, char** argv) {
#ifdef __GLIBC__
  // Jobs run one at a time, on whichever thread reads a call to an idle
  // engine: an arena of its own for every thread would only keep what the
  // jobs freed in more places.
  mallopt(M_ARENA_MAX, 1);
#endif
  // A signal while a query waits for its export removes the file first.
  install_signal_cleanup();
  // A protocol message is one line ending in "\n" alone, both ways.
  use_binary_stdio();
  std::ios::sync_with_stdio(false);
  // The log writes standard error from whichever thread runs a job: tied to
  // standard output, each of its lines would flush the protocol's stream
  // outside the transport's lock, beside a thread writing to it.
  std::cerr.tie(nullptr);
  start_platform();
  CLI::App app{"Serve a running Zelkor application over MCP", "vantrel-mcp"};
  // A path such as /opt/zelkor/libVantrel64.so is a path on Windows too, not an option.
  app.allow_windows_style_options(false);
  app.set_help_flag("--help", "Print this help message and exit");
  app.set_version_flag("--version", version_line("vantrel-mcp"));
  add_docs_option(app, version_line("vantrel-mcp"), manual_sections);

  ConnectionOptions cli;
  add_connection_options(app, cli, 300);
  std::string level_name = "warn";
  app.add_option("--log-level", level_name,
                 "What to write on standard error: error, only a fault that stops the server running calls; warn, "
                 "also a trace that stops; info, also each connection made, made again and dropped, each call "
                 "cancelled, each line refused and, with --http, each client connecting and leaving and each request "
                 "refused with its status; debug, also each tool call with its duration")
      ->type_name("LEVEL")
      ->check(CLI::IsMember({"error", "warn", "info", "debug"}))
      ->default_str("warn");
  std::string tool_errors = "jsonrpc";
  app.add_option("--tool-errors", tool_errors,
                 "How a failed tool call is answered: jsonrpc, a JSON-RPC error; result, a tool result with "
                 "isError and the error's data in its text, for hosts that drop an error's data")
      ->type_name("MODE")
      ->check(CLI::IsMember({"result", "jsonrpc"}))
      ->default_str("jsonrpc");
  std::optional<std::string> http;
  auto* http_option =
      app.add_option("--http", http,
                     "Serve MCP over HTTP at http://ADDRESS:PORT/mcp instead of on standard input and output; "
                     "ADDRESS defaults to 127.0.0.1, port 0 picks a free one")
          ->type_name("[ADDRESS:]PORT")
          ->check(CLI::Validator(
              [](std::string& text) {
                auto address = parse_listen_address(text);
                return address ? std::string() : address.error();
              },
              "", ""));
  std::optional<std::string> token_file;
  app.add_option("--token-file", token_file,
                 "With --http: the bearer token every request must carry is this file's first line (the file "
                 "must be private to its owner). Falls back to VANTREL_MCP_TOKEN")
      ->type_name("FILE")
      ->needs(http_option);
  std::vector<std::string> allowed_origins;
  app.add_option("--allow-origin", allowed_origins,
                 "With --http: an origin besides the loopback ones, such as https://agent.example.com, from which "
                 "browsers may send requests; may be given again")
      ->type_name("ORIGIN")
      ->needs(http_option);
  // For the tests: how long a connection may send no whole request, in ms.
  std::uint64_t idle_timeout_ms = 30'000;
  app.add_option("--idle-timeout-ms", idle_timeout_ms)->group("")->needs(http_option);
  try {
    parse_command_line(app, argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help, version and the documents end the program successfully once
    // written; every usage error exits with the conventional status 2.
    if (app.exit(e) != 0) return 2;
    // Help that was lost on a full disk must not pass for written.
    if (!std::cout.flush()) {
      const int cause = errno;
      std::cerr << "Error: could not write to standard output";
      if (cause != 0) std::cerr << ": " << std::generic_category().message(cause);
      std::cerr << '\n' << std::flush;
      return 1;
    }
    return 0;
  }

  auto tools = ToolTable::make(all_tools());
  if (!tools) {
    std::cerr << "Error: " << tools.error() << '\n' << std::flush;
    return 1;
  }

#ifdef SIGPIPE
  // A client that stops reading must not kill a job half way; writes then
  // simply fail.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  // The log and the trace outlive the engine, whose sessions write to them.
  ServerLog log(std::cerr, *log_level(level_name));
  std::optional<CommandTrace> trace;
  if (const auto path = trace_path(cli.trace)) {
    auto opened = CommandTrace::open(*path, [&log](const std::string& message) { log.trace_stopped(message); });
    if (opened) {
      trace.emplace(std::move(*opened));
    } else {
      log.trace_stopped(opened.error());
    }
  }

  std::optional<std::filesystem::path> library_path;
  if (cli.library) library_path = path_from_utf8(*cli.library);
  auto engine = std::make_shared<SharedEngine>(
      Engine(std::move(library_path), server_session_config(cli.timeout), app_type_code(cli),
             // One line beyond the fatal reports, for a setting that would otherwise be dropped without a word.
             [&log](const std::string& line) { log.library_passed_over(line); }, trace ? &*trace : nullptr,
             &log));
  EngineQueue queue(max_pending_calls);
  VantrelMcpServer server({"vantrel-mcp", program_version, instructions}, std::move(*tools), std::move(engine), queue,
                          tool_errors == "result" ? ToolErrors::Result : ToolErrors::JsonRpc, &log);
  const auto served = http ? serve_over_http(server, *http, token_file, std::move(allowed_origins),
                                             std::chrono::milliseconds(idle_timeout_ms))
                          : serve_stdio(server, std::cin, std::cout);
  if (!served) {
    std::cerr << "Error: " << served.error() << '\n' << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace vantrel

#ifdef _WIN32
// Windows gives the arguments as UTF-16 only to wmain; main would get them
// in the ANSI code page, which most of Unicode does not survive.
int wmain(int argc, wchar_t** argv) {
  vantrel::Utf8Arguments args(argc, argv);
  return vantrel::run(args.argc(), args.argv());
}
#else
int main(int argc, char** argv) { return vantrel::run(argc, argv); }
#endif
