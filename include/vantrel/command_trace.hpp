// Command trace: a JSON line per group of client-library calls, per export
// wait and per capture-wait poll, appended to a file the user names, so that
// what an application we have not met did can be read afterwards. A program
// opens one and hands it to its session; a failing trace never fails what is
// traced.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "regular_file.hpp"
#include "status.hpp"

namespace vantrel {

/// The most a trace file grows to, the line that says it stopped included.
inline constexpr std::uint64_t trace_limit = 64ull * 1024 * 1024;

/// The most bytes of a reply a record shows; its length is always given.
inline constexpr std::size_t trace_reply_bytes = 512;

/// What one library call returned and, after a failure, the status that
/// err_code gave (none when it was not asked).
struct CallResult {
  std::int32_t result;
  std::optional<Status> status;
};

/// viSelectAppType, tried again while the library is not ready.
struct SelectCalls {
  std::uint32_t app_type;
  CallResult last;
  std::uint32_t attempts;
  std::chrono::nanoseconds took;
};

/// viOpenRM; after a command that ran out of time, the reopening.
struct OpenCall {
  CallResult call;
  bool after_timeout;
  std::chrono::nanoseconds took;
};

/// viCloseRM, at the session's end or to abandon a command that ran out of time.
struct CloseCall {
  std::int32_t result;
  bool after_timeout;
  std::chrono::nanoseconds took;
};

/// viWrite of one command, tried again while the library cannot communicate.
struct WriteCalls {
  std::string_view command;
  CallResult last;
  std::uint32_t attempts;
  std::chrono::nanoseconds took;
};

/// viGetCommandResult, polled until the command no longer runs or its time
/// ran out (the last result then says running).
struct PollCalls {
  CallResult last;
  std::uint32_t polls;
  std::chrono::nanoseconds took;
};

/// viRead of a reply, with a larger buffer while the last was too small.
struct ReadCalls {
  CallResult last;
  std::optional<std::string_view> reply;  // the bytes read; empty for an empty reply, absent for none
  std::uint64_t buffer;    // the size of the last buffer
  std::uint32_t attempts;
  std::chrono::nanoseconds took;
};

/// The wait for an export file the application writes.
struct ExportWait {
  std::filesystem::path path;
  std::uint64_t rows;  // the data lines it waited for
  std::uint32_t looks;
  std::uint64_t size;                // at the last look
  std::optional<std::string> error;  // why it failed
  std::chrono::nanoseconds took;
};

/// One ready poll of a wait for the application to go idle.
struct CaptureWaitPoll {
  std::uint32_t polls;
  bool ready;
  std::chrono::nanoseconds waited;
};

using TraceEntry =
    std::variant<SelectCalls, OpenCall, CloseCall, WriteCalls, PollCalls, ReadCalls, ExportWait, CaptureWaitPoll>;

/// When a record was made: microseconds since the trace was opened, and the
/// wall time as utc_time_text gives it.
struct TraceStamp {
  std::int64_t micros;
  std::string_view at;
};

/// The record's line, with its line feed: `t`, `at`, `op`, then `call` (the
/// members of a server's tool call, or nothing) and the entry's own members.
/// Text is escaped as JSON; a byte that is not UTF-8 shows as \xHH, and a
/// reply is cut to its first trace_reply_bytes bytes (at a character's start).
std::string trace_line(const TraceEntry& entry, const TraceStamp& stamp, std::string_view call);

/// The trace file a program writes: `option` (--trace) when given, else
/// VANTREL_TRACE unless it is unset or empty; absent when neither names one.
std::optional<std::filesystem::path> trace_path(const std::optional<std::string>& option);

/// An open trace. Used by one thread at a time, as the session it is
/// handed to is. It writes each line as it is made, so a program that is
/// killed loses none.
class CommandTrace {
 public:
  /// Told once, in words, why the trace stopped.
  using Warn = std::function<void(const std::string& message)>;

  /// Opens `path` to append to (open_regular_file_to_append), stopping at
  /// `limit` bytes. Fails with the warning to give: the file cannot be
  /// opened, or already holds as much as `limit` allows.
  [[nodiscard]] static std::expected<CommandTrace, std::string> open(const std::filesystem::path& path, Warn warn,
                                                                     std::uint64_t limit = trace_limit);

  /// Appends the entry's line, unless the trace has stopped. A write that
  /// fails stops it; so does a line that would take it past its limit, after
  /// a last line that says so. Either is warned of once.
  void record(const TraceEntry& entry);

  /// The server's tool call the records from now on serve: its name, its
  /// JSON-RPC id as JSON text and, for a call over HTTP, the client's
  /// address; `serve_call({}, {})` for none.
  void serve_call(std::string_view tool, std::string_view id_json, std::string_view client = {});

  bool stopped() const { return !file_; }

 private:
  CommandTrace(std::filesystem::path path, AppendedFile file, Warn warn, std::uint64_t limit);

  void stop(const std::string& message);

  std::filesystem::path path_;
  std::optional<AppendedFile> file_;
  Warn warn_;
  std::uint64_t limit_;
  std::uint64_t size_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string call_;
};

}  // namespace vantrel
