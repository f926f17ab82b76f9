// What vantrel prints: the text of results (tab-separated lines on standard
// output), of summary lines ("# ...", standard error) and of failures with
// their causes. Formatting only; the subcommands and main write it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "error.hpp"
#include "export_file.hpp"
#include "report_export.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {

/// A failure as the user sees it: what went wrong, then why, outermost first.
struct Failure {
  std::string message;
  std::vector<std::string> causes;
  friend bool operator==(const Failure&, const Failure&) = default;
};

/// `message` caused by `error` (and the error's own source, if any).
Failure with_causes(std::string message, const Error& error);

/// The error's message, caused by its source, if any.
Failure from_error(const Error& error);

/// "Error: {message}", then a "Caused by:" block: one cause indented by four,
/// several numbered from 0 in a column five wide.
std::string failure_text(const Failure& failure);

/// A core error as --json reports it, one line of JSON: an object of the
/// error's message and the members of the data object vantrel-mcp gives it
/// ("kind", "retryable" and the others), `unsafe_to_repeat` being what the MCP
/// tool of the same operation passes.
std::string error_json(const Error& error, bool unsafe_to_repeat);

/// A failure of the program's own, not a core error, as --json reports it:
/// its message, `kind`, "retryable" false, and its causes joined as "reason".
std::string failure_json(const Failure& failure, std::string_view kind);

/// The shortest decimal form that reads back as the same number, with no
/// exponent and no point when whole: 42.5, 100.
std::string shortest_decimal(double value);

/// Seconds with exactly one decimal, rounded to the nearest tenth: 12.3.
std::string tenths_of_seconds(std::chrono::nanoseconds d);

/// The "state", "ready", "triggered" and "progress" lines of capture-status;
/// a progress that is absent, infinite or NaN reads "-".
std::string capture_status_text(const CaptureStatus& status);

/// The "settled", "state", "triggered", "waited" and "polls" lines of
/// wait-capture.
std::string capture_wait_text(const CaptureWait& wait);

/// The status line of a wait-capture in progress, without a line end:
/// "# Wait For Trigger, 42.5%, 3.1s of 30s" (the progress "-" when unknown).
std::string wait_progress_text(const CaptureStatus& status, std::chrono::nanoseconds waited,
                               std::uint64_t timeout_seconds);

/// The status line of a transactions query while the application writes
/// the export, without a line end: "# waiting for the application's export:
/// 1.2s, 48213 bytes so far".
std::string export_wait_text(const ExportLook& look);

/// The report's name in the summary lines: "exerciser" or "logic analyzer".
const char* display_name(ReportSource source);

/// The page as TSV: the header line, then one line a row.
std::string transactions_text(const TransactionPage& page);

/// The summary of a page, such as "rows 0-49 of 1234".
std::string page_summary(const TransactionPage& page);

/// "# {page_summary} from the {report} report[, {n} annotation rows]" and a line end.
std::string page_summary_line(const TransactionPage& page);

/// The summary's named values as TSV: the header line "column\tvalue\trows",
/// then one line a value, each column's most frequent first.
std::string summary_text(const TransactionSummary& summary);

/// "# {n} rows" or "# {matched} of {n} rows matched", " from the {report}
/// report", then ", {n} annotation rows", ", {first} to {last}" (timestamps)
/// and for each column with more values than were named "; {column}: {rows}
/// rows hold {n} other values", each when there is one, and a line end.
std::string summary_line(const TransactionSummary& summary);

/// "# wrote {rows} rows of the {report} report to {path}" and a line end;
/// "# wrote and checked ..." when the file was waited for and found whole.
std::string exported_line(const ExportedReport& report, bool checked);

/// "# {the image's summary}" and a line end.
std::string image_line(const WaveformImage& image);

}  // namespace vantrel
