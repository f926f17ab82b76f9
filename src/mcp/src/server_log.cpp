// The server's log lines.
#include "server_log.hpp"

#include <cstdio>

#include "utc_time.hpp"

namespace vantrel {
namespace {

constexpr std::string_view level_names[] = {"error", "warn", "info", "debug"};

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

void ServerLog::connected(bool again, std::string_view app_type, std::string_view server) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, std::string(again ? "reconnected" : "connected") + " to the application (" +
                            std::string(app_type) + ", the server " + std::string(server) + ")");
}

void ServerLog::dropped(const Error& failure) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "dropped the connection: " + failure.message());
}

void ServerLog::cancelled(std::string_view id, std::string_view tool) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "call " + std::string(id) + " (" + std::string(tool) + ") cancelled by the client");
}

void ServerLog::refused(std::size_t bytes, std::string_view reason) {
  if (!writes(LogLevel::Info)) return;
  write(LogLevel::Info, "refused a line of " + std::to_string(bytes) + " bytes: " + std::string(reason));
}

void ServerLog::tool_call(std::string_view id, std::string_view tool, std::chrono::nanoseconds took,
                          std::optional<std::string_view> failure) {
  if (!writes(LogLevel::Debug)) return;
  char millis[32];
  std::snprintf(millis, sizeof millis, "%.3f", std::chrono::duration<double, std::milli>(took).count());
  std::string line = "call " + std::string(id) + " (" + std::string(tool) + ") ";
  line += failure ? "failed (" + std::string(*failure) + ")" : std::string("answered");
  line += " in ";
  (line += millis) += " ms";
  write(LogLevel::Debug, line);
}

}  // namespace vantrel
