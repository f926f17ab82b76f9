// The definitions of VantrelAdapter's operations (adapter.hpp), each
// forwarding to the function that runs it on the session: for the units that
// instantiate an adapter (the programs' one explicit instantiation each, and
// the tests over fakes).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter.hpp"
#include "baseline_comparison.hpp"
#include "capture.hpp"
#include "count.hpp"
#include "error.hpp"
#include "export_check.hpp"
#include "identity.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "transaction_intervals.hpp"
#include "transaction_query.hpp"
#include "transaction_summary.hpp"
#include "waveform.hpp"

namespace vantrel {

// Apart from the class, so that only the unit that instantiates an adapter
// reads them, and an explicit instantiation declaration keeps them out of
// every other.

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
