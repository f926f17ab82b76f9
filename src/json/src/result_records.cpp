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

}  // namespace vantrel
