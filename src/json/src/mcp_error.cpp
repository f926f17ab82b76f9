// The mapping of core errors onto JSON-RPC errors with their data objects.
#include "mcp_error.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "overload.hpp"

namespace vantrel {
namespace {

constexpr std::string_view repeat_reason =
    "the application may already have run this command and been slow to answer, so sending it again "
    "could apply it twice; check the current state before deciding";

constexpr std::string_view dropped_reason =
    "the connection dropped while this command was under way, so the application may have run it; check the "
    "current state before sending it again";

/// The code and the data object, which starts with kind and retryable.
struct Mapped {
  std::int32_t code;
  Json data;
};

Mapped mapped(std::int32_t code, std::string_view kind, bool retryable) {
  Json data = Json::object();
  data["kind"] = kind;
  data["retryable"] = retryable;
  return {code, std::move(data)};
}

template <typename Value>
Mapped with(Mapped m, std::string_view member, Value&& value) {
  m.data[std::string(member)] = std::forward<Value>(value);
  return m;
}

std::string text(std::string_view v) { return std::string(v); }

Mapped map_kind(const Error& error, bool unsafe_to_repeat) {
  using E = Error;
  using namespace rpc_code;
  return std::visit(
      Overload{
          [](const E::LibraryLoad&) { return mapped(internal_error, "library_unavailable", false); },
          [](const E::MissingSymbol&) { return mapped(internal_error, "library_unavailable", false); },
          [](const E::LibraryNotFound&) { return mapped(internal_error, "library_unavailable", false); },
          [](const E::ApplicationNotStarted& e) {
            return with(mapped(internal_error, "application_not_started", false), "server_name", e.server_name);
          },
          [](const E::FailedToConnect& e) {
            return with(mapped(internal_error, "failed_to_connect", true), "status_code", e.status.code());
          },
          [](const E::Busy& e) { return with(mapped(internal_error, "busy", true), "status_code", e.status.code()); },
          [](const E::PreconditionFailed& e) {
            return with(mapped(invalid_request, "precondition_failed", false), "required_page", e.page);
          },
          [](const E::PageLimitReached&) {
            return with(mapped(invalid_request, "page_limit_reached", false), "remedy",
                        "call close_capture, then retry");
          },
          [](const E::UnspecifiedFailure&) {
            return with(mapped(internal_error, "unspecified_failure", false), "note",
                        "the application returned a bare failure; its status code is indistinguishable from "
                        "application-not-started on the wire");
          },
          [&](const E::Timeout& e) {
            const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.limit).count();
            Mapped m = with(mapped(internal_error, "timeout", !unsafe_to_repeat), "waited_ms", waited_ms);
            return unsafe_to_repeat ? with(std::move(m), "reason", repeat_reason) : m;
          },
          [&](const E::Command& e) {
            // The engine reconnects on the call after a dropped connection, so
            // the identical call then succeeds, if it is safe to repeat.
            const auto status = e.status.name();
            const bool dropped = status == Status::Name::ConnectionNotValid || status == Status::Name::ConnectionLost;
            Mapped m = with(mapped(internal_error, "command_failed", dropped && !unsafe_to_repeat), "status_code",
                            e.status.code());
            return dropped && unsafe_to_repeat ? with(std::move(m), "reason", dropped_reason) : m;
          },
          [](const E::InteriorNul&) {
            return with(mapped(invalid_params, "invalid_parameter", false), "reason", "interior NUL byte");
          },
          [](const E::InvalidArgument& e) {
            return with(with(mapped(invalid_params, "invalid_parameter", false), "parameter", e.name), "reason",
                        e.reason);
          },
          [](const E::UnquotableParameter& e) {
            return with(mapped(invalid_params, "invalid_parameter", false), "reason", e.reason);
          },
          [](const E::MissingFileExtension& e) {
            return with(mapped(invalid_params, "invalid_parameter", false), "reason",
                        text(e.what) + " must name a file with an extension, such as " + text(e.example));
          },
          [](const E::NothingToExport& e) {
            return with(mapped(invalid_request, "nothing_to_export", false), "reason",
                        "the " + text(e.report) +
                            " report has no rows; capture something, or wait for the analysis to finish, "
                            "before exporting");
          },
          [](const E::ReportTooLargeToScan& e) {
            return with(mapped(invalid_params, "report_too_large_to_scan", false), "reason",
                        "the report holds " + std::to_string(e.rows) + " rows, more than the " +
                            std::to_string(e.limit) +
                            " that can be read in one go; capture less, or export it to a file instead");
          },
          [](const E::UnknownColumn& e) {
            Mapped m = with(mapped(invalid_params, "unknown_column", false), "column", e.name);
            m = with(std::move(m), "available_columns", e.available);
            return with(std::move(m), "reason",
                        "omit the column to search every field; naming one that is not in the report is refused "
                        "rather than widened");
          },
          [](const E::NoTimestampColumn& e) {
            Mapped m = with(mapped(invalid_request, "no_timestamp_column", false), "available_columns", e.available);
            return with(std::move(m), "reason",
                        "intervals are measured between the rows' timestamps, and this report has no column whose "
                        "name begins with Timestamp to read them from");
          },
          [](const E::BaselineUnreadable& e) {
            return with(with(mapped(invalid_params, "baseline_unreadable", false), "path", e.path), "reason", e.reason);
          },
          [](const E::BaselineColumnsDiffer& e) {
            Mapped m = with(mapped(invalid_params, "baseline_columns_differ", false), "path", e.path);
            m = with(with(std::move(m), "baseline_columns", e.baseline), "report_columns", e.report);
            return with(std::move(m), "reason",
                        "rows can be compared only between reports of the same columns: export the baseline with "
                        "export_report's default layout from a capture of the same kind");
          },
          [](const E::TempDirUnavailable& e) {
            return with(with(mapped(internal_error, "temp_dir_unavailable", false), "path", e.path), "reason",
                        e.reason);
          },
          [](const E::UnexpectedReply& e) {
            return with(mapped(internal_error, "unexpected_reply", false), "what", e.what);
          },
          [](const E::NotUtf8&) { return mapped(internal_error, "response_not_utf8", false); },
          [](const E::Unsupported& e) {
            return with(with(mapped(method_not_found, "unsupported", false), "tool", e.tool), "reason", e.reason);
          },
          [](const E::TargetNotFound& e) {
            Mapped m = with(mapped(invalid_request, "target_not_found", false), "step", e.step);
            return with(with(std::move(m), "what", e.what), "view_restored", true);
          },
          [](const E::UnknownSignal& e) {
            Mapped m = with(mapped(invalid_params, "unknown_signal", false), "step", e.step);
            m = with(with(std::move(m), "signal", e.name), "view_restored", true);
            return with(std::move(m), "reason", text(e.rule) + " Names are matched exactly, case included.");
          },
          [](const E::Cancelled&) { return mapped(internal_error, "cancelled", true); },
          [&](const E::ViewLeftMoved& e) {
            Mapped m = map_kind(e.cause(), unsafe_to_repeat);
            m.data["view_restored"] = false;
            m.data["image_written"] = e.image_written;
            return m;
          },
      },
      error.kind());
}

}  // namespace

McpError to_mcp_error(Error error, bool unsafe_to_repeat, const std::optional<SentPath>& path) {
  Mapped m = map_kind(error, unsafe_to_repeat);
  Remedy remedy = remedy_for(error, path);
  if (remedy.path) m.data["path"] = std::move(*remedy.path);
  if (remedy.sentence) m.data["remedy"] = std::move(*remedy.sentence);
  if (remedy.did_you_mean) m.data["did_you_mean"] = std::move(*remedy.did_you_mean);
  return {m.code, error.message(), std::move(m.data)};
}

}  // namespace vantrel
