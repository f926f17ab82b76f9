// The capture lifecycle: opening and closing capture pages, starting and
// stopping a capture, reading where it has got to, and waiting for the
// application to go idle. All waiting goes through the session's clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "command.hpp"
#include "error.hpp"
#include "reply.hpp"
#include "session.hpp"

namespace vantrel {

/// Where a capture has got to.
struct CaptureStatus {
  std::optional<double> progress_percent;  // absent: the application gave no figure (not zero)
  std::string state;                       // the application's phase name, verbatim and untrimmed
  bool ready = false;                      // idle: not capturing, no busy sub-window, no modal dialog
  bool triggered = false;                  // the trigger has fired
  friend bool operator==(const CaptureStatus&, const CaptureStatus&) = default;
};

/// The outcome of waiting for the application to go idle.
struct CaptureWait {
  CaptureStatus status;  // its `ready` is the last ready poll, not a fresh query
  std::chrono::nanoseconds waited{0};
  std::uint32_t polls = 0;  // ready queries sent; at least 1
  bool settled = false;     // the last poll said ready
  friend bool operator==(const CaptureWait&, const CaptureWait&) = default;
};

/// Sends a command whose reply, if any, carries nothing the caller needs.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<void, Error> send_ignoring_reply(Session<V, C>& session, std::string_view command) {
  auto reply = session.command(command);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

/// Loads a saved capture file on the application's host. A path that cannot
/// be quoted fails before anything is sent; a full set of pages fails with
/// PageLimitReached.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<void, Error> open_capture(Session<V, C>& session, std::string_view path) {
  auto command = file_load(path);
  if (!command) return std::unexpected(std::move(command.error()));
  return send_ignoring_reply(session, *command);
}

/// Closes every page, or only the one in front.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<void, Error> close_capture(Session<V, C>& session, bool all) {
  return send_ignoring_reply(session, file_close(all));
}

/// Starts a capture with the settings the application already holds.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<void, Error> start_capture(Session<V, C>& session) {
  return send_ignoring_reply(session, "*LA:CAPTURE:START");
}

/// Stops the capture in progress; the application then analyses it.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<void, Error> stop_capture(Session<V, C>& session) {
  return send_ignoring_reply(session, "*LA:CAPTURE:STOP");
}

/// The application's name for the phase the capture is in ("*LA:CAPTURE:STATUS?"),
/// verbatim and untrimmed.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<std::string, Error> capture_phase(Session<V, C>& session) {
  return require_text(session.command("*LA:CAPTURE:STATUS?"));
}

/// Whether the application is idle ("*STB?").
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<bool, Error> capture_ready(Session<V, C>& session) {
  auto ready = require_text(session.command("*STB?"));
  if (!ready) return std::unexpected(std::move(ready.error()));
  return flag(*ready);
}

/// How far through the trigger phases the capture is
/// ("*LA:CAPTURE:PROGRESS?"); absent when the application gives no figure.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<std::optional<double>, Error> capture_progress(Session<V, C>& session) {
  auto progress = require_text(session.command("*LA:CAPTURE:PROGRESS?"));
  if (!progress) return std::unexpected(std::move(progress.error()));
  return percent(*progress);
}

/// The status of a capture whose phase and readiness are known: the trigger
/// and progress queries complete it.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<CaptureStatus, Error> finish_status(Session<V, C>& session, std::string state, bool ready) {
  auto triggered = require_text(session.command("*LA:CAPTURE:TRIGGERED?"));
  if (!triggered) return std::unexpected(std::move(triggered.error()));
  auto progress = capture_progress(session);
  if (!progress) return std::unexpected(std::move(progress.error()));
  return CaptureStatus{*progress, std::move(state), ready, flag(*triggered)};
}

/// Phase, ready, triggered and progress, queried in that order. The first
/// failure (a query answered without data included) is returned alone.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<CaptureStatus, Error> capture_status(Session<V, C>& session) {
  auto state = capture_phase(session);
  if (!state) return std::unexpected(std::move(state.error()));
  auto ready = capture_ready(session);
  if (!ready) return std::unexpected(std::move(ready.error()));
  return finish_status(session, std::move(*state), *ready);
}

/// One ready poll of a wait, for a caller that shows the wait as it goes.
struct WaitPoll {
  std::chrono::nanoseconds waited;  // since the wait began
  std::uint32_t polls;              // ready queries sent so far
  bool ready;                       // this poll's answer
};

/// Polls until the application says ready or `timeout` has passed, sleeping
/// 100, 200, 400, 800 ms and then 1 s between polls, and reads phase, trigger
/// and progress once at the end. Running out of time is not an error; a wait
/// may overrun the timeout by one sleep and the command times. `on_poll` is
/// called with a WaitPoll after every ready poll, which the session's
/// trace, when it has one, records. A stop requested through
/// `stop` ends the wait at once, in a sleep or after the command in flight,
/// with Cancelled and nothing more sent.
template <VisaApi V, Clock C, typename OnPoll>
[[nodiscard]] std::expected<CaptureWait, Error> wait_for_capture(Session<V, C>& session,
                                                                 std::chrono::nanoseconds timeout, OnPoll&& on_poll,
                                                                 std::stop_token stop = {}) {
  using namespace std::chrono_literals;
  C& clock = session.clock();
  const auto start = clock.elapsed();
  const auto since_start = [&] { return std::max(clock.elapsed() - start, std::chrono::nanoseconds(0)); };

  std::chrono::nanoseconds interval = 100ms;
  std::uint32_t polls = 1;
  const auto polled = [&](bool ready) {
    const WaitPoll poll{since_start(), polls, ready};
    if (CommandTrace* trace = session.trace()) trace->record(CaptureWaitPoll{poll.polls, poll.ready, poll.waited});
    on_poll(poll);
  };
  auto ready = capture_ready(session);
  if (!ready) return std::unexpected(std::move(ready.error()));
  polled(*ready);
  while (!*ready && since_start() < timeout) {
    if (clock.sleep(interval, stop)) return std::unexpected(Error::Cancelled{});
    ready = capture_ready(session);
    if (!ready) return std::unexpected(std::move(ready.error()));
    ++polls;
    polled(*ready);
    interval = std::min<std::chrono::nanoseconds>(interval * 2, 1s);
  }
  if (stop.stop_requested()) return std::unexpected(Error::Cancelled{});

  auto state = capture_phase(session);
  if (!state) return std::unexpected(std::move(state.error()));
  auto status = finish_status(session, std::move(*state), *ready);
  if (!status) return std::unexpected(std::move(status.error()));
  return CaptureWait{std::move(*status), since_start(), polls, *ready};
}

template <VisaApi V, Clock C>
[[nodiscard]] std::expected<CaptureWait, Error> wait_for_capture(Session<V, C>& session,
                                                                 std::chrono::nanoseconds timeout) {
  return wait_for_capture(session, timeout, [](const WaitPoll&) {});
}

}  // namespace vantrel
