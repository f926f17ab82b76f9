// What a tool call of the server fails with: a core error, or a fault of the
// server's own job runner (a job that threw, and every job after it), which
// the core knows nothing of; and the JSON-RPC error of either.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "error.hpp"
#include "mcp_error.hpp"
#include "remedy.hpp"

namespace vantrel {

/// A job that gave no result of its own.
struct JobFault {
  /// It ended by an exception rather than an Error.
  struct Threw {
    std::string reason;
    friend bool operator==(const Threw&, const Threw&) = default;
  };
  /// It came after one that threw: the engine lock stays poisoned for good.
  struct Poisoned {
    friend bool operator==(const Poisoned&, const Poisoned&) = default;
  };

  std::variant<Threw, Poisoned> kind;

  /// "the command task failed: {reason}", "the engine lock was poisoned by
  /// an earlier panic".
  std::string message() const;

  friend bool operator==(const JobFault&, const JobFault&) = default;
};

class ToolFailure {
 public:
  ToolFailure(Error error) : kind_(std::move(error)) {}     // NOLINT: implicit, as handlers pass core errors up
  ToolFailure(JobFault fault) : kind_(std::move(fault)) {}  // NOLINT: implicit

  const std::variant<Error, JobFault>& kind() const { return kind_; }

  /// The core error, if it is one.
  const Error* error() const { return std::get_if<Error>(&kind_); }

  std::string message() const;

  /// The path the call sent to the application, which the error's remedy names.
  const std::optional<SentPath>& path_sent() const { return path_sent_; }
  void set_path_sent(SentPath path) { path_sent_ = std::move(path); }

  friend bool operator==(const ToolFailure&, const ToolFailure&) = default;

 private:
  std::variant<Error, JobFault> kind_;
  std::optional<SentPath> path_sent_;
};

/// `result`, a failure of it marked with the path the call sent.
template <typename T>
std::expected<T, ToolFailure> with_path_sent(std::expected<T, ToolFailure> result, SentPath path) {
  if (!result) result.error().set_path_sent(std::move(path));
  return result;
}

/// The error object of a failed call: a core error as to_mcp_error maps it
/// (with the path the call sent), a job's fault as an internal error without a data object.
McpError to_mcp_error(const ToolFailure& failure, bool unsafe_to_repeat);

}  // namespace vantrel
