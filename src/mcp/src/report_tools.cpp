// The report tools: each a thin front on one report operation of the adapter,
// run as one job under the engine lock, safe to repeat; those that wait for
// an export file end with a cancelled call and show the file growing, and
// those whose requests have limits check them before the engine is touched.
#include "report_tools.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "tool_call.hpp"

namespace vantrel {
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

}  // namespace

namespace tools {

std::expected<ExportReportResult, ToolFailure> export_report(ExportReportParams params, ToolCall& call) {
  SentPath sent{params.request.path, PathUse::Written};
  if (!params.wait) {
    return with_path_sent(
        call.run([&](McpAdapter& adapter) { return adapter.export_report(params.request); }, export_report_result),
        std::move(sent));
  }
  const FileWatch watch = export_watch(call);
  return with_path_sent(call.run_cancellable(
                            [&](McpAdapter& adapter) { return adapter.export_and_check_report(params.request, watch); },
                            export_report_result),
                        std::move(sent));
}

std::expected<TransactionsResult, ToolFailure> query_transactions(TransactionQuery query, ToolCall& call) {
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.query_transactions(query, watch); },
                              transactions_result);
}

std::expected<SummaryResult, ToolFailure> summarize_transactions(SummaryRequest request, ToolCall& call) {
  // Checked before the engine is touched, so a bad request never connects.
  if (auto checked = check_summary_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.summarize_transactions(request, watch); },
                              summary_result);
}

std::expected<IntervalsResult, ToolFailure> measure_intervals(IntervalRequest request, ToolCall& call) {
  if (auto checked = check_interval_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.measure_intervals(request, watch); },
                              intervals_result);
}

std::expected<CompareResult, ToolFailure> compare_with_baseline(CompareRequest request, ToolCall& call) {
  if (auto checked = check_compare_request(request); !checked) return std::unexpected(std::move(checked.error()));
  const FileWatch watch = export_watch(call);
  return call.run_cancellable([&](McpAdapter& adapter) { return adapter.compare_with_baseline(request, watch); },
                              compare_result);
}

}  // namespace tools
}  // namespace vantrel
