// VantrelAdapter: the one interface both programs operate the application
// through. Owns one session and the reader of the export files users name,
// and forwards each operation to the function that runs it on the session
// (identity.hpp, count.hpp, capture.hpp, report_export.hpp, export_check.hpp,
// transaction_query.hpp, transaction_summary.hpp, transaction_intervals.hpp,
// baseline_comparison.hpp, waveform.hpp). Used by one caller at a time.
//
// The operations are declared here with their records named alone, so that a
// unit calling a few of them sees only those it includes; their definitions
// are in adapter_definitions.hpp, for the unit that instantiates an adapter.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture.hpp"
#include "clock.hpp"
#include "error.hpp"
#include "file_reader.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

enum class ReportSource : std::uint8_t;
struct ResolvedSource;
struct ExportRequest;
struct ExportedReport;
struct FileWatch;
struct TransactionQuery;
struct TransactionPage;
struct SummaryRequest;
struct TransactionSummary;
struct IntervalRequest;
struct TransactionIntervals;
struct CompareRequest;
struct BaselineComparison;
class WaveformImageRequest;
struct WaveformImage;

template <VisaApi V, Clock C>
class VantrelAdapter {
 public:
  /// Takes the open session; `reader` reads back the export files users name
  /// (export_check.hpp; a query reads its own through its private folder).
  /// Sends nothing.
  explicit VantrelAdapter(Session<V, C> session, FileReader reader = local_files())
      : session_(std::move(session)), reader_(std::move(reader)) {}

  // Identity (identity.hpp).
  [[nodiscard]] std::expected<std::string, Error> identify();
  [[nodiscard]] std::expected<std::vector<std::string>, Error> list_devices();

  /// Sends a command whose reply is a row or column count (count.hpp).
  [[nodiscard]] std::expected<std::uint64_t, Error> count(std::string_view command);

  // The capture lifecycle (capture.hpp).
  [[nodiscard]] std::expected<void, Error> open_capture(std::string_view path);
  [[nodiscard]] std::expected<void, Error> close_capture(bool all);
  [[nodiscard]] std::expected<void, Error> start_capture();
  [[nodiscard]] std::expected<void, Error> stop_capture();
  [[nodiscard]] std::expected<CaptureStatus, Error> capture_status();
  [[nodiscard]] std::expected<std::string, Error> capture_phase();
  [[nodiscard]] std::expected<std::optional<double>, Error> capture_progress();
  [[nodiscard]] std::expected<CaptureWait, Error> wait_for_capture(std::chrono::nanoseconds timeout);
  template <typename OnPoll>
  [[nodiscard]] std::expected<CaptureWait, Error> wait_for_capture(std::chrono::nanoseconds timeout, OnPoll&& on_poll,
                                                                   std::stop_token stop = {}) {
    return vantrel::wait_for_capture(session_, timeout, std::forward<OnPoll>(on_poll), std::move(stop));
  }

  // Reports (report_export.hpp, export_check.hpp, transaction_query.hpp,
  // transaction_summary.hpp, transaction_intervals.hpp, baseline_comparison.hpp).
  [[nodiscard]] std::expected<ResolvedSource, Error> resolve_source(std::optional<ReportSource> requested);
  [[nodiscard]] std::expected<ExportedReport, Error> export_report(const ExportRequest& request);
  [[nodiscard]] std::expected<ExportedReport, Error> export_and_check_report(const ExportRequest& request,
                                                                             const FileWatch& watch = {});
  [[nodiscard]] std::expected<TransactionPage, Error> query_transactions(const TransactionQuery& query,
                                                                         const FileWatch& watch = {});
  [[nodiscard]] std::expected<TransactionSummary, Error> summarize_transactions(const SummaryRequest& request,
                                                                                const FileWatch& watch = {});
  [[nodiscard]] std::expected<TransactionIntervals, Error> measure_intervals(const IntervalRequest& request,
                                                                             const FileWatch& watch = {});
  [[nodiscard]] std::expected<BaselineComparison, Error> compare_with_baseline(const CompareRequest& request,
                                                                               const FileWatch& watch = {});

  // Waveform image (waveform.hpp).
  [[nodiscard]] std::expected<WaveformImage, Error> export_waveform_image(const WaveformImageRequest& request);

  /// Sends a command exactly as given (Session::command).
  [[nodiscard]] std::expected<Reply, Error> raw(std::string_view command);

 private:
  Session<V, C> session_;
  FileReader reader_;
};

}  // namespace vantrel
