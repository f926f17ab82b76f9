// vantrel: the command-line front end. Parses the command line, loads the
// client library, opens one session, runs one subcommand, prints, exits.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli_adapter.hpp"
#include "clock.hpp"
#include "command_trace.hpp"
#include "declarer.hpp"
#include "docs_option.hpp"
#include "error.hpp"
#include "json_output.hpp"
#include "loader.hpp"
#include "output.hpp"
#include "parser_arguments.hpp"
#include "parser_options.hpp"
#include "platform_start.hpp"
#include "platform_text.hpp"
#include "remedy.hpp"
#include "session.hpp"
#include "signal_cleanup.hpp"
#include "status_line.hpp"
#include "subcommand.hpp"
#include "unknown_name.hpp"
#include "version.hpp"
#include "visa.hpp"

#ifdef _WIN32
#include "platform_text_win32.hpp"
#endif

namespace vantrel {
namespace {

/// A subcommand as the parser lists it: its name, its help line, its unit
/// and the examples that end its help, one command line each.
struct Subcommand {
  const char* name;
  const char* help;
  void (*declare)(Declarer& command);
  std::string_view examples;
};

// In the order the help lists them.
constexpr Subcommand subcommands[] = {
    {"idn", "Print the instrument identity", declare_idn, "vantrel idn\nvantrel --app-type larch --timeout 5 idn"},
    {"open", "Open a saved capture file", declare_open,
     "vantrel open captures/i2c.zcap\nvantrel --timeout 300 open /data/long-run.zcap"},
    {"export-image",
     "Screenshot the waveform area to an image file, optionally centred on a frame found by cursor search",
     declare_export_image,
     "vantrel export-image shot.png\nvantrel export-image frame.png --find 'edge:CLK(0):rising:3' --find time:-20ns "
     "--per-div 1us"},
    {"close", "Close open pages, freeing room for another open", declare_close, "vantrel close\nvantrel close --all"},
    {"transactions", "Print a page of decoded transactions as TSV", declare_transactions,
     "vantrel transactions --limit 20\nvantrel transactions --filter Address=50h --filter nak --offset 50"},
    {"summarize", "Print counts over the whole report: matches, timestamps, the most frequent values",
     declare_summarize, "vantrel summarize --by Address --top 5\nvantrel summarize --by Data --filter R/W=read"},
    {"intervals", "Print the times between rows of the whole report: exact figures, a histogram, the extremes' rows",
     declare_intervals, "vantrel intervals --transactions-only\nvantrel intervals --from R/W=write --to R/W=read --bins 10"},
    {"compare", "Compare the whole report with a baseline exported earlier; exit status 3 when it changed",
     declare_compare, "vantrel compare good.csv\nvantrel compare good.csv --by Address --max-change 5"},
    {"export-report", "Write the whole open report to a file, as CSV or text", declare_export_report,
     "vantrel export-report report.csv --wait\nvantrel export-report report.txt --no-timestamp"},
    {"start-capture", "Begin a capture with the settings the application already holds", declare_start_capture,
     "vantrel start-capture && vantrel wait-capture --timeout 120"},
    {"stop-capture", "End the capture in progress", declare_stop_capture, "vantrel stop-capture"},
    {"capture-status", "Print where the capture has got to", declare_capture_status, "vantrel capture-status"},
    {"wait-capture", "Block until the application goes idle, then print where it ended up", declare_wait_capture,
     "vantrel wait-capture\nvantrel wait-capture --timeout 600"},
    {"raw", "Send a command verbatim and print any reply", declare_raw,
     "vantrel raw '*LA:CAPTURE:STATUS?'\nvantrel raw '*IDN?'"},
    {"doctor",
     "Check each link from vantrel to the application, from the client library to the temporary folder, and say "
     "which is broken; exit status 1 when one is",
     declare_doctor, "vantrel doctor\nvantrel --library /opt/zelkor/Vantrel64.dll doctor --json"},
};

/// What ends a subcommand's help: the global options it also takes, and its
/// examples, indented.
std::string help_footer(std::string_view examples) {
  std::string footer =
      "Global options, before or after the subcommand: --library LIBRARY, --app-type APP_TYPE, --timeout TIMEOUT, "
      "--trace FILE, --json (vantrel --help says what they do)\n\nExamples:\n";
  while (!examples.empty()) {
    const std::size_t end = examples.find('\n');
    footer += "  " + std::string(examples.substr(0, end)) + "\n";
    examples.remove_prefix(end == std::string_view::npos ? examples.size() : end + 1);
  }
  return footer;
}

// What the manual page says beyond the declarations.
constexpr ManSection manual_sections[] = {
    {"DESCRIPTION",
     "Each subcommand is one operation on the running application. Results go to standard output, one line per "
     "item with tab-separated fields; summary lines (# ...) and errors go to standard error. With --json, one JSON "
     "document goes to standard output, and a failure is one JSON object on standard error."},
    {"EXIT STATUS",
     "0 when the subcommand succeeded; 1 when loading the client library, connecting or the subcommand failed, "
     "when doctor found a broken link, or when standard output (the help and the version too) could not be "
     "written; 2 for a usage error; 3 when compare found the report changed against its baseline."},
    {"ENVIRONMENT",
     "VANTREL_LIBRARY: the client library to load when --library is not given.\n\n"
     "VANTREL_TRACE: the trace file when --trace is not given.\n\n"
     "TMPDIR: where transactions makes the folder of the file the application writes the report to."},
    {"SEE ALSO", "vantrel-mcp(1)"},
};

/// Reports a core error on standard error: as text, `failure` (the error
/// with any context) and the error's remedy for a call that sent `path`;
/// with --json, the error's JSON object.
void report(const Invocation& invocation, const Error& error, Failure failure,
            const std::optional<SentPath>& path = std::nullopt) {
  std::cerr << (invocation.json ? error_json(error, invocation.repeat == Repeat::Unsafe, path)
                                : failure_text(with_remedy(std::move(failure), remedy_for(error, path))))
            << std::flush;
}

/// Flushes standard output; when it could not be written, reports that (with
/// --json as a JSON object) and gives false. A full disk or a closed file
/// behind it must not pass for success: a script would take the missing lines
/// for an empty result, or for no help at all.
bool output_written(const Invocation& invocation) {
  if (std::cout.flush()) return true;
  const int cause = errno;
  Failure failure{"could not write to standard output", {}};
  if (cause != 0) failure.causes.push_back(std::generic_category().message(cause));
  std::cerr << (invocation.json ? failure_json(failure, "output_unwritable") : failure_text(failure)) << std::flush;
  return false;
}

/// Prints a subcommand's outcome: its lines and summary lines, or with
/// --json its document; the exit status.
int print(const Invocation& invocation, const Outcome& done) {
  if (invocation.json) {
    std::cout << done.json << '\n' << std::flush;
  } else {
    std::cout << done.out << std::flush;
    std::cerr << done.summary << std::flush;
  }
  return output_written(invocation) ? done.status : 1;
}

/// The trace that --trace or VANTREL_TRACE names, when one does and it
/// opens; a trace that does not open, or stops later, is warned of on
/// standard error and never fails the subcommand.
std::optional<CommandTrace> open_trace(const Invocation& invocation) {
  const auto path = trace_path(invocation.options.trace);
  if (!path) return std::nullopt;
  const bool json = invocation.json;
  const auto warn = [json](const std::string& message) {
    std::cerr << (json ? warning_json(message) : warning_text(message)) << std::flush;
  };
  auto trace = CommandTrace::open(*path, warn);
  if (!trace) {
    warn(trace.error());
    return std::nullopt;
  }
  return std::move(*trace);
}

int connect_and_run(const Invocation& invocation) {
  const ConnectionOptions& options = invocation.options;
  // Made first, so that it outlives the session whose closing it records.
  std::optional<CommandTrace> trace = open_trace(invocation);
  CommandTrace* traced = trace ? &*trace : nullptr;
  if (invocation.examine) return print(invocation, invocation.examine(options, traced));
  std::optional<std::filesystem::path> library;
  if (options.library) library = path_from_utf8(*options.library);
  std::optional<PassedOverLibrary> passed_over;
  auto visa = DynVisa::discover(library, passed_over);
  if (passed_over) std::cerr << passed_over_warning(*passed_over) << '\n' << std::flush;
  if (!visa) {
    report(invocation, visa.error(), with_causes("could not load the Vantrel client library", visa.error()));
    return 1;
  }
  SessionConfig config;
  config.command_timeout = seconds_limit(options.timeout);
  auto session = Session<DynVisa, SystemClock>::open_with(std::move(*visa), SystemClock(),
                                                         app_type_code(options), config, traced);
  if (!session) {
    report(invocation, session.error(), with_causes("could not connect to the application", session.error()));
    return 1;
  }
  CliAdapter adapter(std::move(*session));
  StatusLine status(std::cerr, standard_error_is_terminal());
  auto done = invocation.run(adapter, status);
  status.clear();
  if (!done) {
    report(invocation, done.error().error, from_error(done.error().error), done.error().path);
    return 1;
  }
  return print(invocation, *done);
}

// The program's options and `declared` of its subcommands.
void declare(CLI::App& app, Invocation& invocation, std::span<const Subcommand> declared) {
  // A path such as /captures/x.zcap is a path on Windows too, not an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", version_line("vantrel"));
  app.require_subcommand(1);
  // Global options may also follow the subcommand.
  app.fallthrough();
  add_connection_options(app, invocation.options, default_timeout);
  app.add_flag("--json", invocation.json,
               "Print the result as one JSON document on standard output, the record of the MCP tool of the same "
               "operation; a failure as a JSON object on standard error");
  for (const Subcommand& subcommand : declared) {
    CLI::App& declared_command = *app.add_subcommand(subcommand.name, subcommand.help);
    declared_command.footer(help_footer(subcommand.examples));
    Declarer command(declared_command, invocation);
    subcommand.declare(command);
  }
}

// The subcommand the first argument that is a subcommand's name names.
const Subcommand* named_subcommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const Subcommand& subcommand : subcommands) {
      if (std::strcmp(argv[i], subcommand.name) == 0) return &subcommand;
    }
  }
  return nullptr;
}

}  // namespace

int run(int argc, char** argv) {
  // A signal while a query waits for its export removes the file first.
  install_signal_cleanup();
  // Output lines end in "\n" alone on every platform, for the scripts that read them.
  use_binary_stdio();
  start_platform();
  // Declaring every subcommand's options is most of the work of starting:
  // the one the line names is enough when the line parses with it alone.
  // Help, and a line that does not parse, get them all, so that they read as
  // they always have.
  if (const Subcommand* named = named_subcommand(argc, argv)) {
    CLI::App app{"Drive a running Zelkor application over Vantrel", "vantrel"};
    Invocation invocation;
    declare(app, invocation, std::span(named, 1));
    bool parsed = true;
    try {
      parse_command_line(app, argc, argv);
    } catch (const CLI::ParseError&) {
      parsed = false;
    }
    if (parsed) return connect_and_run(invocation);
  }
  CLI::App app{"Drive a running Zelkor application over Vantrel", "vantrel"};
  Invocation invocation;
  declare(app, invocation, subcommands);
  // The documents are of every subcommand, so only the whole declaration has them.
  add_docs_option(app, version_line("vantrel"), manual_sections);
  try {
    parse_command_line(app, argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help, version and the documents end the program successfully once
    // written; every usage error exits with the conventional status 2.
    if (e.get_exit_code() != 0) {
      std::vector<std::string_view> names;
      for (const Subcommand& subcommand : subcommands) names.emplace_back(subcommand.name);
      const std::vector<std::string> args(argv + 1, argv + argc);
      if (auto message = unknown_name_message(app, args, names)) {
        std::cerr << "Error: " << *message << "\n" << std::flush;
        return 2;
      }
    }
    if (app.exit(e) != 0) return 2;
    return output_written(invocation) ? 0 : 1;
  }
  return connect_and_run(invocation);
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
