// The report tools: export the open report to a file on the application's
// host, read a filtered page of its transactions back, summarize them,
// measure the times between them, and compare them with a baseline.
// Their arguments are the core's own requests (report_records.hpp), the
// export's with whether to wait for its file beside it.
#pragma once

#include <expected>
#include <string_view>
#include <tuple>

#include "codec.hpp"
#include "report_records.hpp"
#include "tool_handler.hpp"

namespace vantrel {

/// export_report's arguments: the request, and whether to check its file.
struct ExportReportParams {
  ExportRequest request;
  bool wait = false;
};

template <>
struct RecordInfo<ExportReportParams> {
  static constexpr std::string_view name = "ExportReportParams";
  static constexpr auto fields = std::tuple_cat(
      fields_of(&ExportReportParams::request),
      std::tuple{field("wait", &ExportReportParams::wait,
                       "Wait until the application has written the file and check that it holds\n"
                       "every row, as `query_transactions` waits for its own export: the call\n"
                       "fails when the file stays short or never finishes. The path must then be\n"
                       "absolute and end in `.csv`; a file already there is removed first, so that\n"
                       "it cannot pass for the new one.",
                       Presence::Defaulted)});
};

namespace tools {

/// The path is the operation's to check, inside the job; with `wait`, the
/// file is waited for as query_transactions waits for its own.
std::expected<ExportReportResult, ToolFailure> export_report(ExportReportParams params, ToolCall& call);

/// Stops waiting for the export when the call is cancelled; with a progress
/// token, tells the export file's growth.
std::expected<TransactionsResult, ToolFailure> query_transactions(TransactionQuery query, ToolCall& call);

/// As query_transactions; the request is checked before the engine is touched.
std::expected<SummaryResult, ToolFailure> summarize_transactions(SummaryRequest request, ToolCall& call);
std::expected<IntervalsResult, ToolFailure> measure_intervals(IntervalRequest request, ToolCall& call);
std::expected<CompareResult, ToolFailure> compare_with_baseline(CompareRequest request, ToolCall& call);

}  // namespace tools
}  // namespace vantrel
