// The server's log: lines on standard error for whoever runs vantrel-mcp,
// each starting with the UTC time and its level, written when their level is
// at or above the one --log-level names. Every line is made here, so that
// they read alike and none carries what a client sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "error.hpp"
#include "job_fault.hpp"

namespace vantrel {

/// From the fewest lines to the most: each level writes its own and those
/// of the levels before it.
enum class LogLevel { Error, Warn, Info, Debug };

/// The level --log-level names ("error", "warn", "info", "debug").
std::optional<LogLevel> log_level(std::string_view name);

class ServerLog {
 public:
  /// Writes to `out` (standard error) the lines of `level` and below.
  ServerLog(std::ostream& out, LogLevel level) : out_(out), level_(level) {}

  // The events, each at its level.

  /// error: a job ended by a fault that is not an Error, so that no later
  /// job runs.
  void poisoned(const JobFault& fault);
  /// warn: the library VANTREL_LIBRARY names did not load and the default
  /// did; `warning` is the line vantrel prints for it, written as it is.
  void library_passed_over(std::string_view warning);
  /// warn: why the command trace stopped.
  void trace_stopped(std::string_view message) { write(LogLevel::Warn, message); }
  /// info: a session opened with the application of type `app_type`;
  /// `again` after one was dropped.
  void connected(bool again, std::uint32_t app_type);
  /// info: the connection let go after a failure that says it is gone.
  void dropped(const Error& failure);
  /// info: a client cancelled the call of `id` (JSON text) to `tool`. An
  /// HTTP client's calls name its `peer` (address and port); empty on stdio.
  void cancelled(std::string_view id, std::string_view tool, std::string_view peer = {});
  /// info: a line refused before it was read as a request, for `reason`
  /// (never what the line held).
  void refused(std::string_view reason);
  /// info: an HTTP client connected from `peer`.
  void http_connected(std::string_view peer);
  /// info: the HTTP client at `peer` is gone.
  void http_disconnected(std::string_view peer);
  /// info: a request of the HTTP client at `peer` answered with the refusal
  /// `status`, for `reason` (never what the request held, its token
  /// included).
  void http_refused(std::string_view peer, int status, std::string_view reason);
  /// debug: a tool call ended `took` after it was read: answered (`failure`
  /// naming its error's kind when it failed), or not, having been cancelled.
  /// An HTTP client's calls name its `peer`.
  void tool_call(std::string_view id, std::string_view tool, std::string_view peer, std::chrono::nanoseconds took,
                 bool answered, const std::optional<std::string>& failure);

 private:
  bool writes(LogLevel level) const { return level <= level_; }
  /// A line at `level`: the time, the level's name, a blank, `message`.
  void write(LogLevel level, std::string_view message);

  std::mutex mutex_;
  std::ostream& out_;
  LogLevel level_;
};

}  // namespace vantrel
