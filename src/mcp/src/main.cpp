// vantrel-mcp: serves one running Zelkor application to one MCP client over
// standard input and output. Loads nothing until the first tool call.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_type.hpp"
#include "capture_tools.hpp"
#include "engine.hpp"
#include "server.hpp"
#include "worker_pool.hpp"

namespace vantrel {
namespace {

constexpr std::string_view instructions =
    "Drives one running Zelkor logic analyzer application over Vantrel. The underlying library holds a single "
    "connection and cannot run commands concurrently, so calls are serialised. Errors carry a data object with "
    "`kind` and `retryable`; `retryable: true` means wait and send the identical call again. `retryable: false` on a "
    "timeout is not a plain failure: the command reached the application and may have run, so check the current "
    "state -- with capture_status or query_transactions -- before deciding what to do. Sending it again could apply "
    "it twice.";

// Jobs wait for the engine lock on their own threads; more than this many
// calls in flight wait for a thread instead.
constexpr std::size_t max_workers = 64;

/// The command line.
struct Cli {
  std::optional<std::string> library;
  std::string app_type = "alder";
  std::uint64_t timeout = 300;
};

/// The code of an --app-type value, which the parser has already checked.
std::uint32_t app_type_code_of(std::string_view option) {
  for (const auto& entry : app_types) {
    if (entry.option == option) return entry.code;
  }
  return app_types[0].code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serve a running Zelkor application over MCP", "vantrel-mcp"};
  app.set_help_flag("--help", "Print this help message and exit");
  app.set_version_flag("--version", "2.1.0");

  Cli cli;
  app.add_option("--library", cli.library,
                 "Path to the client library. Falls back to VANTREL_LIBRARY, then the platform default name")
      ->type_name("LIBRARY");
  std::vector<std::string> app_type_names;
  for (const auto& entry : app_types) app_type_names.emplace_back(entry.option);
  app.add_option("--app-type", cli.app_type, "Which application to connect to. Defaults to the library's own default")
      ->type_name("APP_TYPE")
      ->check(CLI::IsMember(app_type_names))
      ->default_str("alder");
  app.add_option("--timeout", cli.timeout, "Seconds to wait for one command. Raise it for a large *FILE:LOAD")
      ->type_name("TIMEOUT")
      ->default_str("300");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  auto pool = WorkerPool::start(max_workers);
  if (!pool) {
    std::cerr << "Failed building the Runtime: " << pool.error() << '\n' << std::flush;
    return 1;
  }

#ifdef SIGPIPE
  // A client that stops reading must not kill a job half way; writes then
  // simply fail.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);

  std::optional<std::filesystem::path> library_path;
  if (cli.library) library_path = std::filesystem::path(*cli.library);
  auto engine = std::make_shared<SharedEngine>(
      Engine(std::move(library_path), server_session_config(cli.timeout), app_type_code_of(cli.app_type)));
  VantrelMcpServer server({"vantrel-mcp", "2.1.0", instructions}, capture_tools(), std::move(engine), **pool);
  auto served = server.serve(std::cin, std::cout);
  if (!served) {
    std::cerr << "Error: " << served.error() << '\n' << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace vantrel

int main(int argc, char** argv) { return vantrel::main(argc, argv); }
