// Parsing zelkor-sim's command line with CLI11.
#include "options.hpp"

#include <CLI/CLI.hpp>

#include <sstream>

namespace zelkor_sim {

std::variant<Options, Exit> parse_options(int argc, const char* const* argv) {
  Options options;
  ApplicationConfig& config = options.application;
  std::string socket, wine_prefix;
  std::optional<std::uint16_t> tcp_port;
  unsigned trigger_ms = 100, capture_ms = 300, analysis_ms = 200, pause_ms = 1;
  bool unmarked = false, byte_order_mark = false;
  std::vector<std::string> faults;

  CLI::App app("zelkor-sim: a simulated Zelkor analyzer application, reached through libVantrel64.so",
               "zelkor-sim");
  app.add_option("--socket", socket,
                 "Socket to listen on (default: $ZELKOR_SIM_SOCKET, a path or tcp:127.0.0.1:PORT:SECRET, else "
                 "$XDG_RUNTIME_DIR/zelkor-sim/sim.sock or /tmp/zelkor-sim-$UID/sim.sock)");
  auto* tcp = app.add_option("--tcp-port", tcp_port,
                             "Listen on this TCP port of 127.0.0.1 instead of a socket, for Windows programs "
                             "under wine (0: one that is free), with a secret made for this run. The address to "
                             "use, tcp:127.0.0.1:PORT:SECRET, goes to standard output (as it does when "
                             "ZELKOR_SIM_SOCKET gives one)");
  tcp->excludes(app.get_option("--socket"));
  app.add_option("--wine-prefix", wine_prefix,
                 "Wine prefix whose programs send the paths: a drive path such as C:\\x.csv or Z:/x.csv is taken "
                 "through the prefix's drive links (drive_c, / for Z:)");
  app.add_option("--app-type", config.app_type, "Application type code this application answers to")
      ->check(CLI::IsMember({0u, 1u, 2u, 3u, 4u, 100u, 101u}))
      ->default_val(0);
  app.add_option("--max-pages", config.max_pages, "How many capture pages may be open at once")
      ->check(CLI::PositiveNumber)
      ->default_val(4);
  app.add_option("--trigger-ms", trigger_ms, "How long a capture waits for its trigger")->default_val(trigger_ms);
  app.add_option("--capture-ms", capture_ms, "How long a triggered capture runs until its buffer is full")
      ->default_val(capture_ms);
  app.add_option("--analysis-ms", analysis_ms, "How long the analysis after a capture takes")
      ->default_val(analysis_ms);
  app.add_option("--export-rows-per-chunk", config.export_manner.rows_per_chunk,
                 "Report rows written to an export file at a time")
      ->check(CLI::PositiveNumber)
      ->default_val(config.export_manner.rows_per_chunk);
  app.add_option("--export-pause-ms", pause_ms, "Pause between the chunks of an export file")->default_val(pause_ms);
  app.add_flag("--export-unmarked", unmarked,
               "Write export files without the byte that marks them unfinished, as a plain writer would");
  app.add_flag("--export-bom", byte_order_mark,
               "Start export files with a UTF-8 byte-order mark, as many Windows programs do");
  app.add_option("--file-size-limit", options.file_size_limit,
                 "Let no file the application writes grow past this many bytes (RLIMIT_FSIZE): a write "
                 "past it fails as on a full disk")
      ->type_name("BYTES");
  app.add_option("--command-log", options.command_log,
                 "Append a line to this file for every command: the command, the status answered and the "
                 "length of the reply data (- for none), tab-separated; dropped and hung commands say so")
      ->type_name("FILE");
  app.add_option("--fault", faults,
                 "Fault armed at start-up, as for *SIM:FAULT (repeatable): BUSY [n], DROP, NOTREADY ms, "
                 "SLOW ms [n], HANG, UNWRITTEN, GROWING, RESTOREFAIL [status], BADUTF8, IDNNODATA")
      ->allow_extra_args(false);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;
    // --help ends well; every other parse error is a usage error.
    const int status = app.exit(error, out, err) == 0 ? 0 : 2;
    return Exit{status, out.str(), err.str()};
  }
  for (const std::string& text : faults) {
    const auto fault = parse_fault(text);
    if (!fault) return Exit{2, "", "zelkor-sim: --fault: not a fault: " + text + "\n"};
    options.faults.push_back(*fault);
  }
  if (!socket.empty()) options.socket = socket;
  options.tcp_port = tcp_port;
  if (!wine_prefix.empty()) config.wine_prefix = wine_prefix;
  config.timeline = CaptureTimeline{std::chrono::milliseconds(trigger_ms), std::chrono::milliseconds(capture_ms),
                                    std::chrono::milliseconds(analysis_ms)};
  config.export_manner.pause = std::chrono::milliseconds(pause_ms);
  config.export_manner.unfinished_mark = !unmarked;
  config.export_manner.byte_order_mark = byte_order_mark;
  return options;
}

}  // namespace zelkor_sim
