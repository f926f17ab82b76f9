// VantrelAdapter: the one interface both programs operate the application
// through. Owns one session and the reader of the export files users name,
// and forwards each operation to the function that runs it on the session
// (identity.hpp, count.hpp, capture.hpp, report_export.hpp, export_check.hpp,
// transaction_query.hpp, transaction_summary.hpp, transaction_intervals.hpp,
// baseline_comparison.hpp, waveform.hpp). Used by one caller at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baseline_comparison.hpp"
#include "capture.hpp"
#include "clock.hpp"
#include "count.hpp"
#include "error.hpp"
#include "export_check.hpp"
#include "ffi.hpp"
#include "file_reader.hpp"
#include "identity.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {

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

// Defined outside the class, so that an explicit instantiation declaration
// keeps them out of every translation unit but the one that instantiates.

template <VisaApi V, Clock C>
std::expected<std::string, Error> VantrelAdapter<V, C>::identify() {
  return vantrel::identify(session_);
}

template <VisaApi V, Clock C>
std::expected<std::vector<std::string>, Error> VantrelAdapter<V, C>::list_devices() {
  return vantrel::list_devices(session_);
}

template <VisaApi V, Clock C>
std::expected<std::uint64_t, Error> VantrelAdapter<V, C>::count(std::string_view command) {
  return vantrel::count(session_, command);
}

template <VisaApi V, Clock C>
std::expected<void, Error> VantrelAdapter<V, C>::open_capture(std::string_view path) {
  return vantrel::open_capture(session_, path);
}

template <VisaApi V, Clock C>
std::expected<void, Error> VantrelAdapter<V, C>::close_capture(bool all) {
  return vantrel::close_capture(session_, all);
}

template <VisaApi V, Clock C>
std::expected<void, Error> VantrelAdapter<V, C>::start_capture() {
  return vantrel::start_capture(session_);
}

template <VisaApi V, Clock C>
std::expected<void, Error> VantrelAdapter<V, C>::stop_capture() {
  return vantrel::stop_capture(session_);
}

template <VisaApi V, Clock C>
std::expected<CaptureStatus, Error> VantrelAdapter<V, C>::capture_status() {
  return vantrel::capture_status(session_);
}

template <VisaApi V, Clock C>
std::expected<std::string, Error> VantrelAdapter<V, C>::capture_phase() {
  return vantrel::capture_phase(session_);
}

template <VisaApi V, Clock C>
std::expected<std::optional<double>, Error> VantrelAdapter<V, C>::capture_progress() {
  return vantrel::capture_progress(session_);
}

template <VisaApi V, Clock C>
std::expected<CaptureWait, Error> VantrelAdapter<V, C>::wait_for_capture(std::chrono::nanoseconds timeout) {
  return vantrel::wait_for_capture(session_, timeout);
}

template <VisaApi V, Clock C>
std::expected<ResolvedSource, Error> VantrelAdapter<V, C>::resolve_source(std::optional<ReportSource> requested) {
  return vantrel::resolve_source(session_, requested);
}

template <VisaApi V, Clock C>
std::expected<ExportedReport, Error> VantrelAdapter<V, C>::export_report(const ExportRequest& request) {
  return vantrel::export_report(session_, request);
}

template <VisaApi V, Clock C>
std::expected<ExportedReport, Error> VantrelAdapter<V, C>::export_and_check_report(const ExportRequest& request,
                                                                                 const FileWatch& watch) {
  return vantrel::export_and_check_report(session_, reader_, request, watch);
}

template <VisaApi V, Clock C>
std::expected<TransactionPage, Error> VantrelAdapter<V, C>::query_transactions(const TransactionQuery& query,
                                                                               const FileWatch& watch) {
  return vantrel::query_transactions(session_, query, watch);
}

template <VisaApi V, Clock C>
std::expected<TransactionSummary, Error> VantrelAdapter<V, C>::summarize_transactions(const SummaryRequest& request,
                                                                                      const FileWatch& watch) {
  return vantrel::summarize_transactions(session_, request, watch);
}

template <VisaApi V, Clock C>
std::expected<TransactionIntervals, Error> VantrelAdapter<V, C>::measure_intervals(const IntervalRequest& request,
                                                                                   const FileWatch& watch) {
  return vantrel::measure_intervals(session_, request, watch);
}

template <VisaApi V, Clock C>
std::expected<BaselineComparison, Error> VantrelAdapter<V, C>::compare_with_baseline(const CompareRequest& request,
                                                                                     const FileWatch& watch) {
  return vantrel::compare_with_baseline(session_, request, watch);
}

template <VisaApi V, Clock C>
std::expected<WaveformImage, Error> VantrelAdapter<V, C>::export_waveform_image(
    const WaveformImageRequest& request) {
  return vantrel::export_waveform_image(session_, request);
}

template <VisaApi V, Clock C>
std::expected<Reply, Error> VantrelAdapter<V, C>::raw(std::string_view command) {
  return session_.command(command);
}

}  // namespace vantrel
