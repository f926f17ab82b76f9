// The report records, built from the core's results.
#include "report_records.hpp"

namespace vantrel {

std::string source_name(ReportSource source) { return Codec<ReportSource>::write(source).get<std::string>(); }

ExportReportResult export_report_result(ExportedReport exported) {
  return ExportReportResult{std::move(exported.path), source_name(exported.source), exported.rows};
}

TransactionsResult transactions_result(TransactionPage page) {
  return TransactionsResult{std::move(page.headers),
                            std::move(page.rows),
                            page.offset,
                            page.total_rows,
                            page.unreadable_rows,
                            page.total_matched,
                            page.filtered,
                            page.marker_rows,
                            source_name(page.source),
                            max_page_rows};
}

SummaryResult summary_result(TransactionSummary summary) {
  SummaryResult result{std::move(summary.headers),
                       summary.total_rows,
                       summary.unreadable_rows,
                       summary.total_matched,
                       summary.filtered,
                       summary.marker_rows,
                       std::move(summary.first_timestamp),
                       std::move(summary.last_timestamp),
                       {},
                       source_name(summary.source)};
  for (ColumnCounts& group : summary.groups) {
    ColumnCountsResult counts{std::move(group.column), {}, group.other_rows, group.distinct_values};
    for (ValueCount& value : group.top) counts.top.push_back({std::move(value.value), value.count});
    result.groups.push_back(std::move(counts));
  }
  return result;
}

namespace {

IntervalEndResult end_result(IntervalEnd end) { return {end.offset, std::move(end.timestamp), end.time}; }

std::optional<IntervalRowsResult> rows_result(std::optional<IntervalRows> rows) {
  if (!rows) return std::nullopt;
  return IntervalRowsResult{rows->length, end_result(std::move(rows->from)), end_result(std::move(rows->to))};
}

std::optional<DifferingRowResult> row_result(std::optional<DifferingRow> row) {
  if (!row) return std::nullopt;
  return DifferingRowResult{row->offset, std::move(row->cells)};
}

ComparedRowsResult compared_result(const ComparedRows& rows) {
  return {rows.rows, rows.marker_rows, rows.matched_rows, rows.unreadable_rows};
}

}  // namespace

IntervalsResult intervals_result(TransactionIntervals intervals) {
  IntervalsResult result;
  result.headers = std::move(intervals.headers);
  result.total_rows = intervals.total_rows;
  result.unreadable_rows = intervals.unreadable_rows;
  result.marker_rows = intervals.marker_rows;
  result.from_rows = intervals.from_rows;
  result.to_rows = intervals.to_rows;
  result.intervals = intervals.intervals;
  result.unpaired = intervals.unpaired;
  if (const auto& s = intervals.statistics) {
    result.min = s->min;
    result.max = s->max;
    result.mean = s->mean;
    result.stddev = s->stddev;
    result.p50 = s->p50;
    result.p90 = s->p90;
    result.p99 = s->p99;
    for (const HistogramBin& bin : s->histogram) result.histogram.push_back({bin.lower, bin.upper, bin.count});
  }
  result.shortest = rows_result(std::move(intervals.shortest));
  result.longest = rows_result(std::move(intervals.longest));
  result.source = source_name(intervals.source);
  return result;
}

CompareResult compare_result(BaselineComparison comparison) {
  CompareResult result;
  result.verdict = verdict_name(comparison.verdict);
  result.baseline = std::move(comparison.baseline_path);
  result.headers = std::move(comparison.headers);
  result.ignored_columns = std::move(comparison.ignored);
  result.baseline_report = compared_result(comparison.baseline);
  result.current_report = compared_result(comparison.current);
  result.matched_change_percent = comparison.matched_change_percent;
  for (GroupChanges& group : comparison.groups) {
    GroupChangesResult changes{std::move(group.column), {}, group.other_changes};
    for (CountChange& change : group.changes) {
      changes.changes.push_back(
          {std::move(change.value), change.baseline, change.current, change.change_percent});
    }
    result.groups.push_back(std::move(changes));
  }
  if (comparison.first_difference) {
    result.first_difference = FirstDifferenceResult{row_result(std::move(comparison.first_difference->baseline)),
                                                    row_result(std::move(comparison.first_difference->current))};
  }
  result.filtered = comparison.filtered;
  result.source = source_name(comparison.source);
  return result;
}

}  // namespace vantrel
