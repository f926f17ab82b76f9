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

TransactionQuery transaction_query_of(QueryTransactionsParams params) {
  TransactionQuery query;
  query.filters.reserve(params.filters.size());
  for (FilterParam& filter : params.filters) {
    query.filters.push_back(ColumnFilter{std::move(filter.contains), std::move(filter.column)});
  }
  query.offset = params.offset.value;
  query.limit = params.limit.value;
  query.transactions_only = params.transactions_only;
  query.source = params.source;
  return query;
}

SummaryRequest summary_request_of(SummarizeTransactionsParams params) {
  SummaryRequest request;
  request.filters.reserve(params.filters.size());
  for (FilterParam& filter : params.filters) {
    request.filters.push_back(ColumnFilter{std::move(filter.contains), std::move(filter.column)});
  }
  request.transactions_only = params.transactions_only;
  request.source = params.source;
  request.group_by = std::move(params.group_by);
  request.top = params.top;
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

std::expected<ExportReportResult, Error> export_report(ExportReportParams params, ToolCall& call) {
  const bool wait = params.wait;
  const ExportRequest request = export_request_of(std::move(params));
  if (!wait) return call.run([&](McpAdapter& adapter) { return adapter.export_report(request); }, export_report_result);
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.export_and_check_report(request, watch); },
                              export_report_result);
}

std::expected<TransactionsResult, Error> query_transactions(QueryTransactionsParams params, ToolCall& call) {
  const TransactionQuery query = transaction_query_of(std::move(params));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.query_transactions(query, watch); },
                              transactions_result);
}

std::expected<SummaryResult, Error> summarize_transactions(SummarizeTransactionsParams params, ToolCall& call) {
  const SummaryRequest request = summary_request_of(std::move(params));
  // Checked before the engine is touched, so a bad request never connects.
  if (auto checked = check_summary_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.summarize_transactions(request, watch); },
                              summary_result);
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

}  // namespace

std::vector<ToolEntry> report_tools() {
  return {entry(export_report_tool), entry(query_transactions_tool), entry(summarize_transactions_tool)};
}

}  // namespace vantrel
