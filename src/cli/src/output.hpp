// What vantrel prints: the text of results (tab-separated lines on standard
// output), of summary lines ("# ...", standard error) and of failures with
// their causes. Formatting only; the subcommands and main write it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "remedy.hpp"

namespace vantrel {

// The results, by name alone: output.cpp and the callers include their headers.
struct BaselineComparison;
struct CaptureStatus;
struct CaptureWait;
struct ExportLook;
enum class ReportSource : std::uint8_t;
struct TransactionIntervals;
struct TransactionPage;
struct TransactionSummary;
struct ExportedReport;
struct WaveformImage;

/// A failure as the user sees it: what went wrong, then why, outermost first.
struct Failure {
  std::string message;
  std::vector<std::string> causes;
  std::vector<std::string> remedy = {};  // lines on what to do, printed last
  friend bool operator==(const Failure&, const Failure&) = default;
};

/// `failure` with the lines of `remedy`: its sentence, then "did you mean
/// '{column}'?".
Failure with_remedy(Failure failure, const Remedy& remedy);

/// `message` caused by `error` (and the error's own source, if any).
Failure with_causes(std::string message, const Error& error);

/// The error's message, caused by its source, if any.
Failure from_error(const Error& error);

/// "Error: {message}", then a "Caused by:" block: one cause indented by four,
/// several numbered from 0 in a column five wide; then the remedy's lines
/// (after an empty line when there are causes).
std::string failure_text(const Failure& failure);

/// A warning of something that did not fail the subcommand (a trace that
/// stopped): "Warning: {message}" and a line feed.
std::string warning_text(std::string_view message);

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
/// 1.2s, 48213 bytes so far", and ", 37%" of the report's rows once rows of
/// the file were read.
std::string export_wait_text(const ExportLook& look);

/// The report's name in the summary lines: "exerciser" or "logic analyzer".
const char* display_name(ReportSource source);

/// The page as TSV: the header line, then one line a row.
std::string transactions_text(const TransactionPage& page);

/// The summary of a page, such as "rows 0-49 of 1234"; a filtered page past
/// the last match "no rows at offset 50 of 28 matched (2001 scanned)".
std::string page_summary(const TransactionPage& page);

/// "# {page_summary} from the {report} report[, {n} annotation rows]" and a line end.
std::string page_summary_line(const TransactionPage& page);

/// The summary's named values as TSV: the header line "column\tvalue\trows",
/// then one line a value, each column's most frequent first.
std::string summary_text(const TransactionSummary& summary);

/// "# {n} rows" or "# {matched} of {n} rows matched", " from the {report}
/// report", then ", {n} annotation rows", ", {first} to {last}" (timestamps)
/// and for each column with more values than were named "; {column}: {rows}
/// rows hold {n} other values", each when there is one, and a line end; each
/// noun and verb singular for 1 ("1 row holds 1 other value").
std::string summary_line(const TransactionSummary& summary);

/// The figures as "name\tvalue" lines, times in the waveform's units
/// ("12.5us"; "-" without intervals): intervals, unpaired, min, max, mean,
/// stddev, p50, p90, p99, shortest and longest, each of those two followed
/// by "_from" and "_to" lines of its rows' offset and time; then an empty
/// line and the histogram as TSV: "lower\tupper\tcount", a line a bin.
std::string intervals_text(const TransactionIntervals& intervals);

/// "# {n} intervals between consecutive rows of {from} selected" or "# {n}
/// intervals from {from} from rows to {to} to rows, {unpaired} unpaired",
/// then ", of {rows} rows from the {report} report", ", {n} annotation rows"
/// and ", {n} unreadable rows" when there are any (singular for 1), and a
/// line end.
std::string intervals_line(const TransactionIntervals& intervals);

/// A change in percent: "+14.3%", "-100%", "0%", one decimal at most;
/// "new" for none (a count that was 0).
std::string change_text(std::optional<double> percent);

/// The findings as "name\tvalues" lines: "verdict", then "rows",
/// "marker_rows" and, when filtered, "matched", each with the baseline's,
/// the report's and the change; at a first difference "baseline_row" and
/// "current_row", each the row's offset and cells ("-" for a report without
/// that row). Then an empty line and the changed counts as TSV:
/// "column\tvalue\tbaseline\tcurrent\tchange", a line a value.
std::string comparison_text(const BaselineComparison& comparison);

/// "# {verdict} against {baseline}: {n} rows against {n}" (matched rows
/// when filtered), ", first difference at row {n} of the report and row {n}
/// of the baseline" ("its end" for a report without that row), ", {n}
/// counts moved", "; from the {report} report" and a line end.
std::string comparison_line(const BaselineComparison& comparison);

/// "# wrote {rows} rows of the {report} report to {path}" and a line end;
/// "# wrote and checked ..." when the file was waited for and found whole.
std::string exported_line(const ExportedReport& report, bool checked);

/// "# {the image's summary}" and a line end.
std::string image_line(const WaveformImage& image);

}  // namespace vantrel
