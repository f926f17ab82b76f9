// Error: the one failure type of the core, a tagged variant with fixed messages.
// Every fallible core operation returns std::expected<T, Error>; nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "status.hpp"
#include "utf8.hpp"

namespace vantrel {

/// The dynamic loader's own one-line description of a failed load.
/// The report pages (report_export.hpp), by name alone.
enum class ReportSource : std::uint8_t;

struct LoaderError {
  std::string message;
  friend bool operator==(const LoaderError&, const LoaderError&) = default;
};

class Error {
 public:
  // The variants, in declaration order. Static texts are string_views of
  // literals chosen by the code that raises the error.
  struct LibraryLoad {
    std::string path;
    LoaderError source;
    friend bool operator==(const LibraryLoad&, const LibraryLoad&) = default;
  };
  struct MissingSymbol {
    std::string path;
    std::string_view symbol;
    friend bool operator==(const MissingSymbol&, const MissingSymbol&) = default;
  };
  struct LibraryNotFound {
    friend bool operator==(const LibraryNotFound&, const LibraryNotFound&) = default;
  };
  struct ApplicationNotStarted {
    std::string_view server_name;
    friend bool operator==(const ApplicationNotStarted&, const ApplicationNotStarted&) = default;
  };
  struct FailedToConnect {
    Status status;
    friend bool operator==(const FailedToConnect&, const FailedToConnect&) = default;
  };
  struct Busy {
    Status status;
    friend bool operator==(const Busy&, const Busy&) = default;
  };
  /// Which report page was looked for: the report asked for by name (none:
  /// each was looked for in turn).
  struct ReportPages {
    std::optional<ReportSource> asked_for;
    friend bool operator==(const ReportPages&, const ReportPages&) = default;
  };
  struct PreconditionFailed {
    std::string_view page;  // "any", "LA", "PA" or "PX"
    std::optional<ReportPages> report = std::nullopt;  // set where a report page was looked for
    friend bool operator==(const PreconditionFailed&, const PreconditionFailed&) = default;
  };
  struct PageLimitReached {
    friend bool operator==(const PageLimitReached&, const PageLimitReached&) = default;
  };
  struct UnspecifiedFailure {
    friend bool operator==(const UnspecifiedFailure&, const UnspecifiedFailure&) = default;
  };
  struct Timeout {
    std::chrono::nanoseconds limit;
    friend bool operator==(const Timeout&, const Timeout&) = default;
  };
  struct Command {
    Status status;
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct InteriorNul {
    friend bool operator==(const InteriorNul&, const InteriorNul&) = default;
  };
  struct InvalidArgument {
    std::string_view name;
    std::string reason;
    friend bool operator==(const InvalidArgument&, const InvalidArgument&) = default;
  };
  struct UnquotableParameter {
    std::string_view reason;
    friend bool operator==(const UnquotableParameter&, const UnquotableParameter&) = default;
  };
  struct MissingFileExtension {
    std::string_view what;
    std::string_view example;
    friend bool operator==(const MissingFileExtension&, const MissingFileExtension&) = default;
  };
  struct NothingToExport {
    std::string_view report;
    friend bool operator==(const NothingToExport&, const NothingToExport&) = default;
  };
  struct ReportTooLargeToScan {
    std::uint64_t rows;
    std::uint64_t limit;
    friend bool operator==(const ReportTooLargeToScan&, const ReportTooLargeToScan&) = default;
  };
  struct UnknownColumn {
    std::string name;
    std::vector<std::string> available;
    friend bool operator==(const UnknownColumn&, const UnknownColumn&) = default;
  };
  // Intervals are measured between timestamps, which the report lacks.
  struct NoTimestampColumn {
    std::vector<std::string> available;  // the report's column names
    friend bool operator==(const NoTimestampColumn&, const NoTimestampColumn&) = default;
  };
  // A baseline report file that cannot be opened, read or parsed.
  struct BaselineUnreadable {
    std::string path;  // as the caller named it
    std::string reason;
    friend bool operator==(const BaselineUnreadable&, const BaselineUnreadable&) = default;
  };
  // A baseline whose columns are not the report's, so their rows cannot be compared.
  struct BaselineColumnsDiffer {
    std::string path;
    std::vector<std::string> baseline;
    std::vector<std::string> report;
    friend bool operator==(const BaselineColumnsDiffer&, const BaselineColumnsDiffer&) = default;
  };
  struct TempDirUnavailable {
    std::string path;    // the folder it was to be made in
    std::string reason;  // the system's
    friend bool operator==(const TempDirUnavailable&, const TempDirUnavailable&) = default;
  };
  struct UnexpectedReply {
    std::string_view what;
    friend bool operator==(const UnexpectedReply&, const UnexpectedReply&) = default;
  };
  struct NotUtf8 {
    Utf8Error error;
    friend bool operator==(const NotUtf8&, const NotUtf8&) = default;
  };
  struct Unsupported {
    std::string_view tool;
    std::string_view reason;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct TargetNotFound {
    std::uint64_t step;
    std::string what;
    friend bool operator==(const TargetNotFound&, const TargetNotFound&) = default;
  };
  struct UnknownSignal {
    std::uint64_t step;
    std::string name;
    std::string_view rule;
    friend bool operator==(const UnknownSignal&, const UnknownSignal&) = default;
  };
  // A wait given up because its caller asked it to stop; a command already
  // sent ran to its end first.
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  // Owns its cause; copying copies the whole chain.
  struct ViewLeftMoved {
    ViewLeftMoved(Error cause, bool image_written);
    ViewLeftMoved(const ViewLeftMoved& other);
    ViewLeftMoved(ViewLeftMoved&&) noexcept = default;
    ViewLeftMoved& operator=(const ViewLeftMoved& other);
    ViewLeftMoved& operator=(ViewLeftMoved&&) noexcept = default;
    ~ViewLeftMoved();

    const Error& cause() const { return *cause_; }
    bool image_written = false;

    friend bool operator==(const ViewLeftMoved& a, const ViewLeftMoved& b);

   private:
    std::unique_ptr<Error> cause_;
  };

  using Kind = std::variant<LibraryLoad, MissingSymbol, LibraryNotFound, ApplicationNotStarted, FailedToConnect, Busy,
                            PreconditionFailed, PageLimitReached, UnspecifiedFailure, Timeout, Command, InteriorNul,
                            InvalidArgument, UnquotableParameter, MissingFileExtension, NothingToExport,
                            ReportTooLargeToScan, UnknownColumn, NoTimestampColumn, BaselineUnreadable,
                            BaselineColumnsDiffer, TempDirUnavailable, UnexpectedReply, NotUtf8, Unsupported,
                            TargetNotFound, UnknownSignal, Cancelled, ViewLeftMoved>;

  template <typename K>
    requires std::is_constructible_v<Kind, K&&>
  Error(K&& kind) : kind_(std::forward<K>(kind)) {}  // NOLINT: implicit from any variant

  const Kind& kind() const { return kind_; }
  template <typename K>
  bool is() const {
    return std::holds_alternative<K>(kind_);
  }
  template <typename K>
  const K* get() const {
    return std::get_if<K>(&kind_);
  }

  /// The command-path classification of a library status.
  static Error from_status(Status status);

  /// The error's one-line display text.
  std::string message() const;

  /// True only for Busy, looking through ViewLeftMoved.
  bool is_retryable() const;

  /// The error behind any ViewLeftMoved wrappers (the error itself otherwise).
  const Error& underlying() const;

  /// The message of the lower-level error behind this one: the loader's
  /// error for LibraryLoad, the decoding error for NotUtf8, none otherwise.
  std::optional<std::string> source() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Kind kind_;
};

/// "30s", "1.5s", "250ms", "250µs", "100ns", "0ns".
std::string format_duration(std::chrono::nanoseconds d);

}  // namespace vantrel
