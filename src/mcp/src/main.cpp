// vantrel-mcp: serves one running Zelkor application to one MCP client over
// standard input and output. Loads nothing until the first tool call.
#include <CLI/CLI.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "docs_option.hpp"
#include "engine.hpp"
#include "engine_queue.hpp"
#include "parser_arguments.hpp"
#include "parser_options.hpp"
#include "platform_start.hpp"
#include "platform_text.hpp"
#include "server.hpp"
#include "signal_cleanup.hpp"
#include "stdio_transport.hpp"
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
    "it twice.";

// What the manual page says beyond the declarations.
constexpr ManSection manual_sections[] = {
    {"DESCRIPTION",
     "Speaks MCP (newline-delimited JSON-RPC 2.0) on standard input and output and writes nothing else there. "
     "It loads the client library and connects on the first tool call, and reconnects after the connection is lost. "
     "Register it with an MCP host by giving this program and its options."},
    {"EXIT STATUS",
     "0 when the input ended after a session; 1 when the session failed, or when the help or the version could not "
     "be written; 2 for a usage error."},
    {"ENVIRONMENT",
     "VANTREL_LIBRARY: the client library to load when --library is not given.\n\n"
     "TMPDIR: where query_transactions makes the folder of the file the application writes the report to."},
    {"SEE ALSO", "vantrel(1)"},
};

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
  start_platform();
  CLI::App app{"Serve a running Zelkor application over MCP", "vantrel-mcp"};
  // A path such as /opt/zelkor/libVantrel64.so is a path on Windows too, not an option.
  app.allow_windows_style_options(false);
  app.set_help_flag("--help", "Print this help message and exit");
  app.set_version_flag("--version", version_line("vantrel-mcp"));
  add_docs_option(app, version_line("vantrel-mcp"), manual_sections);

  ConnectionOptions cli;
  add_connection_options(app, cli, 300);
  std::string tool_errors = "jsonrpc";
  app.add_option("--tool-errors", tool_errors,
                 "How a failed tool call is answered: jsonrpc, a JSON-RPC error; result, a tool result with "
                 "isError and the error's data in its text, for hosts that drop an error's data")
      ->type_name("MODE")
      ->check(CLI::IsMember({"result", "jsonrpc"}))
      ->default_str("jsonrpc");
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

  std::optional<std::filesystem::path> library_path;
  if (cli.library) library_path = path_from_utf8(*cli.library);
  auto engine = std::make_shared<SharedEngine>(
      Engine(std::move(library_path), server_session_config(cli.timeout), app_type_code(cli)));
  EngineQueue queue(max_pending_calls);
  VantrelMcpServer server({"vantrel-mcp", program_version, instructions}, std::move(*tools), std::move(engine), queue,
                          tool_errors == "result" ? ToolErrors::Result : ToolErrors::JsonRpc);
  auto served = serve_stdio(server, std::cin, std::cout);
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
