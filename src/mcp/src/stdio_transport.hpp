// MCP on a pair of streams, as a host that starts the server speaks it:
// newline-delimited JSON-RPC 2.0, one session for the whole input. Two
// threads take turns at the input, leader and follower: the one that reads a
// call for an idle engine hands the reading to the other and runs the call,
// so ping, tools/list and cancellations are answered while any call runs.
#pragma once

#include <cstddef>
#include <expected>
#include <istream>
#include <ostream>
#include <string>

#include "server.hpp"

namespace vantrel {

/// Reads one line at a time from a stream, holding at most `max_bytes` of it.
class LineReader {
 public:
  LineReader(std::istream& in, std::size_t max_bytes) : in_(in), max_bytes_(max_bytes) {}

  struct Line {
    std::string text;       // without the line feed; empty when too long
    bool too_long = false;  // the line held more than max_bytes and was skipped
  };

  /// Reads the next line into `line`, whose text keeps its room from one line
  /// to the next; false at the end of the input (a last line without a line
  /// feed still counts) or when reading failed.
  bool next(Line& line);

  /// Whether the input ended by a read failure rather than its end.
  bool failed() const { return failed_; }

 private:
  std::istream& in_;
  std::size_t max_bytes_;
  bool failed_ = false;
};

/// Serves one MCP session: messages from `in` until it ends, answers on
/// `out`, nothing else written there. At the end of the input every call
/// already read runs to its end before this returns. Fails with the reason
/// when the input ended or failed before the initialisation exchange was
/// complete (initialize answered, then the client's initialized
/// notification), or when the second thread could not be started; once the
/// exchange was complete, the session ends normally.
std::expected<void, std::string> serve_stdio(VantrelMcpServer& server, std::istream& in, std::ostream& out);

}  // namespace vantrel
