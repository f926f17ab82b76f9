// The subcommands of vantrel: each is a small unit, a function that declares
// its options through a Declarer and, once they are parsed, says what to run
// on the adapter. main registers them from one table; adding a subcommand is
// its unit, its declaration below and its entry in that table. Nothing here
// brings in the command-line parser, the JSON library or the adapter: the
// units that run operations include cli_adapter.hpp themselves.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "clock.hpp"
#include "connection_options.hpp"
#include "error.hpp"
#include "remedy.hpp"
#include "status_line.hpp"
#include "visa.hpp"

namespace vantrel {

class CommandTrace;

// The adapter the command line drives (cli_adapter.hpp), by name alone.
template <VisaApi V, Clock C>
class VantrelAdapter;
using CliAdapter = VantrelAdapter<DynVisa, SystemClock>;

/// The command time limit when --timeout is not given.
inline constexpr std::uint64_t default_timeout = 30;

/// What a subcommand gives when it succeeded, for main to print: as text,
/// the lines of standard output and the summary lines of standard error; with
/// --json, the one document printed on standard output in their place (the
/// record the MCP tool of the same operation returns, where there is one),
/// written out (json_output.hpp). `status` is the exit status: 0, or what a
/// result tells a script to act on (changed_status).
struct Outcome {
  std::string out;
  std::string summary;
  std::string json;
  int status = 0;
};

/// The exit status of a compare whose report changed against its baseline;
/// 1 and 2 keep their meaning, failure and usage error.
inline constexpr int changed_status = 3;

/// What a subcommand failed with: the core error, and the path it sent to
/// the application, which the error's remedy names (remedy.hpp).
struct RunFailure {
  RunFailure(Error error, std::optional<SentPath> path = std::nullopt)  // NOLINT: implicit, as runners pass errors up
      : error(std::move(error)), path(std::move(path)) {}
  Error error;
  std::optional<SentPath> path;
};

/// What a parsed subcommand runs: it gives its outcome, or the failure for
/// main to report. While it waits it may keep `status` up to date.
using Runner = std::function<std::expected<Outcome, RunFailure>(CliAdapter& adapter, StatusLine& status)>;

/// What a subcommand that checks the way to the application runs in place
/// of a Runner (doctor): it loads the library and connects by itself,
/// recording in `trace` when there is one, and gives its outcome, whose
/// status says whether the way holds.
using Examiner = std::function<Outcome(const ConnectionOptions& options, CommandTrace* trace)>;

/// Whether sending a subcommand's command again could apply it twice, as the
/// MCP tool of the same operation says in its errors.
enum class Repeat { Safe, Unsafe };

/// What the command line asked for: how to reach the application, how to
/// print, and, once a subcommand was parsed, what to run (`run`, or
/// `examine` in its place).
struct Invocation {
  ConnectionOptions options;
  bool json = false;
  Repeat repeat = Repeat::Safe;
  Runner run;
  Examiner examine;
};

class Declarer;

// The units. Each declares its subcommand's options and what happens once it
// is parsed: at least invocation.run set (and perhaps invocation.options
// adjusted). They are grouped by what they work on: subcommands/instrument.cpp
// (idn, raw), subcommands/capture.cpp, subcommands/report.cpp,
// subcommands/image.cpp and subcommands/doctor.cpp; the doctor sets
// invocation.examine in place of run.
void declare_idn(Declarer& command);
void declare_open(Declarer& command);
void declare_export_image(Declarer& command);
void declare_close(Declarer& command);
void declare_transactions(Declarer& command);
void declare_summarize(Declarer& command);
void declare_intervals(Declarer& command);
void declare_compare(Declarer& command);
void declare_export_report(Declarer& command);
void declare_start_capture(Declarer& command);
void declare_stop_capture(Declarer& command);
void declare_capture_status(Declarer& command);
void declare_wait_capture(Declarer& command);
void declare_raw(Declarer& command);
void declare_doctor(Declarer& command);

}  // namespace vantrel
