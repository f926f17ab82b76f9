// The capture subcommands: `open PATH`, `close [--all]`, `start-capture`,
// `stop-capture`, `capture-status` and `wait-capture [--timeout TIMEOUT]`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "absolute_path.hpp"
#include "cli_adapter.hpp"
#include "declarer.hpp"
#include "json_output.hpp"
#include "output.hpp"
#include "session.hpp"
#include "subcommand.hpp"

namespace vantrel {
namespace {

/// The outcome of a subcommand that only sends a command: nothing printed,
/// and with --json its acknowledgement.
Outcome acknowledged(std::string json) { return Outcome{"", "", std::move(json)}; }

}  // namespace

void declare_open(Declarer& command) {
  auto path = std::make_shared<std::string>();
  command.argument("PATH", *path,
                   "Capture file to open, a path on the application's host; made absolute against the working "
                   "folder before it is sent");
  command.run(
      [path](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, RunFailure> {
        const std::string sent = absolute_path(*path);
        if (auto opened = adapter.open_capture(sent); !opened) {
          return std::unexpected(RunFailure{std::move(opened.error()), SentPath{sent, PathUse::Opened}});
        }
        return acknowledged(open_json(sent));
      },
      Repeat::Unsafe);
}

void declare_close(Declarer& command) {
  auto all = std::make_shared<bool>(false);
  command.flag("--all", *all, "Close every page instead of only the one in front");
  command.run(
      [all](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
        if (auto closed = adapter.close_capture(*all); !closed) return std::unexpected(std::move(closed.error()));
        return acknowledged(close_json(*all));
      },
      Repeat::Unsafe);
}

void declare_start_capture(Declarer& command) {
  command.run(
      [](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
        if (auto started = adapter.start_capture(); !started) return std::unexpected(std::move(started.error()));
        return acknowledged(start_capture_json());
      },
      Repeat::Unsafe);
}

void declare_stop_capture(Declarer& command) {
  command.run(
      [](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
        if (auto stopped = adapter.stop_capture(); !stopped) return std::unexpected(std::move(stopped.error()));
        return acknowledged(stop_capture_json());
      },
      Repeat::Unsafe);
}

void declare_capture_status(Declarer& command) {
  command.run([](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto status = adapter.capture_status();
    if (!status) return std::unexpected(std::move(status.error()));
    std::string text = capture_status_text(*status);
    return Outcome{std::move(text), "", capture_status_json(std::move(*status))};
  });
}

void declare_wait_capture(Declarer& command) {
  // wait-capture's own --timeout shadows the global one after the subcommand,
  // so the parser files the value under whichever option it met. The two are
  // kept as one value: either one sets both the per-command limit and the
  // wait, the one after the subcommand winning, 30 when neither is given
  // (except that a wait of 0 leaves commands their default limit).
  auto timeout = std::make_shared<std::optional<std::uint64_t>>();
  command.seconds("--timeout", *timeout, "TIMEOUT", "Seconds to wait before giving up", default_timeout);
  command.when_parsed([timeout](Invocation& invocation) {
    if (*timeout) invocation.options.timeout = **timeout;
    const std::uint64_t wait = invocation.options.timeout;
    // A wait of 0 asks for one look at the application; it must not also make
    // every command time out at its first poll, so commands keep the default.
    if (wait == 0) invocation.options.timeout = default_timeout;
    invocation.run = [wait](CliAdapter& adapter, StatusLine& status) -> std::expected<Outcome, Error> {
      auto waited = adapter.wait_for_capture(seconds_limit(wait), [&](const WaitPoll& poll) {
        if (!status.shown()) return;
        // One more query a poll, for a person watching. Asking is best
        // effort: the wait's own queries meet any lasting failure.
        if (auto now = adapter.capture_status()) status.show(wait_progress_text(*now, poll.waited, wait));
      });
      if (!waited) return std::unexpected(std::move(waited.error()));
      std::string text = capture_wait_text(*waited);
      std::string summary = waited->settled ? "" : "# still busy after " + std::to_string(wait) + "s\n";
      return Outcome{std::move(text), std::move(summary), wait_capture_json(std::move(*waited))};
    };
  });
}

}  // namespace vantrel
