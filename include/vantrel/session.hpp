// Session: one open connection to the application. Sends one command at a
// time through the client library and collects its reply within a time limit.
// Not thread-safe: callers serialise access.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_type.hpp"
#include "clock.hpp"
#include "command_trace.hpp"
#include "error.hpp"
#include "reply.hpp"
#include "utf8.hpp"
#include "visa.hpp"

namespace vantrel {

/// Timing and buffer settings of one session; both programs use the
/// defaults and set only command_timeout.
struct SessionConfig {
  std::chrono::nanoseconds poll_interval = std::chrono::microseconds(250);
  std::chrono::nanoseconds poll_interval_max = std::chrono::milliseconds(10);
  std::chrono::nanoseconds command_timeout = std::chrono::seconds(30);
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(5);
  std::uint64_t reply_buffer = 4096;
  std::uint64_t reply_buffer_max = 64ull * 1024 * 1024;
  std::uint32_t spin_polls = 64;
  std::uint32_t write_attempts = 4;  // 0 counts as 1
};

/// A time limit of whole seconds as the session measures it; values too
/// large for the clock's range saturate, which still means "wait forever".
constexpr std::chrono::nanoseconds seconds_limit(std::uint64_t seconds) {
  constexpr std::uint64_t max_seconds = 100ull * 365 * 24 * 3600;
  return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, max_seconds)));
}

template <VisaApi V, Clock C>
class Session {
 public:
  /// Selects the application type (waiting up to connect_timeout while the
  /// library is not ready) and connects. On failure nothing more is called on
  /// the library, and the library and clock are released. With a `trace`,
  /// which must outlive the session, every group of library calls is
  /// recorded in it, and the operations on the session record their waits.
  [[nodiscard]] static std::expected<Session, Error> open_with(V visa, C clock, std::uint32_t app_type,
                                                               const SessionConfig& config,
                                                               CommandTrace* trace = nullptr);

  Session(Session&& other) noexcept
      : visa_(std::move(other.visa_)),
        clock_(std::move(other.clock_)),
        config_(other.config_),
        app_type_(other.app_type_),
        trace_(other.trace_),
        open_(std::exchange(other.open_, false)) {}
  Session& operator=(Session&&) = delete;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Closes the connection.
  ~Session() {
    if (!open_) return;
    const auto began = trace_start();
    const std::int32_t closed = visa_.close_rm();
    if (trace_) trace_->record(CloseCall{closed, false, clock_.elapsed() - began});
  }

  /// Sends `text` exactly as given and waits for it to finish. Returns the
  /// reply text (not trimmed), no reply, or the error. After a Timeout the
  /// connection has been reopened and the session is usable again.
  [[nodiscard]] std::expected<Reply, Error> command(std::string_view text);

  std::uint32_t app_type() const { return app_type_; }
  const SessionConfig& config() const { return config_; }
  C& clock() { return clock_; }
  /// The trace the session records in; null when it records nothing.
  CommandTrace* trace() const { return trace_; }

 private:
  Session(V visa, C clock, const SessionConfig& config, std::uint32_t app_type, CommandTrace* trace)
      : visa_(std::move(visa)), clock_(std::move(clock)), config_(config), app_type_(app_type), trace_(trace) {}

  Status last_status() { return Status::from_code(visa_.err_code()); }
  [[nodiscard]] std::expected<Reply, Error> read_reply();
  /// Abandons the command still running at its deadline: the connection is
  /// closed and opened again.
  void abandon_command();
  /// When a group of calls began, read only when it is traced.
  std::chrono::nanoseconds trace_start() { return trace_ ? clock_.elapsed() : std::chrono::nanoseconds(0); }

  V visa_;
  C clock_;
  SessionConfig config_;
  std::uint32_t app_type_;
  CommandTrace* trace_;
  bool open_ = true;
};

template <VisaApi V, Clock C>
std::expected<Session<V, C>, Error> Session<V, C>::open_with(V visa, C clock, std::uint32_t app_type,
                                                             const SessionConfig& config, CommandTrace* trace) {
  const auto deadline = clock.elapsed() + config.connect_timeout;
  const auto began = trace ? clock.elapsed() : std::chrono::nanoseconds(0);
  for (std::uint32_t attempts = 1;; ++attempts) {
    const std::int32_t selected = visa.select_app_type(static_cast<std::int32_t>(app_type));
    std::optional<Status> refusal;
    if (selected == 0) refusal = Status::from_code(visa.err_code());
    const bool again = refusal && refusal->name() == Status::Name::DllNotReady && clock.elapsed() < deadline;
    if (trace && !again) trace->record(SelectCalls{app_type, {selected, refusal}, attempts, clock.elapsed() - began});
    if (!refusal) break;
    if (refusal->name() != Status::Name::DllNotReady) return std::unexpected(Error::from_status(*refusal));
    if (!again) return std::unexpected(Error::Busy{*refusal});
    clock.sleep(config.poll_interval_max);
  }
  const auto opening = trace ? clock.elapsed() : std::chrono::nanoseconds(0);
  const std::int32_t opened = visa.open_rm();
  if (opened == 0) {
    Status status = Status::from_code(visa.err_code());
    if (trace) trace->record(OpenCall{{opened, status}, false, clock.elapsed() - opening});
    switch (status.name()) {
      case Status::Name::ApplicationNotStarted:
        return std::unexpected(Error::ApplicationNotStarted{server_name(app_type)});
      case Status::Name::FailedToConnect:
        return std::unexpected(Error::FailedToConnect{status});
      default:
        return std::unexpected(Error::from_status(status));
    }
  }
  if (trace) trace->record(OpenCall{{opened, std::nullopt}, false, clock.elapsed() - opening});
  return Session(std::move(visa), std::move(clock), config, app_type, trace);
}

template <VisaApi V, Clock C>
std::expected<Reply, Error> Session<V, C>::command(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(Error::InteriorNul{});
  const std::string terminated(text);

  const std::uint32_t attempts = std::max<std::uint32_t>(config_.write_attempts, 1);
  auto delay = config_.poll_interval;
  auto began = trace_start();
  for (std::uint32_t attempt = 1;; ++attempt) {
    const std::int32_t written = visa_.write(terminated.c_str());
    std::optional<Status> refusal;
    if (written == 0) refusal = last_status();
    const bool again = refusal && attempt < attempts && refusal->name() == Status::Name::FailedToCommunicate;
    if (trace_ && !again) trace_->record(WriteCalls{text, {written, refusal}, attempt, clock_.elapsed() - began});
    if (!refusal) break;
    if (!again) return std::unexpected(Error::from_status(*refusal));
    clock_.sleep(delay);
    delay = std::min(delay * 4, config_.poll_interval_max);
  }

  const auto deadline = clock_.elapsed() + config_.command_timeout;
  began = trace_start();
  std::uint32_t polls = 0;  // calls so far, stopping at the 32-bit maximum
  delay = config_.poll_interval;
  for (;;) {
    const std::int32_t result = visa_.get_command_result();
    if (polls < std::numeric_limits<std::uint32_t>::max()) ++polls;
    const auto named = static_cast<CommandResult>(result);
    std::optional<Status> failure;
    if (named == CommandResult::Failed) failure = last_status();
    const bool running = named == CommandResult::Running;
    const bool out_of_time = running && clock_.elapsed() >= deadline;
    if (trace_ && (!running || out_of_time)) {
      trace_->record(PollCalls{{result, failure}, polls, clock_.elapsed() - began});
    }
    switch (named) {
      case CommandResult::NoReply:
        return Reply{};
      case CommandResult::ReplyWaiting:
        return read_reply();
      case CommandResult::Failed:
        return std::unexpected(Error::from_status(*failure));
      case CommandResult::Running:
        break;
      default:
        // The result value is no status code, so it is never given a status's name.
        return std::unexpected(Error::Command{Status::other(result)});
    }
    if (out_of_time) {
      abandon_command();
      return std::unexpected(Error::Timeout{config_.command_timeout});
    }
    if (polls <= config_.spin_polls) {
      clock_.spin();
    } else {
      clock_.sleep(delay);
      delay = std::min(delay * 2, config_.poll_interval_max);
    }
  }
}

template <VisaApi V, Clock C>
void Session<V, C>::abandon_command() {
  // The library drops the command with the connection; both results are ignored.
  auto began = trace_start();
  const std::int32_t closed = visa_.close_rm();
  if (trace_) trace_->record(CloseCall{closed, true, clock_.elapsed() - began});
  began = trace_start();
  const std::int32_t opened = visa_.open_rm();
  if (trace_) trace_->record(OpenCall{{opened, std::nullopt}, true, clock_.elapsed() - began});
}

template <VisaApi V, Clock C>
std::expected<Reply, Error> Session<V, C>::read_reply() {
  std::uint64_t size = config_.reply_buffer;
  const auto began = trace_start();
  for (std::uint32_t attempt = 1;; ++attempt) {
    std::vector<char> buffer(size, '\0');
    const std::int32_t n = visa_.read(buffer);
    if (n > 0) {
      std::string bytes(buffer.data(), std::min<std::uint64_t>(static_cast<std::uint64_t>(n), size));
      if (trace_) trace_->record(ReadCalls{{n, std::nullopt}, bytes, size, attempt, clock_.elapsed() - began});
      if (auto bad = check_utf8(bytes)) return std::unexpected(Error::NotUtf8{std::move(*bad)});
      return Reply{std::move(bytes)};
    }
    Status status = last_status();
    const bool too_small = status.name() == Status::Name::DataBufferTooSmall;
    const bool again = too_small && size < config_.reply_buffer_max;
    const bool empty = status.name() == Status::Name::NoError;
    if (trace_ && !again) {
      trace_->record(ReadCalls{{n, status}, empty ? std::optional<std::string_view>("") : std::nullopt, size, attempt,
                               clock_.elapsed() - began});
    }
    if (again) {
      size = std::min(size * 2, config_.reply_buffer_max);
      continue;
    }
    if (too_small) return std::unexpected(Error::Command{status});
    if (empty) return Reply{std::string()};
    return std::unexpected(Error::from_status(status));
  }
}

}  // namespace vantrel
