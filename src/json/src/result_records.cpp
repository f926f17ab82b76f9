// The result records, built from the core's results.
#include "result_records.hpp"

#include <cmath>

#include "time.hpp"

namespace vantrel {
namespace {

/// JSON has no infinity or NaN, so such a figure is reported as none.
std::optional<double> finite(std::optional<double> percent) {
  if (percent && !std::isfinite(*percent)) return std::nullopt;
  return percent;
}

/// "exerciser" or "la".
std::string source_name(ReportSource source) { return Codec<ReportSource>::write(source).get<std::string>(); }

}  // namespace

double seconds_of(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9;
}

Ack open_capture_ack(std::string_view path) { return Ack{true, "opened " + std::string(path)}; }
Ack close_capture_ack(bool all) { return Ack{true, all ? "closed every page" : "closed the current page"}; }
Ack start_capture_ack() { return Ack{true, "started a capture"}; }
Ack stop_capture_ack() { return Ack{true, "stopped the capture"}; }

CaptureStatusResult capture_status_result(CaptureStatus status) {
  return CaptureStatusResult{std::move(status.state), status.ready, status.triggered, finite(status.progress_percent)};
}

WaitForCaptureResult wait_for_capture_result(CaptureWait wait) {
  return WaitForCaptureResult{wait.settled,   std::move(wait.status.state), wait.status.triggered,
                              finite(wait.status.progress_percent), seconds_of(wait.waited), wait.polls};
}

ExportReportResult export_report_result(ExportedReport exported) {
  return ExportReportResult{std::move(exported.path), source_name(exported.source), Uint{exported.rows}};
}

TransactionsResult transactions_result(TransactionPage page) {
  return TransactionsResult{std::move(page.headers),
                            std::move(page.rows),
                            Uint{page.offset},
                            Uint{page.total_rows},
                            Uint{page.unreadable_rows},
                            Uint{page.total_matched},
                            page.filtered,
                            Uint{page.marker_rows},
                            source_name(page.source),
                            Uint{max_page_rows}};
}

WaveformImageResult waveform_image_result(const WaveformImage& image) {
  std::optional<std::string> time_per_div;
  if (image.time_per_div) time_per_div = to_string(*image.time_per_div);
  return WaveformImageResult{true, to_string(image), image.path, std::move(time_per_div),
                             std::string(to_string(image.view))};
}

SummaryResult summary_result(TransactionSummary summary) {
  SummaryResult result{std::move(summary.headers),
                       Uint{summary.total_rows},
                       Uint{summary.unreadable_rows},
                       Uint{summary.total_matched},
                       summary.filtered,
                       Uint{summary.marker_rows},
                       std::move(summary.first_timestamp),
                       std::move(summary.last_timestamp),
                       {},
                       source_name(summary.source)};
  for (ColumnCounts& group : summary.groups) {
    ColumnCountsResult counts{std::move(group.column), {}, Uint{group.other_rows}, Uint{group.distinct_values}};
    for (ValueCount& value : group.top) counts.top.push_back({std::move(value.value), Uint{value.count}});
    result.groups.push_back(std::move(counts));
  }
  return result;
}

namespace {

IntervalEndResult end_result(IntervalEnd end) { return {Uint{end.offset}, std::move(end.timestamp), end.time}; }

std::optional<IntervalRowsResult> rows_result(std::optional<IntervalRows> rows) {
  if (!rows) return std::nullopt;
  return IntervalRowsResult{rows->length, end_result(std::move(rows->from)), end_result(std::move(rows->to))};
}

std::optional<DifferingRowResult> row_result(std::optional<DifferingRow> row) {
  if (!row) return std::nullopt;
  return DifferingRowResult{Uint{row->offset}, std::move(row->cells)};
}

ComparedRowsResult compared_result(const ComparedRows& rows) {
  return {Uint{rows.rows}, Uint{rows.marker_rows}, Uint{rows.matched_rows}, Uint{rows.unreadable_rows}};
}

}  // namespace

IntervalsResult intervals_result(TransactionIntervals intervals) {
  IntervalsResult result;
  result.headers = std::move(intervals.headers);
  result.total_rows = Uint{intervals.total_rows};
  result.unreadable_rows = Uint{intervals.unreadable_rows};
  result.marker_rows = Uint{intervals.marker_rows};
  result.from_rows = Uint{intervals.from_rows};
  result.to_rows = Uint{intervals.to_rows};
  result.intervals = Uint{intervals.intervals};
  result.unpaired = Uint{intervals.unpaired};
  if (const auto& s = intervals.statistics) {
    result.min = s->min;
    result.max = s->max;
    result.mean = s->mean;
    result.stddev = s->stddev;
    result.p50 = s->p50;
    result.p90 = s->p90;
    result.p99 = s->p99;
    for (const HistogramBin& bin : s->histogram) result.histogram.push_back({bin.lower, bin.upper, Uint{bin.count}});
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
    GroupChangesResult changes{std::move(group.column), {}, Uint{group.other_changes}};
    for (CountChange& change : group.changes) {
      changes.changes.push_back(
          {std::move(change.value), Uint{change.baseline}, Uint{change.current}, change.change_percent});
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
