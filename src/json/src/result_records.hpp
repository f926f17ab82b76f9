// The records the operations' results are written as in JSON, one per MCP
// tool: vantrel-mcp's structured content and what vantrel --json prints. Each
// is built from the core's own result, so the two programs cannot disagree.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "capture.hpp"
#include "codec.hpp"
#include "report_export.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {

/// list_devices.
struct DevicesResult {
  std::vector<std::string> devices;
};

/// The result of the tools that only send a command.
struct Ack {
  bool ok = true;
  std::string detail;
};

/// capture_status.
struct CaptureStatusResult {
  std::string state;
  bool ready = false;
  bool triggered = false;
  std::optional<double> progress_percent;
};

/// wait_for_capture.
struct WaitForCaptureResult {
  bool settled = false;
  std::string state;
  bool triggered = false;
  std::optional<double> progress_percent;
  double waited_seconds = 0;
  std::uint32_t polls = 0;
};

/// export_report.
struct ExportReportResult {
  std::string path;
  std::string source;
  Uint rows;
};

/// query_transactions.
struct TransactionsResult {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  Uint offset;
  Uint total_rows;
  Uint unreadable_rows;
  Uint total_matched;
  bool filtered = false;
  Uint marker_rows;
  std::string source;
  Uint max_rows_per_page;
};

/// export_waveform_image.
struct WaveformImageResult {
  bool ok = true;
  std::string detail;
  std::string path;
  std::optional<std::string> time_per_div;
  std::string view;
};

/// A report by its JSON name, in arguments and results alike.
template <>
struct EnumInfo<ReportSource> {
  static constexpr std::string_view name = "ReportSourceParam";
  static constexpr std::string_view description = "Which report to read.";
  static constexpr std::array values = {std::pair{"exerciser", ReportSource::Exerciser},
                                        std::pair{"la", ReportSource::LogicAnalyzer}};
  static constexpr std::array value_descriptions = {
      std::string_view("The Exerciser report, `*PX:REPORT:*`."),
      std::string_view("The Logic Analyzer decode report, `*LA:DECODEREPORT:*`."),
  };
};

template <>
struct RecordInfo<DevicesResult> {
  static constexpr std::string_view name = "DevicesResult";
  static constexpr auto fields = std::tuple{
      field("devices", &DevicesResult::devices, "Always one entry: the library binds a single application instance."),
  };
};

template <>
struct RecordInfo<Ack> {
  static constexpr std::string_view name = "Ack";
  static constexpr auto fields = std::tuple{
      field("ok", &Ack::ok),
      field("detail", &Ack::detail, "What was sent, so an agent can see the command it caused."),
  };
};

template <>
struct RecordInfo<CaptureStatusResult> {
  static constexpr std::string_view name = "CaptureStatusResult";
  static constexpr auto fields = std::tuple{
      field("state", &CaptureStatusResult::state,
            "The application's own name for the phase, such as `Wait For Trigger`\n"
            "or `Analysis Finished`. Passed through, so an unfamiliar state is\n"
            "reported rather than swallowed."),
      field("ready", &CaptureStatusResult::ready,
            "False while the application is capturing, while a sub-window is busy,\n"
            "or while a modal dialog is waiting on a person. Other tools will block\n"
            "until this is true."),
      field("triggered", &CaptureStatusResult::triggered, "Whether the trigger has fired."),
      field("progress_percent", &CaptureStatusResult::progress_percent,
            "How far through the trigger phases, when the application says. Absent\n"
            "means it did not say, which is not the same as zero.",
            Presence::Omittable),
  };
};

template <>
struct RecordInfo<WaitForCaptureResult> {
  static constexpr std::string_view name = "WaitForCaptureResult";
  static constexpr auto fields = std::tuple{
      field("settled", &WaitForCaptureResult::settled,
            "Whether the application went idle. False means the wait ran out, which\n"
            "is not a failure: read `state` to see what it is still doing."),
      field("state", &WaitForCaptureResult::state, "The application's name for the phase it is in."),
      field("triggered", &WaitForCaptureResult::triggered, "Whether the trigger has fired."),
      field("progress_percent", &WaitForCaptureResult::progress_percent,
            "How far through the trigger phases, when the application says.", Presence::Omittable),
      field("waited_seconds", &WaitForCaptureResult::waited_seconds, "Seconds spent waiting."),
      field("polls", &WaitForCaptureResult::polls, "How many times the application was asked."),
  };
};

template <>
struct RecordInfo<ExportReportResult> {
  static constexpr std::string_view name = "ExportReportResult";
  static constexpr auto fields = std::tuple{
      field("path", &ExportReportResult::path,
            "Where the file was written, on the application's host rather than this\nserver's."),
      field("source", &ExportReportResult::source, "Which report answered, which matters when it was detected."),
      field("rows", &ExportReportResult::rows, "Rows the report held when it was written."),
  };
};

template <>
struct RecordInfo<TransactionsResult> {
  static constexpr std::string_view name = "TransactionsResult";
  static constexpr auto fields = std::tuple{
      field("headers", &TransactionsResult::headers, "Column names, so the rows can be read without another call."),
      field("rows", &TransactionsResult::rows),
      field("offset", &TransactionsResult::offset),
      field("total_rows", &TransactionsResult::total_rows, "Rows in the report before filtering; use it to page."),
      field("unreadable_rows", &TransactionsResult::unreadable_rows,
            "Lines of the export this server could not parse. Normally zero. A\n"
            "non-zero count means the page is short for a reason that is not\n"
            "filtering, so do not read it as \"the report holds this few rows\"."),
      field("total_matched", &TransactionsResult::total_matched,
            "Rows that passed the filters, across the whole report rather than this\n"
            "page. Equal to `total_rows` when nothing was filtered.\n"
            "\n"
            "When filtering, `offset` counts within these: page a filtered result by\n"
            "advancing `offset` until it reaches `total_matched`."),
      field("filtered", &TransactionsResult::filtered,
            "True when a filter was applied, so a short page is not the end."),
      field("marker_rows", &TransactionsResult::marker_rows,
            "Annotation rows in the fetched range, so `total_rows` is not read\nas a count of bus activity."),
      field("source", &TransactionsResult::source, "Which report answered: `exerciser` or `la`."),
      field("max_rows_per_page", &TransactionsResult::max_rows_per_page, "The cap the server applies to `limit`."),
  };
};

template <>
struct RecordInfo<WaveformImageResult> {
  static constexpr std::string_view name = "WaveformImageResult";
  static constexpr auto fields = std::tuple{
      field("ok", &WaveformImageResult::ok),
      field("detail", &WaveformImageResult::detail, "One sentence saying what was shot and where the view was left."),
      field("path", &WaveformImageResult::path, "Where the image was written, on the application's host."),
      field("time_per_div", &WaveformImageResult::time_per_div, "The scale actually applied, after rounding to 1-2-5.",
            Presence::Omittable),
      field("view", &WaveformImageResult::view,
            "`untouched`, `restored`, or `moved` when the view was left on the shot."),
  };
};

/// summarize_transactions: one value of a `group_by` column.
struct ValueCountResult {
  std::string value;
  Uint count;
};

/// The values of one `group_by` column.
struct ColumnCountsResult {
  std::string column;
  std::vector<ValueCountResult> top;
  Uint other_rows;
  Uint distinct_values;
};

/// summarize_transactions.
struct SummaryResult {
  std::vector<std::string> headers;
  Uint total_rows;
  Uint unreadable_rows;
  Uint total_matched;
  bool filtered = false;
  Uint marker_rows;
  std::optional<std::string> first_timestamp;
  std::optional<std::string> last_timestamp;
  std::vector<ColumnCountsResult> groups;
  std::string source;
};


template <>
struct RecordInfo<ValueCountResult> {
  static constexpr std::string_view name = "ValueCountResult";
  static constexpr auto fields = std::tuple{
      field("value", &ValueCountResult::value),
      field("count", &ValueCountResult::count, "Matched rows holding it."),
  };
};

template <>
struct RecordInfo<ColumnCountsResult> {
  static constexpr std::string_view name = "ColumnCountsResult";
  static constexpr std::string_view description = "The values one `group_by` column holds across the matched rows.";
  static constexpr auto fields = std::tuple{
      field("column", &ColumnCountsResult::column, "As `group_by` named it."),
      field("top", &ColumnCountsResult::top, "The most frequent first; equal counts in byte order of the value."),
      field("other_rows", &ColumnCountsResult::other_rows, "Matched rows holding any value not in `top`."),
      field("distinct_values", &ColumnCountsResult::distinct_values, "How many different values the column holds."),
  };
};

template <>
struct RecordInfo<SummaryResult> {
  static constexpr std::string_view name = "SummaryResult";
  static constexpr auto fields = std::tuple{
      field("headers", &SummaryResult::headers, "Column names of the report."),
      field("total_rows", &SummaryResult::total_rows, "Rows in the report before filtering."),
      field("unreadable_rows", &SummaryResult::unreadable_rows,
            "Lines of the export this server could not parse, left out of every\ncount. Normally zero."),
      field("total_matched", &SummaryResult::total_matched, "Rows that passed the filters: every count is over these."),
      field("filtered", &SummaryResult::filtered, "True when a filter or `transactions_only` was applied."),
      field("marker_rows", &SummaryResult::marker_rows, "Annotation rows in the report, before filtering."),
      field("first_timestamp", &SummaryResult::first_timestamp,
            "The timestamp of the first matched row that has one; null when the\nreport has no timestamp column or no "
            "matched row has one.",
            Presence::Omittable),
      field("last_timestamp", &SummaryResult::last_timestamp, "The same for the last matched row.",
            Presence::Omittable),
      field("groups", &SummaryResult::groups, "One entry per `group_by` column, in its order."),
      field("source", &SummaryResult::source, "Which report answered: `exerciser` or `la`."),
  };
};

/// A length of time in seconds with its fraction, as the results write it.
double seconds_of(std::chrono::nanoseconds d);

/// The acknowledgements of open_capture (with the path sent), close_capture,
/// start_capture and stop_capture.
Ack open_capture_ack(std::string_view path);
Ack close_capture_ack(bool all);
Ack start_capture_ack();
Ack stop_capture_ack();

/// The status as it was read; a progress figure JSON cannot hold (infinite,
/// NaN) is written as none.
CaptureStatusResult capture_status_result(CaptureStatus status);

/// The wait's outcome, without `ready` (it equals `settled`).
WaitForCaptureResult wait_for_capture_result(CaptureWait wait);

ExportReportResult export_report_result(ExportedReport exported);

/// The page, and the cap on its size.
TransactionsResult transactions_result(TransactionPage page);

WaveformImageResult waveform_image_result(const WaveformImage& image);

SummaryResult summary_result(TransactionSummary summary);

}  // namespace vantrel
