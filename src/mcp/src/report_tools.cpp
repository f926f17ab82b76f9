// The report tools: each a thin front on one report operation of the adapter,
// run as one job under the engine lock, safe to repeat; those that wait for
// an export file end with a cancelled call and show the file growing.
#include "report_tools.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

ExportRequest export_request_of(ExportReportParams params) {
  return ExportRequest{std::move(params.path),
                       ReportLayout{params.include_timestamp, params.timestamp_in_seconds, params.include_header},
                       params.source};
}

namespace {

std::vector<ColumnFilter> column_filters_of(std::vector<FilterParam> filters) {
  std::vector<ColumnFilter> out;
  out.reserve(filters.size());
  for (FilterParam& filter : filters) out.push_back(ColumnFilter{std::move(filter.contains), std::move(filter.column)});
  return out;
}

}  // namespace

TransactionQuery transaction_query_of(QueryTransactionsParams params) {
  TransactionQuery query;
  query.filters = column_filters_of(std::move(params.filters));
  query.offset = params.offset.value;
  query.limit = params.limit.value;
  query.transactions_only = params.transactions_only;
  query.source = params.source;
  return query;
}

SummaryRequest summary_request_of(SummarizeTransactionsParams params) {
  SummaryRequest request;
  request.filters = column_filters_of(std::move(params.filters));
  request.transactions_only = params.transactions_only;
  request.source = params.source;
  request.group_by = std::move(params.group_by);
  request.top = params.top;
  return request;
}

IntervalRequest interval_request_of(MeasureIntervalsParams params) {
  IntervalRequest request;
  request.from = column_filters_of(std::move(params.from));
  if (params.to) request.to = column_filters_of(std::move(*params.to));
  request.transactions_only = params.transactions_only;
  request.source = params.source;
  request.bins = params.bins;
  return request;
}

CompareRequest compare_request_of(CompareWithBaselineParams params) {
  CompareRequest request;
  request.baseline = std::move(params.baseline);
  request.filters = column_filters_of(std::move(params.filters));
  request.transactions_only = params.transactions_only;
  request.source = params.source;
  request.group_by = std::move(params.group_by);
  request.top = params.top;
  request.ignore = std::move(params.ignore);
  request.max_change_percent = params.max_change_percent;
  return request;
}

namespace {

using namespace std::chrono_literals;

/// How a report tool follows its export: stopped with the call, and with a
/// progress token, told the bytes written so far, at most ten times a second
/// of the wait.
FileWatch export_watch(ToolCall& call) {
  FileWatch watch{{}, call.stop_token()};
  if (call.wants_progress()) {
    watch.on_look = [&call, next = std::chrono::nanoseconds(0)](const ExportLook& look) mutable {
      if (look.size == 0 || look.waited < next) return;
      next = look.waited + 100ms;
      call.progress(static_cast<double>(look.size), std::nullopt, std::to_string(look.size) + " bytes written");
    };
  }
  return watch;
}

std::expected<ExportReportResult, ToolFailure> export_report(ExportReportParams params, ToolCall& call) {
  const bool wait = params.wait;
  const ExportRequest request = export_request_of(std::move(params));
  if (!wait) return call.run([&](McpAdapter& adapter) { return adapter.export_report(request); }, export_report_result);
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.export_and_check_report(request, watch); },
                              export_report_result);
}

std::expected<TransactionsResult, ToolFailure> query_transactions(QueryTransactionsParams params, ToolCall& call) {
  const TransactionQuery query = transaction_query_of(std::move(params));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.query_transactions(query, watch); },
                              transactions_result);
}

std::expected<SummaryResult, ToolFailure> summarize_transactions(SummarizeTransactionsParams params, ToolCall& call) {
  const SummaryRequest request = summary_request_of(std::move(params));
  // Checked before the engine is touched, so a bad request never connects.
  if (auto checked = check_summary_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.summarize_transactions(request, watch); },
                              summary_result);
}

std::expected<IntervalsResult, ToolFailure> measure_intervals(MeasureIntervalsParams params, ToolCall& call) {
  const IntervalRequest request = interval_request_of(std::move(params));
  if (auto checked = check_interval_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.measure_intervals(request, watch); },
                              intervals_result);
}

std::expected<CompareResult, ToolFailure> compare_with_baseline(CompareWithBaselineParams params, ToolCall& call) {
  const CompareRequest request = compare_request_of(std::move(params));
  if (auto checked = check_compare_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.compare_with_baseline(request, watch); },
                              compare_result);
}

constexpr Tool<ExportReportParams, ExportReportResult> export_report_tool{
    "export_report",
    "Export the report",
    "Write the whole open report to a file on the application's host, as CSV or text. Use this for a log someone "
    "keeps; use query_transactions to read rows back here. The whole report only: the application drops the end of a "
    "row range, so a partial export cannot be trusted. Returns once the command is accepted; the write may still be "
    "running, so call wait_for_capture if you need the file to exist before going on.",
    ToolHints{.idempotent = true}, false, export_report};

constexpr Tool<QueryTransactionsParams, TransactionsResult> query_transactions_tool{
    "query_transactions",
    "Query transactions",
    "A page of decoded transactions from the open capture, with column headers. Reads the Exerciser or Logic Analyzer "
    "report, detecting which page is open unless told. Filters are ANDed, one per column, each a case-insensitive "
    "substring, and are matched against the whole report rather than one page, so `offset` counts matches and "
    "`total_matched` says how many there are. Page size is capped by the server.",
    read_only_hints, false, query_transactions};

constexpr Tool<SummarizeTransactionsParams, SummaryResult> summarize_transactions_tool{
    "summarize_transactions",
    "Summarize transactions",
    "Counts over every row of the open report that the filters keep, from one read of the whole report: how many "
    "matched, the first and last timestamp among them, and for each `group_by` column its most frequent values with "
    "their counts. Use it to see what a capture holds before paging through it with query_transactions; the same "
    "filters and source apply.",
    read_only_hints, false, summarize_transactions};

constexpr Tool<MeasureIntervalsParams, IntervalsResult> measure_intervals_tool{
    "measure_intervals",
    "Measure intervals",
    "The lengths of time between rows of the open report, over the whole report in one read: from each row that "
    "`from` selects to the first row after it that `to` selects (request to response, start to stop), or without "
    "`to` from one `from` row to the next (frame to frame). Gives exact figures in integer picoseconds (min, max, "
    "mean, stddev, p50, p90, p99 and a histogram) and the two rows of the shortest and of the longest interval, "
    "with their offsets and timestamps, to page or screenshot there. Use it rather than working times out from pages "
    "of query_transactions; source and limits are as there.",
    read_only_hints, false, measure_intervals};

constexpr Tool<CompareWithBaselineParams, CompareResult> compare_with_baseline_tool{
    "compare_with_baseline",
    "Compare with a baseline",
    "The open report compared with a report exported earlier to a file on this server's host (by export_report, as "
    "CSV or text), both read whole in one pass: the rows and annotation rows of each, for each `group_by` column the "
    "values whose counts moved (the largest change first), the first row where the two differ with the timestamp "
    "column left out, and a `verdict`, `same` or `changed`, by `max_change_percent`. Use it to tell whether a "
    "capture still behaves as a known good one did; `filters` and `transactions_only` apply to both reports.",
    ToolHints{.read_only = true}, false, compare_with_baseline};

}  // namespace

std::vector<ToolEntry> report_tools() {
  return {entry(export_report_tool), entry(query_transactions_tool), entry(summarize_transactions_tool),
          entry(measure_intervals_tool), entry(compare_with_baseline_tool)};
}

}  // namespace vantrel
