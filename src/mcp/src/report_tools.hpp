// The report tools: export the open report to a file on the application's
// host, read a filtered page of its transactions back, and summarize them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "baseline_comparison.hpp"
#include "codec.hpp"
#include "report_export.hpp"
#include "result_records.hpp"
#include "tool.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"

namespace vantrel {

struct FilterParam {
  std::optional<std::string> column;
  std::string contains;
};

struct ExportReportParams {
  std::string path;
  std::optional<ReportSource> source;  // absent or null: detect
  bool include_timestamp = true;
  bool timestamp_in_seconds = false;
  bool include_header = true;
  bool wait = false;
};

struct QueryTransactionsParams {
  Uint offset;
  Uint limit;
  std::vector<FilterParam> filters;
  bool transactions_only = false;
  std::optional<ReportSource> source;  // absent or null: detect
};

struct SummarizeTransactionsParams {
  std::vector<FilterParam> filters;
  bool transactions_only = false;
  std::optional<ReportSource> source;  // absent or null: detect
  std::vector<std::string> group_by;
  std::uint64_t top = default_top_values;
};

struct MeasureIntervalsParams {
  std::vector<FilterParam> from;
  std::optional<std::vector<FilterParam>> to;  // absent or null: between consecutive `from` rows
  bool transactions_only = false;
  std::optional<ReportSource> source;  // absent or null: detect
  std::uint64_t bins = default_bins;
};

struct CompareWithBaselineParams {
  std::string baseline;
  std::vector<FilterParam> filters;
  bool transactions_only = false;
  std::optional<ReportSource> source;  // absent or null: detect
  std::vector<std::string> group_by;
  std::uint64_t top = default_top_values;
  std::optional<std::vector<std::string>> ignore;  // absent or null: the timestamp column
  double max_change_percent = 0;
};

template <>
struct RecordInfo<FilterParam> {
  static constexpr std::string_view name = "FilterParam";
  static constexpr std::string_view description = "One condition a row must meet.";
  static constexpr auto fields = std::tuple{
      field("column", &FilterParam::column, "Header name to search within. Omit to search every column.",
            Presence::Defaulted),
      field("contains", &FilterParam::contains, "Case-insensitive substring the column must contain."),
  };
};

template <>
struct RecordInfo<ExportReportParams> {
  static constexpr std::string_view name = "ExportReportParams";
  static constexpr auto fields = std::tuple{
      field("path", &ExportReportParams::path,
            "File to write, on the application's own filesystem. The extension\n"
            "chooses the format: `.csv` is CSV, anything else is text."),
      field("source", &ExportReportParams::source,
            "Which report to write. Omitted, the open page is detected, exactly as\n"
            "`query_transactions` does it.",
            Presence::Omittable),
      field("include_timestamp", &ExportReportParams::include_timestamp,
            "Keep the timestamp column. Logic Analyzer report only.", Presence::Defaulted),
      field("timestamp_in_seconds", &ExportReportParams::timestamp_in_seconds,
            "Write timestamps in seconds rather than picoseconds. Logic Analyzer\n"
            "report only, and only when the report shows time relative to the\n"
            "trigger: one displaying absolute capture dates writes those regardless.",
            Presence::Defaulted),
      field("include_header", &ExportReportParams::include_header, "Keep the header row. Logic Analyzer report only.",
            Presence::Defaulted),
      field("wait", &ExportReportParams::wait,
            "Wait until the application has written the file and check that it holds\n"
            "every row, as `query_transactions` waits for its own export: the call\n"
            "fails when the file stays short or never finishes. The path must then be\n"
            "absolute and end in `.csv`; a file already there is removed first, so that\n"
            "it cannot pass for the new one.",
            Presence::Defaulted),
  };
};

template <>
struct RecordInfo<QueryTransactionsParams> {
  static constexpr std::string_view name = "QueryTransactionsParams";
  static constexpr auto fields = std::tuple{
      field("offset", &QueryTransactionsParams::offset, "First row to return, counting from zero.",
            Presence::Defaulted),
      field("limit", &QueryTransactionsParams::limit,
            "Rows to return. Capped server-side; omit or pass 0 for the maximum.", Presence::Defaulted),
      field("filters", &QueryTransactionsParams::filters,
            "Conditions a row must meet, ALL of them. Use one entry per column:\n"
            "a private write is [{column: Type, contains: Private}, {column: RW,\n"
            "contains: Wr}], which no single substring can express because the two\n"
            "values live in different columns.",
            Presence::Omittable),
      field("transactions_only", &QueryTransactionsParams::transactions_only,
            "Drop annotation rows such as `** Capture Stopped`, leaving only bus\n"
            "activity. They are included by default and always counted.",
            Presence::Defaulted),
      field("source", &QueryTransactionsParams::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
  };
};

template <>
struct RecordInfo<SummarizeTransactionsParams> {
  static constexpr std::string_view name = "SummarizeTransactionsParams";
  static constexpr auto fields = std::tuple{
      field("filters", &SummarizeTransactionsParams::filters,
            "Conditions a row must meet, ALL of them, exactly as for\n`query_transactions`.",
            Presence::Omittable),
      field("transactions_only", &SummarizeTransactionsParams::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out of the counts.\nThey are always counted in "
            "`marker_rows`.",
            Presence::Defaulted),
      field("source", &SummarizeTransactionsParams::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("group_by", &SummarizeTransactionsParams::group_by,
            "Up to 4 header names whose most frequent values are counted, such\nas [\"Addr\", \"Type\"].",
            Presence::Omittable),
      field("top", &SummarizeTransactionsParams::top,
            "How many of each column's most frequent values to name, 1 to 100;\nthe rest are counted together.",
            Presence::Defaulted),
  };
};

template <>
struct RecordInfo<MeasureIntervalsParams> {
  static constexpr std::string_view name = "MeasureIntervalsParams";
  static constexpr auto fields = std::tuple{
      field("from", &MeasureIntervalsParams::from,
            "Conditions a row must meet to start an interval, ALL of them, in the\nform of `filters` of "
            "`query_transactions`: [{column: R/W, contains:\nWrite}] for each write. [] selects every row.",
            Presence::Required),
      field("to", &MeasureIntervalsParams::to,
            "Conditions a row must meet to end one. Each `from` row is paired with\nthe first `to` row after it that "
            "comes before the next `from` row;\nthose without one count in `unpaired`. A row that meets both ends\nthe "
            "open interval, then starts one. Omit it for the intervals between\nconsecutive `from` rows.",
            Presence::Omittable),
      field("transactions_only", &MeasureIntervalsParams::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out. They have no\ntimestamp, so one that `from` or "
            "`to` selects is counted unreadable.",
            Presence::Defaulted),
      field("source", &MeasureIntervalsParams::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("bins", &MeasureIntervalsParams::bins, "How many bins the histogram has, 1 to 200.", Presence::Defaulted),
  };
};

template <>
struct RecordInfo<CompareWithBaselineParams> {
  static constexpr std::string_view name = "CompareWithBaselineParams";
  static constexpr auto fields = std::tuple{
      field("baseline", &CompareWithBaselineParams::baseline,
            "The report file to compare with, written earlier by `export_report`\non this server's host: CSV when its "
            "name ends in .csv, text otherwise.\nGive its full path; a relative one is taken from this server's "
            "working\nfolder."),
      field("filters", &CompareWithBaselineParams::filters,
            "Conditions a row must meet to be compared and counted, ALL of them,\nas for `query_transactions`; "
            "applied to both reports.",
            Presence::Omittable),
      field("transactions_only", &CompareWithBaselineParams::transactions_only,
            "Leave annotation rows such as `** Capture Stopped` out of both reports.", Presence::Defaulted),
      field("source", &CompareWithBaselineParams::source, "Which report to read. Omit to detect which page is open.",
            Presence::Omittable),
      field("group_by", &CompareWithBaselineParams::group_by,
            "Up to 4 header names whose values' counts are compared, such as\n[\"ACK\", \"Address\"].",
            Presence::Omittable),
      field("top", &CompareWithBaselineParams::top,
            "How many of each column's changed values to name, 1 to 100; the rest\nare counted in `other_changes`.",
            Presence::Defaulted),
      field("ignore", &CompareWithBaselineParams::ignore,
            "Columns left out when rows are compared. Omitted, the timestamp\ncolumn, whose times differ between any "
            "two captures; [] compares\nevery column.",
            Presence::Omittable),
      field("max_change_percent", &CompareWithBaselineParams::max_change_percent,
            "The most a count may move, in percent of the baseline's, with the\nverdict still `same`. 0: any "
            "difference in counts or rows is a change.",
            Presence::Defaulted),
  };
};

/// The export_report request of the arguments; it cannot fail, the path
/// being checked by the operation itself.
ExportRequest export_request_of(ExportReportParams params);

/// The query_transactions query of the arguments, `limit` unchanged (the
/// operation caps it).
TransactionQuery transaction_query_of(QueryTransactionsParams params);

/// The summarize_transactions request of the arguments, `top` unchecked (the
/// operation checks it).
SummaryRequest summary_request_of(SummarizeTransactionsParams params);

/// The measure_intervals request of the arguments, `bins` unchecked (the
/// operation checks it).
IntervalRequest interval_request_of(MeasureIntervalsParams params);

/// The compare_with_baseline request of the arguments, unchecked (the
/// operation checks it).
CompareRequest compare_request_of(CompareWithBaselineParams params);

/// export_report, query_transactions, summarize_transactions,
/// measure_intervals and compare_with_baseline.
std::vector<ToolEntry> report_tools();

}  // namespace vantrel
