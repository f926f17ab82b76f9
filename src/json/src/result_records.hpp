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

#include "baseline_comparison.hpp"
#include "capture.hpp"
#include "codec.hpp"
#include "report_export.hpp"
#include "transaction_intervals.hpp"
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

/// measure_intervals: a row at one end of an interval.
struct IntervalEndResult {
  Uint offset;
  std::string timestamp;
  std::int64_t time = 0;
};

/// The shortest or the longest interval and its two rows.
struct IntervalRowsResult {
  std::int64_t length = 0;
  IntervalEndResult from;
  IntervalEndResult to;
};

/// One bin of the histogram.
struct HistogramBinResult {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  Uint count;
};

/// measure_intervals.
struct IntervalsResult {
  std::vector<std::string> headers;
  Uint total_rows;
  Uint unreadable_rows;
  Uint marker_rows;
  Uint from_rows;
  Uint to_rows;
  Uint intervals;
  Uint unpaired;
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  std::optional<std::int64_t> mean;
  std::optional<std::int64_t> stddev;
  std::optional<std::int64_t> p50;
  std::optional<std::int64_t> p90;
  std::optional<std::int64_t> p99;
  std::vector<HistogramBinResult> histogram;
  std::optional<IntervalRowsResult> shortest;
  std::optional<IntervalRowsResult> longest;
  std::string source;
};

template <>
struct RecordInfo<IntervalEndResult> {
  static constexpr std::string_view name = "IntervalEndResult";
  static constexpr std::string_view description = "A row at one end of an interval.";
  static constexpr auto fields = std::tuple{
      field("offset", &IntervalEndResult::offset,
            "The row's offset in the report, counting every row from 0: the\n`offset` of query_transactions without "
            "filters."),
      field("timestamp", &IntervalEndResult::timestamp, "Its timestamp as the report writes it."),
      field("time", &IntervalEndResult::time,
            "Its timestamp in picoseconds; as a `time` step of export_waveform_image\nwrite it with the unit, as "
            "`{\"time\": \"88125000ps\"}`."),
  };
};

template <>
struct RecordInfo<IntervalRowsResult> {
  static constexpr std::string_view name = "IntervalRowsResult";
  static constexpr std::string_view description = "One interval and the two rows it runs between.";
  static constexpr auto fields = std::tuple{
      field("length", &IntervalRowsResult::length, "Picoseconds from `from` to `to`."),
      field("from", &IntervalRowsResult::from, "The row that started it."),
      field("to", &IntervalRowsResult::to, "The row that ended it."),
  };
};

template <>
struct RecordInfo<HistogramBinResult> {
  static constexpr std::string_view name = "HistogramBinResult";
  static constexpr std::string_view description =
      "The intervals from `lower` up to, not including, `upper`, in picoseconds;\nthe last bin holds those equal to "
      "its `upper` (the longest) too.";
  static constexpr auto fields = std::tuple{
      field("lower", &HistogramBinResult::lower),
      field("upper", &HistogramBinResult::upper),
      field("count", &HistogramBinResult::count),
  };
};

template <>
struct RecordInfo<IntervalsResult> {
  static constexpr std::string_view name = "IntervalsResult";
  static constexpr auto fields = std::tuple{
      field("headers", &IntervalsResult::headers, "Column names of the report."),
      field("total_rows", &IntervalsResult::total_rows, "Rows in the report."),
      field(
          "unreadable_rows", &IntervalsResult::unreadable_rows,
          "Lines of the export this server could not parse, and rows that `from`\nor `to` selected whose timestamp "
          "did not read (annotation rows have\nnone: leave them out with `transactions_only`). An interval that\nsuch "
          "a row starts or ends is not measured. Normally zero."),
      field("marker_rows", &IntervalsResult::marker_rows, "Annotation rows in the report."),
      field("from_rows", &IntervalsResult::from_rows, "Rows that `from` selected."),
      field("to_rows", &IntervalsResult::to_rows, "Rows that `to` selected; 0 without `to`."),
      field("intervals", &IntervalsResult::intervals, "Intervals measured: every figure below is over these."),
      field("unpaired", &IntervalsResult::unpaired,
            "`from` rows with no `to` row before the next `from` row or the end;\nnot measured. 0 without `to`."),
      field("min", &IntervalsResult::min, "The shortest interval, in picoseconds; null without intervals.",
            Presence::Omittable),
      field("max", &IntervalsResult::max, "The longest.", Presence::Omittable),
      field("mean", &IntervalsResult::mean, "The mean, rounded to the nearest picosecond (a half up).",
            Presence::Omittable),
      field("stddev", &IntervalsResult::stddev,
            "The standard deviation of the intervals as a population (divided by\ntheir number), rounded so.",
            Presence::Omittable),
      field("p50", &IntervalsResult::p50,
            "The median by nearest rank: the shortest interval that at least half\nthe intervals are not longer than.",
            Presence::Omittable),
      field("p90", &IntervalsResult::p90, "The same for 90%.", Presence::Omittable),
      field("p99", &IntervalsResult::p99, "The same for 99%.", Presence::Omittable),
      field("histogram", &IntervalsResult::histogram,
            "`bins` bins of equal width (to within a picosecond) from `min` to `max`;\nfewer when the intervals span "
            "fewer picoseconds, one when all are equal,\nnone without intervals."),
      field("shortest", &IntervalsResult::shortest, "The first shortest interval in report order, with its rows.",
            Presence::Omittable),
      field("longest", &IntervalsResult::longest, "The first longest interval, with its rows.", Presence::Omittable),
      field("source", &IntervalsResult::source, "Which report answered: `exerciser` or `la`."),
  };
};

/// compare_with_baseline: one value whose count moved.
struct CountChangeResult {
  std::string value;
  Uint baseline;
  Uint current;
  std::optional<double> change_percent;
};

/// The values of one `group_by` column whose counts moved.
struct GroupChangesResult {
  std::string column;
  std::vector<CountChangeResult> changes;
  Uint other_changes;
};

/// The rows of one report.
struct ComparedRowsResult {
  Uint rows;
  Uint marker_rows;
  Uint matched_rows;
  Uint unreadable_rows;
};

/// One of the two rows where the reports first differ.
struct DifferingRowResult {
  Uint offset;
  std::vector<std::string> cells;
};

struct FirstDifferenceResult {
  std::optional<DifferingRowResult> baseline;
  std::optional<DifferingRowResult> current;
};

/// compare_with_baseline.
struct CompareResult {
  std::string verdict;
  std::string baseline;
  std::vector<std::string> headers;
  std::vector<std::string> ignored_columns;
  ComparedRowsResult baseline_report;
  ComparedRowsResult current_report;
  std::optional<double> matched_change_percent;
  std::vector<GroupChangesResult> groups;
  std::optional<FirstDifferenceResult> first_difference;
  bool filtered = false;
  std::string source;
};

template <>
struct RecordInfo<CountChangeResult> {
  static constexpr std::string_view name = "CountChangeResult";
  static constexpr auto fields = std::tuple{
      field("value", &CountChangeResult::value),
      field("baseline", &CountChangeResult::baseline, "Matched rows of the baseline holding it."),
      field("current", &CountChangeResult::current, "Matched rows of the open report holding it."),
      field("change_percent", &CountChangeResult::change_percent,
            "(current - baseline) x 100 / baseline; null for a value the baseline\ndoes not hold.",
            Presence::Omittable),
  };
};

template <>
struct RecordInfo<GroupChangesResult> {
  static constexpr std::string_view name = "GroupChangesResult";
  static constexpr std::string_view description = "The values of one `group_by` column whose counts differ.";
  static constexpr auto fields = std::tuple{
      field("column", &GroupChangesResult::column, "As `group_by` named it."),
      field("changes", &GroupChangesResult::changes,
            "At most `top`, the largest first: new values, then by the size of the\nchange in percent, then by the "
            "rows it moved."),
      field("other_changes", &GroupChangesResult::other_changes, "Values whose counts differ beyond `top`."),
  };
};

template <>
struct RecordInfo<ComparedRowsResult> {
  static constexpr std::string_view name = "ComparedRowsResult";
  static constexpr std::string_view description = "The rows of one of the two reports.";
  static constexpr auto fields = std::tuple{
      field("rows", &ComparedRowsResult::rows, "Data rows."),
      field("marker_rows", &ComparedRowsResult::marker_rows, "Annotation rows among them."),
      field("matched_rows", &ComparedRowsResult::matched_rows,
            "Rows that `filters` and `transactions_only` kept: those compared and\ncounted."),
      field("unreadable_rows", &ComparedRowsResult::unreadable_rows,
            "Lines that could not be parsed, left out. Normally zero."),
  };
};

template <>
struct RecordInfo<DifferingRowResult> {
  static constexpr std::string_view name = "DifferingRowResult";
  static constexpr auto fields = std::tuple{
      field("offset", &DifferingRowResult::offset, "The row's offset in its report, counting every row from 0."),
      field("cells", &DifferingRowResult::cells),
  };
};

template <>
struct RecordInfo<FirstDifferenceResult> {
  static constexpr std::string_view name = "FirstDifferenceResult";
  static constexpr std::string_view description =
      "The first place where the matched rows differ, `ignored_columns` left\nout: the row of each report, null for "
      "the one that has no more rows.";
  static constexpr auto fields = std::tuple{
      field("baseline", &FirstDifferenceResult::baseline, "", Presence::Omittable),
      field("current", &FirstDifferenceResult::current, "", Presence::Omittable),
  };
};

template <>
struct RecordInfo<CompareResult> {
  static constexpr std::string_view name = "CompareResult";
  static constexpr auto fields = std::tuple{
      field("verdict", &CompareResult::verdict,
            "`changed` when a count (the matched rows, or a value's in `groups`)\nmoved by more than "
            "`max_change_percent`, or, at a `max_change_percent`\nof 0, when any row differs; else `same`."),
      field("baseline", &CompareResult::baseline, "The baseline file, as named."),
      field("headers", &CompareResult::headers, "Column names, the same in both reports."),
      field("ignored_columns", &CompareResult::ignored_columns, "The columns rows were compared without."),
      field("baseline_report", &CompareResult::baseline_report, "The baseline's rows."),
      field("current_report", &CompareResult::current_report, "The open report's rows."),
      field("matched_change_percent", &CompareResult::matched_change_percent,
            "How far the matched rows moved, as `change_percent` of a value.", Presence::Omittable),
      field("groups", &CompareResult::groups, "One entry per `group_by` column, in its order."),
      field("first_difference", &CompareResult::first_difference, "Null when the matched rows are the same.",
            Presence::Omittable),
      field("filtered", &CompareResult::filtered, "True when a filter or `transactions_only` was applied."),
      field("source", &CompareResult::source, "Which report answered: `exerciser` or `la`."),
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

/// The figures are null without intervals.
IntervalsResult intervals_result(TransactionIntervals intervals);

CompareResult compare_result(BaselineComparison comparison);

}  // namespace vantrel
