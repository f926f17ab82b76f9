// The subcommands of vantrel: each is a small unit, a function that declares
// its options on the parser and, once they are parsed, says what to run on
// the adapter. main registers them from one table; adding a subcommand is its
// unit, its declaration below and its entry in that table.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "cli_adapter.hpp"
#include "connection_options.hpp"
#include "error.hpp"
#include "json_value.hpp"
#include "status_line.hpp"

namespace vantrel {

/// The command time limit when --timeout is not given.
inline constexpr std::uint64_t default_timeout = 30;

/// What a subcommand gives when it succeeded, for main to print: as text,
/// the lines of standard output and the summary lines of standard error; with
/// --json, the one document printed on standard output in their place (the
/// record the MCP tool of the same operation returns, where there is one).
/// `status` is the exit status: 0, or what a result tells a script to act on
/// (changed_status).
struct Outcome {
  std::string out;
  std::string summary;
  Json json;
  int status = 0;
};

/// The exit status of a compare whose report changed against its baseline;
/// 1 and 2 keep their meaning, failure and usage error.
inline constexpr int changed_status = 3;

/// What a parsed subcommand runs: it gives its outcome, or the failure for
/// main to report. While it waits it may keep `status` up to date.
using Runner = std::function<std::expected<Outcome, Error>(CliAdapter& adapter, StatusLine& status)>;

/// Whether sending a subcommand's command again could apply it twice, as the
/// MCP tool of the same operation says in its errors.
enum class Repeat { Safe, Unsafe };

/// What the command line asked for: how to reach the application, how to
/// print, and, once a subcommand was parsed, what to run.
struct Invocation {
  ConnectionOptions options;
  bool json = false;
  Repeat repeat = Repeat::Safe;
  Runner run;
};

/// Has `command`, once parsed, set invocation.run to `runner`: the callback
/// of a subcommand that needs nothing done between parsing and running.
inline void run_when_parsed(CLI::App& command, Invocation& invocation, Runner runner,
                            Repeat repeat = Repeat::Safe) {
  command.callback([&invocation, runner = std::move(runner), repeat] {
    invocation.run = runner;
    invocation.repeat = repeat;
  });
}

// The units. Each adds its subcommand's options to `command` and a callback
// that sets invocation.run (and may adjust invocation.options) once it is
// parsed. They are grouped by what they work on: subcommands/instrument.cpp
// (idn, raw), subcommands/capture.cpp, subcommands/report.cpp and
// subcommands/image.cpp.
void declare_idn(CLI::App& command, Invocation& invocation);
void declare_open(CLI::App& command, Invocation& invocation);
void declare_export_image(CLI::App& command, Invocation& invocation);
void declare_close(CLI::App& command, Invocation& invocation);
void declare_transactions(CLI::App& command, Invocation& invocation);
void declare_summarize(CLI::App& command, Invocation& invocation);
void declare_intervals(CLI::App& command, Invocation& invocation);
void declare_compare(CLI::App& command, Invocation& invocation);
void declare_export_report(CLI::App& command, Invocation& invocation);
void declare_start_capture(CLI::App& command, Invocation& invocation);
void declare_stop_capture(CLI::App& command, Invocation& invocation);
void declare_capture_status(CLI::App& command, Invocation& invocation);
void declare_wait_capture(CLI::App& command, Invocation& invocation);
void declare_raw(CLI::App& command, Invocation& invocation);

}  // namespace vantrel
