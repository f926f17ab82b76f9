// What a user can do about a failure, beyond what its message says: one
// sentence both front ends give with the error (the CLI as a line under its
// message, the MCP server as `remedy` in the error's data), the path the call
// sent where the failure is that file's, and the nearest known name for one
// that is not known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "error.hpp"

namespace vantrel {

/// What the application was to do with a path it was sent.
enum class PathUse : std::uint8_t {
  Opened,   // a capture to open (open, open_capture)
  Written,  // a file to write (export-report, export-image and their tools)
};

/// A path a call sent to the application, as sent.
struct SentPath {
  std::string path;
  PathUse use;
  friend bool operator==(const SentPath&, const SentPath&) = default;
};

struct Remedy {
  std::optional<std::string> path;          // the path sent, for the application's file and folder statuses
  std::optional<std::string> sentence;      // what to do, when the message does not say it already
  std::optional<std::string> did_you_mean;  // the report's column nearest to an unknown one
  friend bool operator==(const Remedy&, const Remedy&) = default;
};

/// The remedy of `error` (looked at through ViewLeftMoved) for a call that
/// sent `path`, if it sent one. Every member is absent when there is nothing
/// to add: for most errors, and for those whose remedy the message gives
/// (PageLimitReached: "close one first").
Remedy remedy_for(const Error& error, const std::optional<SentPath>& path = std::nullopt);

}  // namespace vantrel
