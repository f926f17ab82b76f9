// vantrel: the command-line front end. Parses the command line, loads the
// client library, opens one session, runs one subcommand, prints, exits.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter.hpp"
#include "app_type.hpp"
#include "clock.hpp"
#include "error.hpp"
#include "ffi.hpp"
#include "session.hpp"

namespace vantrel {
namespace {

using Adapter = VantrelAdapter<DynVisa, SystemClock>;
using Done = std::expected<void, Error>;
using Action = std::function<Done(Adapter&)>;

/// A failure as the user sees it: what went wrong, then why, outermost first.
struct Failure {
  std::string message;
  std::vector<std::string> causes;
};

Failure with_causes(std::string message, const Error& error) {
  Failure f{std::move(message), {error.message()}};
  if (auto source = error.source()) f.causes.push_back(*source);
  return f;
}

Failure from_error(const Error& error) {
  Failure f{error.message(), {}};
  if (auto source = error.source()) f.causes.push_back(*source);
  return f;
}

void report(const Failure& f) {
  std::string out = "Error: " + f.message + "\n";
  if (!f.causes.empty()) {
    out += "\nCaused by:\n";
    for (std::size_t i = 0; i < f.causes.size(); ++i) {
      if (f.causes.size() == 1) {
        out += "    " + f.causes[i] + "\n";
      } else {
        std::string n = std::to_string(i);
        out += std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n + ": " + f.causes[i] + "\n";
      }
    }
  }
  std::cerr << out << std::flush;
}

/// Accepts whole numbers of seconds only; the parser alone would let "-1"
/// wrap around to a huge unsigned value.
const CLI::Validator whole_seconds(
    [](const std::string& value) -> std::string {
      std::uint64_t seconds = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      bool whole = !value.empty() && value.front() != '-' && ec == std::errc() && end == value.data() + value.size();
      return whole ? "" : "expected a whole number of seconds, 0 or more; got " + value;
    },
    "SECONDS");

struct GlobalOptions {
  std::optional<std::string> library;
  AppType app_type = AppType::Alder;
  std::uint64_t timeout = 30;
};

int connect_and_run(const GlobalOptions& options, const Action& action) {
  std::optional<std::filesystem::path> library;
  if (options.library) library = std::filesystem::path(*options.library);
  auto visa = DynVisa::discover(library);
  if (!visa) {
    report(with_causes("could not load the Vantrel client library", visa.error()));
    return 1;
  }
  SessionConfig config;
  config.command_timeout = seconds_limit(options.timeout);
  auto session = Session<DynVisa, SystemClock>::open_with(std::move(*visa), SystemClock(),
                                                         app_type_code(options.app_type), config);
  if (!session) {
    report(with_causes("could not connect to the application", session.error()));
    return 1;
  }
  Adapter adapter(std::move(*session));
  Done done = action(adapter);
  if (!done) {
    report(from_error(done.error()));
    return 1;
  }
  return 0;
}

// ---- subcommands -----------------------------------------------------------

Done run_idn(Adapter& adapter) {
  auto idn = adapter.identify();
  if (!idn) return std::unexpected(std::move(idn.error()));
  std::cout << *idn << '\n' << std::flush;
  return {};
}

Done run_raw(Adapter& adapter, const std::string& command) {
  auto reply = adapter.session().command(command);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (*reply) std::cout << **reply << '\n' << std::flush;
  return {};
}

}  // namespace

int run(int argc, char** argv) {
  CLI::App app{"Drive a running Zelkor application over Vantrel", "vantrel"};
  app.set_version_flag("--version", "2.1.0");
  app.require_subcommand(1);
  // Global options may also follow the subcommand.
  app.fallthrough();

  GlobalOptions options;
  app.add_option("--library", options.library,
                 "Path to the client library. Falls back to VANTREL_LIBRARY, then the platform default name")
      ->type_name("LIBRARY");
  std::vector<std::string> app_type_names;
  for (const auto& entry : app_types) app_type_names.emplace_back(entry.option);
  std::string app_type = "alder";
  app.add_option("--app-type", app_type, "Which application to connect to. Defaults to the library's own default")
      ->type_name("APP_TYPE")
      ->check(CLI::IsMember(app_type_names))
      ->default_str("alder");
  app.add_option("--timeout", options.timeout, "Seconds to wait for one command. Raise it for a large *FILE:LOAD")
      ->type_name("TIMEOUT")
      ->check(whole_seconds)
      ->default_str("30");

  Action action;

  app.add_subcommand("idn", "Print the instrument identity")->callback([&] { action = run_idn; });

  auto* raw = app.add_subcommand("raw", "Send a command verbatim and print any reply");
  std::string raw_command;
  raw->add_option("COMMAND", raw_command, "The full command, for example '*LA:CAPTURE:STATUS?'")->required();
  raw->callback([&] { action = [&](Adapter& a) { return run_raw(a, raw_command); }; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end the program successfully; every usage error
    // exits with the conventional status 2.
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  for (const auto& entry : app_types) {
    if (entry.option == app_type) options.app_type = entry.type;
  }
  return connect_and_run(options, action);
}

}  // namespace vantrel

int main(int argc, char** argv) { return vantrel::run(argc, argv); }
