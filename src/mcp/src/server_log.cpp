// The server's log lines.
#include "server_log.hpp"

#include <cstdio>

#include "app_type.hpp"
#include "utc_time.hpp"

namespace vantrel {
namespace {

constexpr std::string_view level_names[] = {"error", "warn", "info", "debug"};

// A call as the log names it: its id, its tool and, from an HTTP client, where from.
std::string call_name(std::string_view id, std::string_view tool, std::string_view peer) {
  std::string name = "call " + std::string(id) + " (" + std::string(tool) + ")";
  if (!peer.empty()) (name += " from ") += peer;
  return name;
}

}  // namespace

std::optional<LogLevel> log_level(std::string_view name) {
  for (std::size_t i = 0; i < std::size(level_names); ++i) {
    if (level_names[i] == name) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

void ServerLog::write(LogLevel level, std::string_view message) {
  if (!writes(level)) return;
  std::string line = utc_time_text(std::chrono::system_clock::now());
  ((line += ' ') += level_names[static_cast<std::size_t>(level)]) += ' ';
  (line += message) += '\n';
  // One write a line, so that lines of several threads never mix.
  std::lock_guard lock(mutex_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
}

void ServerLog::library_passed_over(std::string_view warning) {
  if (!writes(LogLevel::Warn)) return;
  std::lock_guard lock(mutex_);
  (out_ << warning << '\n').flush();
}

void ServerLog::poisoned(const JobFault& fault) {
  write(LogLevel::Error, fault.message() + "; no later call runs until the server is started again");
}

void ServerLog::connected(bool again, std::uint32_t app_type) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, std::string(again ? "reconnected" : "connected") + " to the application (app type " +
                            std::to_string(app_type) + ", the server " + std::string(server_name(app_type)) + ")");
}

void ServerLog::dropped(const Error& failure) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "dropped the connection: " + failure.message());
}

void ServerLog::cancelled(std::string_view id, std::string_view tool, std::string_view peer) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, call_name(id, tool, peer) + " cancelled by the client");
}

void ServerLog::refused(std::string_view reason) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "refused a line: " + std::string(reason));
}

void ServerLog::http_connected(std::string_view peer) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "HTTP client " + std::string(peer) + " connected");
}

void ServerLog::http_disconnected(std::string_view peer) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "HTTP client " + std::string(peer) + " disconnected");
}

void ServerLog::http_refused(std::string_view peer, int status, std::string_view reason) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "refused a request of HTTP client " + std::string(peer) + " with " + std::to_string(status) +
                            ": " + std::string(reason));
}

void ServerLog::tool_call(std::string_view id, std::string_view tool, std::string_view peer,
                          std::chrono::nanoseconds took, bool answered, const std::optional<std::string>& failure) {
  if (!writes(LogLevel::Debug)) return;
  char millis[32];
  std::snprintf(millis, sizeof millis, "%.3f ms", std::chrono::duration<double, std::milli>(took).count());
  std::string line = call_name(id, tool, peer) + " ";
  if (!answered) {
    line += "ended unanswered, cancelled, after ";
  } else if (failure) {
    line += "failed (" + *failure + ") in ";
  } else {
    line += "answered in ";
  }
  write(LogLevel::Debug, line + millis);
}

}  // namespace vantrel
