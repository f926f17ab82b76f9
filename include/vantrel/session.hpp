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
  /// the library, and the library and clock are released.
  [[nodiscard]] static std::expected<Session, Error> open_with(V visa, C clock, std::uint32_t app_type,
                                                               const SessionConfig& config);

  Session(Session&& other) noexcept
      : visa_(std::move(other.visa_)),
        clock_(std::move(other.clock_)),
        config_(other.config_),
        app_type_(other.app_type_),
        open_(std::exchange(other.open_, false)) {}
  Session& operator=(Session&&) = delete;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Closes the connection.
  ~Session() {
    if (open_) visa_.close_rm();
  }

  /// Sends `text` exactly as given and waits for it to finish. Returns the
  /// reply text (not trimmed), no reply, or the error. After a Timeout the
  /// connection has been reopened and the session is usable again.
  [[nodiscard]] std::expected<Reply, Error> command(std::string_view text);

  std::uint32_t app_type() const { return app_type_; }
  const SessionConfig& config() const { return config_; }
  C& clock() { return clock_; }

 private:
  Session(V visa, C clock, const SessionConfig& config, std::uint32_t app_type)
      : visa_(std::move(visa)), clock_(std::move(clock)), config_(config), app_type_(app_type) {}

  Status last_status() { return Status::from_code(visa_.err_code()); }
  [[nodiscard]] std::expected<Reply, Error> read_reply();

  V visa_;
  C clock_;
  SessionConfig config_;
  std::uint32_t app_type_;
  bool open_ = true;
};

template <VisaApi V, Clock C>
std::expected<Session<V, C>, Error> Session<V, C>::open_with(V visa, C clock, std::uint32_t app_type,
                                                             const SessionConfig& config) {
  const auto deadline = clock.elapsed() + config.connect_timeout;
  while (visa.select_app_type(static_cast<std::int32_t>(app_type)) == 0) {
    Status status = Status::from_code(visa.err_code());
    if (status.name() != Status::Name::DllNotReady) return std::unexpected(Error::from_status(status));
    if (clock.elapsed() >= deadline) return std::unexpected(Error::Busy{status});
    clock.sleep(config.poll_interval_max);
  }
  if (visa.open_rm() == 0) {
    Status status = Status::from_code(visa.err_code());
    switch (status.name()) {
      case Status::Name::ApplicationNotStarted:
        return std::unexpected(Error::ApplicationNotStarted{server_name(app_type)});
      case Status::Name::FailedToConnect:
        return std::unexpected(Error::FailedToConnect{status});
      default:
        return std::unexpected(Error::from_status(status));
    }
  }
  return Session(std::move(visa), std::move(clock), config, app_type);
}

template <VisaApi V, Clock C>
std::expected<Reply, Error> Session<V, C>::command(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(Error::InteriorNul{});
  const std::string terminated(text);

  const std::uint32_t attempts = std::max<std::uint32_t>(config_.write_attempts, 1);
  auto delay = config_.poll_interval;
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (visa_.write(terminated.c_str()) != 0) break;
    Status status = last_status();
    if (attempt >= attempts || status.name() != Status::Name::FailedToCommunicate) {
      return std::unexpected(Error::from_status(status));
    }
    clock_.sleep(delay);
    delay = std::min(delay * 4, config_.poll_interval_max);
  }

  const auto deadline = clock_.elapsed() + config_.command_timeout;
  std::uint32_t polls = 0;
  delay = config_.poll_interval;
  for (;;) {
    const std::int32_t result = visa_.get_command_result();
    switch (static_cast<CommandResult>(result)) {
      case CommandResult::NoReply:
        return Reply{};
      case CommandResult::ReplyWaiting:
        return read_reply();
      case CommandResult::Failed:
        return std::unexpected(Error::from_status(last_status()));
      case CommandResult::Running:
        break;
      default:
        // The result value is no status code, so it is never given a status's name.
        return std::unexpected(Error::Command{Status::other(result)});
    }
    if (clock_.elapsed() >= deadline) {
      // Abandon the command: the library drops it with the connection.
      visa_.close_rm();
      visa_.open_rm();
      return std::unexpected(Error::Timeout{config_.command_timeout});
    }
    if (polls < config_.spin_polls) {
      clock_.spin();
    } else {
      clock_.sleep(delay);
      delay = std::min(delay * 2, config_.poll_interval_max);
    }
    if (polls < std::numeric_limits<std::uint32_t>::max()) ++polls;
  }
}

template <VisaApi V, Clock C>
std::expected<Reply, Error> Session<V, C>::read_reply() {
  std::uint64_t size = config_.reply_buffer;
  for (;;) {
    std::vector<char> buffer(size, '\0');
    const std::int32_t n = visa_.read(buffer);
    if (n > 0) {
      std::string bytes(buffer.data(), std::min<std::uint64_t>(static_cast<std::uint64_t>(n), size));
      if (auto bad = check_utf8(bytes)) return std::unexpected(Error::NotUtf8{std::move(*bad)});
      return Reply{std::move(bytes)};
    }
    Status status = last_status();
    if (status.name() == Status::Name::DataBufferTooSmall) {
      if (size >= config_.reply_buffer_max) return std::unexpected(Error::Command{status});
      size = std::min(size * 2, config_.reply_buffer_max);
      continue;
    }
    if (status.name() == Status::Name::NoError) return Reply{std::string()};
    return std::unexpected(Error::from_status(status));
  }
}

}  // namespace vantrel
