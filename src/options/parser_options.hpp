// Both programs' options as the command-line parser declares them: the three
// that reach the application (--library, --app-type, --timeout), declared
// once, and the checks of the values they and the subcommands take.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "app_type.hpp"
#include "connection_options.hpp"

namespace vantrel {

/// Accepts unsigned whole decimal numbers only: the parser alone would let
/// "-1" wrap around to a huge unsigned value. `what` names them in the refusal.
/// The validator has no name of its own, so the help shows the option's value
/// name alone.
inline CLI::Validator whole_number(const std::string& what) {
  return CLI::Validator(
      [what](const std::string& value) -> std::string {
        std::uint64_t number = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        bool whole = !value.empty() && value.front() != '-' && ec == std::errc() && end == value.data() + value.size();
        return whole ? "" : "expected " + what + ", 0 or more; got " + (value.empty() ? "nothing" : value);
      },
      "");
}

inline CLI::Validator whole_seconds() { return whole_number("a whole number of seconds"); }

/// Refuses an empty path: loading "" would give the running program itself,
/// not a library anybody named.
inline CLI::Validator non_empty_path() {
  return CLI::Validator([](const std::string& value) -> std::string { return value.empty() ? "the path is empty" : ""; },
                        "");
}

/// Declares the options on `app`, writing into `options`; the timeout
/// defaults to `default_timeout` seconds.
inline void add_connection_options(CLI::App& app, ConnectionOptions& options, std::uint64_t default_timeout) {
  app.add_option("--library", options.library,
                 "Path to the client library. Falls back to VANTREL_LIBRARY, then the platform default name")
      ->type_name("LIBRARY")
      ->check(non_empty_path());
  std::vector<std::string> app_type_names;
  for (const auto& entry : app_types) app_type_names.emplace_back(entry.option);
  app.add_option("--app-type", options.app_type, "Which application to connect to. Defaults to the library's own default")
      ->type_name("APP_TYPE")
      ->check(CLI::IsMember(app_type_names))
      ->default_str("alder");
  options.timeout = default_timeout;
  app.add_option("--timeout", options.timeout, "Seconds to wait for one command. Raise it for a large *FILE:LOAD")
      ->type_name("TIMEOUT")
      ->check(whole_seconds())
      ->default_str(std::to_string(default_timeout));
  app.add_option("--trace", options.trace,
                 "Append a line to FILE for every call of the client library (the command, the reply, the status "
                 "and the time it took), every wait for an export file and every poll of a wait, as JSON; the file "
                 "is made private to you. Falls back to VANTREL_TRACE")
      ->type_name("FILE")
      ->check(non_empty_path());
}

}  // namespace vantrel
