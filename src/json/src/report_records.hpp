// The JSON records of the reports: the core's own requests of export_report,
// query_transactions, summarize_transactions, measure_intervals and
// compare_with_baseline described as the tools take them (their arguments are
// read straight into the requests), and the records the tools return and
// vantrel --json prints, built from the core's results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "baseline_comparison.hpp"
#include "codec.hpp"
#include "command.hpp"
#include "report_export.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"

namespace vantrel {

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
struct RecordInfo<ColumnFilter> {
  static constexpr std::string_view name = "FilterParam";
  static constexpr std::string_view description = "One condition a row must meet.";
  static constexpr auto fields = std::tuple{
      field("column", &ColumnFilter::column, "Header name to search within. Omit to search every column.",
            Presence::Defaulted),
      field("contains", &ColumnFilter::contains, "Case-insensitive substring the column must contain."),
  };
};

/// The layout flags of an export, which stand beside its path.
template <>
struct RecordInfo<ReportLayout> {
  static constexpr std::string_view name = "ReportLayout";
  static constexpr auto fields = std::tuple{
      field("include_timestamp", &ReportLayout::include_timestamp,
            "Keep the timestamp column. Logic Analyzer report only.", Presence::Defaulted),
      field("timestamp_in_seconds", &ReportLayout::timestamp_in_seconds,
            "Write timestamps in seconds rather than picoseconds. Logic Analyzer\n"
            "report only, and only when the report shows time relative to the\n"
            "trigger: one displaying absolute capture dates writes those regardless.",
            Presence::Defaulted),
      field("include_header", &ReportLayout::include_header, "Keep the header row. Logic Analyzer report only.",
            Presence::Defaulted),
  };
};

/// What export_report is asked to write (the tool's arguments, with `wait`).
template <>
struct RecordInfo<ExportRequest> {
  static constexpr std::string_view name = "ExportRequest";
  static constexpr auto fields = std::tuple_cat(
      std::tuple{
          field("path", &ExportRequest::path,
                "File to write, on the application's own filesystem. The extension\n"
                "chooses the format: `.csv` is CSV, anything else is text."),
          field("source", &ExportRequest::source,
                "Which report to write. Omitted, the open page is detected, exactly as\n"
                "`query_transactions` does it.",
                Presence::Omittable),
      },
      fields_of(&ExportRequest::layout));
};

/// query_transactions' arguments; `limit` is capped by the operation.
template <>
struct RecordInfo<TransactionQuery> {
  static constexpr std::string_view name = "TransactionQuery";
  static constexpr auto fields = std::tuple{
      field<UintCodec>("offset", &TransactionQuery::offset, "First row to return, counting from zero.",
                       Presence::Defaulted),
      field<UintCodec>("limit", &TransactionQuery::limit,
                       "Rows to return. Capped server-side; omit or pass 0 for the maximum.", Presence::Defaulted),
      field("filters", &TransactionQuery::filters,
            "Conditions a row must meet, ALL of them. Use one entry per column:\n"
            "a private write is [{column: Type, contains: Private}, {column: RW,\n"
            "contains: Wr}], which no single substring can express because the two\n"
            "values live in different columns.",
            Presence::Omittable),
      field("transactions_only", &TransactionQuery::transactions_only,
            "Drop annotation rows such as `** Capture Stopped`, leaving only bus\n"
            "activity. They are included by default and always counted.",
            Presence::Defaulted),
      field("source", &TransactionQuery::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
  };
};

/// summarize_transactions' arguments; `top` and `group_by` are checked by
/// check_summary_request.
template <>
struct RecordInfo<SummaryRequest> {
  static constexpr std::string_view name = "SummaryRequest";
  static constexpr auto fields = std::tuple{
      field("filters", &SummaryRequest::filters,
            "Conditions a row must meet, ALL of them, exactly as for\n`query_transactions`.", Presence::Omittable),
      field("transactions_only", &SummaryRequest::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out of the counts.\nThey are always counted in "
            "`marker_rows`.",
            Presence::Defaulted),
      field("source", &SummaryRequest::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("group_by", &SummaryRequest::group_by,
            "Up to 4 header names whose most frequent values are counted, such\nas [\"Addr\", \"Type\"].",
            Presence::Omittable),
      field("top", &SummaryRequest::top,
            "How many of each column's most frequent values to name, 1 to 100;\nthe rest are counted together.",
            Presence::Defaulted),
  };
};

/// measure_intervals' arguments; `bins` is checked by check_interval_request.
template <>
struct RecordInfo<IntervalRequest> {
  static constexpr std::string_view name = "IntervalRequest";
  static constexpr auto fields = std::tuple{
      field("from", &IntervalRequest::from,
            "Conditions a row must meet to start an interval, ALL of them, in the\nform of `filters` of "
            "`query_transactions`: [{column: R/W, contains:\nWrite}] for each write. [] selects every row.",
            Presence::Required),
      field("to", &IntervalRequest::to,
            "Conditions a row must meet to end one. Each `from` row is paired with\nthe first `to` row after it that "
            "comes before the next `from` row;\nthose without one count in `unpaired`. A row that meets both ends\nthe "
            "open interval, then starts one. Omit it for the intervals between\nconsecutive `from` rows.",
            Presence::Omittable),
      field("transactions_only", &IntervalRequest::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out. They have no\ntimestamp, so one that `from` or "
            "`to` selects is counted unreadable.",
            Presence::Defaulted),
      field("source", &IntervalRequest::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("bins", &IntervalRequest::bins, "How many bins the histogram has, 1 to 200.", Presence::Defaulted),
  };
};

/// compare_with_baseline's arguments, checked by check_compare_request.
template <>
struct RecordInfo<CompareRequest> {
  static constexpr std::string_view name = "CompareRequest";
  static constexpr auto fields = std::tuple{
      field("baseline", &CompareRequest::baseline,
            "The report file to compare with, written earlier by `export_report`\non this server's host: CSV when its "
            "name ends in .csv, text otherwise.\nGive its full path; a relative one is taken from this server's "
            "working\nfolder."),
      field("filters", &CompareRequest::filters,
            "Conditions a row must meet to be compared and counted, ALL of them,\nas for `query_transactions`; "
            "applied to both reports.",
            Presence::Omittable),
      field("transactions_only", &CompareRequest::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out of both reports.", Presence::Defaulted),
      field("source", &CompareRequest::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("group_by", &CompareRequest::group_by,
            "Up to 4 header names whose values' counts are compared, such as\n[\"ACK\", \"Address\"].",
            Presence::Omittable),
      field("top", &CompareRequest::top,
            "How many of each column's changed values to name, 1 to 100; the rest\nare counted in `other_changes`.",
            Presence::Defaulted),
      field("ignore", &CompareRequest::ignore,
            "Columns left out when rows are compared. Omitted, the timestamp\ncolumn, whose times differ between any "
            "two captures; [] compares\nevery column.",
            Presence::Omittable),
      field("max_change_percent", &CompareRequest::max_change_percent,
            "The most a count may move, in percent of the baseline's, with the\nverdict still `same`. 0: any "
            "difference in counts or rows is a change.",
            Presence::Defaulted),
  };
};

/// export_report.
struct ExportReportResult {
  std::string path;
  std::string source;
  std::uint64_t rows = 0;
};

/// query_transactions.
struct TransactionsResult {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t offset = 0;
  std::uint64_t total_rows = 0;
  std::uint64_t unreadable_rows = 0;
  std::uint64_t total_matched = 0;
  bool filtered = false;
  std::uint64_t marker_rows = 0;
  std::string source;
  std::uint64_t max_rows_per_page = 0;
};

/// summarize_transactions: one value of a `group_by` column.
struct ValueCountResult {
  std::string value;
  std::uint64_t count = 0;
};

/// The values of one `group_by` column.
struct ColumnCountsResult {
  std::string column;
  std::vector<ValueCountResult> top;
  std::uint64_t other_rows = 0;
  std::uint64_t distinct_values = 0;
};

/// summarize_transactions.
struct SummaryResult {
  std::vector<std::string> headers;
  std::uint64_t total_rows = 0;
  std::uint64_t unreadable_rows = 0;
  std::uint64_t total_matched = 0;
  bool filtered = false;
  std::uint64_t marker_rows = 0;
  std::optional<std::string> first_timestamp;
  std::optional<std::string> last_timestamp;
  std::vector<ColumnCountsResult> groups;
  std::string source;
};

template <>
struct RecordInfo<ExportReportResult> {
  static constexpr std::string_view name = "ExportReportResult";
  static constexpr auto fields = std::tuple{
      field("path", &ExportReportResult::path,
            "Where the file was written, on the application's host rather than this\nserver's."),
      field("source", &ExportReportResult::source, "Which report answered, which matters when it was detected."),
      field<UintCodec>("rows", &ExportReportResult::rows, "Rows the report held when it was written."),
  };
};

template <>
struct RecordInfo<TransactionsResult> {
  static constexpr std::string_view name = "TransactionsResult";
  static constexpr auto fields = std::tuple{
      field("headers", &TransactionsResult::headers, "Column names, so the rows can be read without another call."),
      field("rows", &TransactionsResult::rows),
      field<UintCodec>("offset", &TransactionsResult::offset),
      field<UintCodec>("total_rows", &TransactionsResult::total_rows,
                       "Rows in the report before filtering; use it to page."),
      field<UintCodec>("unreadable_rows", &TransactionsResult::unreadable_rows,
                       "Lines of the export this server could not parse. Normally zero. A\n"
                       "non-zero count means the page is short for a reason that is not\n"
                       "filtering, so do not read it as \"the report holds this few rows\"."),
      field<UintCodec>("total_matched", &TransactionsResult::total_matched,
                       "Rows that passed the filters, across the whole report rather than this\n"
                       "page. Equal to `total_rows` when nothing was filtered.\n"
                       "\n"
                       "When filtering, `offset` counts within these: page a filtered result by\n"
                       "advancing `offset` until it reaches `total_matched`."),
      field("filtered", &TransactionsResult::filtered,
            "True when a filter was applied, so a short page is not the end."),
      field<UintCodec>(
          "marker_rows", &TransactionsResult::marker_rows,
          "Annotation rows in the fetched range, so `total_rows` is not read\nas a count of bus activity."),
      field("source", &TransactionsResult::source, "Which report answered: `exerciser` or `la`."),
      field<UintCodec>("max_rows_per_page", &TransactionsResult::max_rows_per_page,
                       "The cap the server applies to `limit`."),
  };
};

template <>
struct RecordInfo<ValueCountResult> {
  static constexpr std::string_view name = "ValueCountResult";
  static constexpr auto fields = std::tuple{
      field("value", &ValueCountResult::value),
      field<UintCodec>("count", &ValueCountResult::count, "Matched rows holding it."),
  };
};

template <>
struct RecordInfo<ColumnCountsResult> {
  static constexpr std::string_view name = "ColumnCountsResult";
  static constexpr std::string_view description = "The values one `group_by` column holds across the matched rows.";
  static constexpr auto fields = std::tuple{
      field("column", &ColumnCountsResult::column, "As `group_by` named it."),
      field("top", &ColumnCountsResult::top, "The most frequent first; equal counts in byte order of the value."),
      field<UintCodec>("other_rows", &ColumnCountsResult::other_rows, "Matched rows holding any value not in `top`."),
      field<UintCodec>("distinct_values", &ColumnCountsResult::distinct_values,
                       "How many different values the column holds."),
  };
};

template <>
struct RecordInfo<SummaryResult> {
  static constexpr std::string_view name = "SummaryResult";
  static constexpr auto fields = std::tuple{
      field("headers", &SummaryResult::headers, "Column names of the report."),
      field<UintCodec>("total_rows", &SummaryResult::total_rows, "Rows in the report before filtering."),
      field<UintCodec>("unreadable_rows", &SummaryResult::unreadable_rows,
                       "Lines of the export this server could not parse, left out of every\ncount. Normally zero."),
      field<UintCodec>("total_matched", &SummaryResult::total_matched,
                       "Rows that passed the filters: every count is over these."),
      field("filtered", &SummaryResult::filtered, "True when a filter or `transactions_only` was applied."),
      field<UintCodec>("marker_rows", &SummaryResult::marker_rows, "Annotation rows in the report, before filtering."),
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
  std::uint64_t offset = 0;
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
  std::uint64_t count = 0;
};

/// measure_intervals.
struct IntervalsResult {
  std::vector<std::string> headers;
  std::uint64_t total_rows = 0;
  std::uint64_t unreadable_rows = 0;
  std::uint64_t marker_rows = 0;
  std::uint64_t from_rows = 0;
  std::uint64_t to_rows = 0;
  std::uint64_t intervals = 0;
  std::uint64_t unpaired = 0;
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
      field<UintCodec>(
          "offset", &IntervalEndResult::offset,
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
      field<UintCodec>("count", &HistogramBinResult::count),
  };
};

template <>
struct RecordInfo<IntervalsResult> {
  static constexpr std::string_view name = "IntervalsResult";
  static constexpr auto fields = std::tuple{
      field("headers", &IntervalsResult::headers, "Column names of the report."),
      field<UintCodec>("total_rows", &IntervalsResult::total_rows, "Rows in the report."),
      field<UintCodec>(
          "unreadable_rows", &IntervalsResult::unreadable_rows,
          "Lines of the export this server could not parse, and rows that `from`\nor `to` selected whose timestamp "
          "did not read (annotation rows have\nnone: leave them out with `transactions_only`). An interval that\nsuch "
          "a row starts or ends is not measured. Normally zero."),
      field<UintCodec>("marker_rows", &IntervalsResult::marker_rows, "Annotation rows in the report."),
      field<UintCodec>("from_rows", &IntervalsResult::from_rows, "Rows that `from` selected."),
      field<UintCodec>("to_rows", &IntervalsResult::to_rows, "Rows that `to` selected; 0 without `to`."),
      field<UintCodec>("intervals", &IntervalsResult::intervals,
                       "Intervals measured: every figure below is over these."),
      field<UintCodec>(
          "unpaired", &IntervalsResult::unpaired,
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
  std::uint64_t baseline = 0;
  std::uint64_t current = 0;
  std::optional<double> change_percent;
};

/// The values of one `group_by` column whose counts moved.
struct GroupChangesResult {
  std::string column;
  std::vector<CountChangeResult> changes;
  std::uint64_t other_changes = 0;
};

/// The rows of one report.
struct ComparedRowsResult {
  std::uint64_t rows = 0;
  std::uint64_t marker_rows = 0;
  std::uint64_t matched_rows = 0;
  std::uint64_t unreadable_rows = 0;
};

/// One of the two rows where the reports first differ.
struct DifferingRowResult {
  std::uint64_t offset = 0;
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
      field<UintCodec>("baseline", &CountChangeResult::baseline, "Matched rows of the baseline holding it."),
      field<UintCodec>("current", &CountChangeResult::current, "Matched rows of the open report holding it."),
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
      field<UintCodec>("other_changes", &GroupChangesResult::other_changes, "Values whose counts differ beyond `top`."),
  };
};

template <>
struct RecordInfo<ComparedRowsResult> {
  static constexpr std::string_view name = "ComparedRowsResult";
  static constexpr std::string_view description = "The rows of one of the two reports.";
  static constexpr auto fields = std::tuple{
      field<UintCodec>("rows", &ComparedRowsResult::rows, "Data rows."),
      field<UintCodec>("marker_rows", &ComparedRowsResult::marker_rows, "Annotation rows among them."),
      field<UintCodec>("matched_rows", &ComparedRowsResult::matched_rows,
                       "Rows that `filters` and `transactions_only` kept: those compared and\ncounted."),
      field<UintCodec>("unreadable_rows", &ComparedRowsResult::unreadable_rows,
                       "Lines that could not be parsed, left out. Normally zero."),
  };
};

template <>
struct RecordInfo<DifferingRowResult> {
  static constexpr std::string_view name = "DifferingRowResult";
  static constexpr auto fields = std::tuple{
      field<UintCodec>("offset", &DifferingRowResult::offset,
                       "The row's offset in its report, counting every row from 0."),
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

/// "exerciser" or "la".
std::string source_name(ReportSource source);

ExportReportResult export_report_result(ExportedReport exported);

/// The page, and the cap on its size.
TransactionsResult transactions_result(TransactionPage page);

SummaryResult summary_result(TransactionSummary summary);

/// The figures are null without intervals.
IntervalsResult intervals_result(TransactionIntervals intervals);

CompareResult compare_result(BaselineComparison comparison);

}  // namespace vantrel
