// The JSON documents of vantrel --json, written from the records of vantrel_json.
#include "json_output.hpp"

#include <tuple>
#include <utility>

#include "capture_records.hpp"
#include "codec.hpp"
#include "doctor_checks.hpp"
#include "image_records.hpp"
#include "json_value.hpp"
#include "mcp_error.hpp"
#include "report_records.hpp"

namespace vantrel {
namespace {

/// What `raw --json` prints: no MCP tool sends commands verbatim.
struct RawResult {
  std::optional<std::string> reply;
};

template <typename Record>
std::string written(const Record& record) {
  return compact(Codec<Record>::write(record));
}

}  // namespace

template <>
struct RecordInfo<RawResult> {
  static constexpr std::string_view name = "RawResult";
  static constexpr auto fields = std::tuple{
      field("reply", &RawResult::reply, "The reply as it came, or null when the command gave none.",
            Presence::Omittable),
  };
};

std::string devices_json(std::vector<std::string> devices) { return written(DevicesResult{std::move(devices)}); }
std::string raw_json(std::optional<std::string> reply) { return written(RawResult{std::move(reply)}); }
std::string open_json(std::string_view path_sent) { return written(open_capture_ack(path_sent)); }
std::string close_json(bool all) { return written(close_capture_ack(all)); }
std::string start_capture_json() { return written(start_capture_ack()); }
std::string stop_capture_json() { return written(stop_capture_ack()); }
std::string capture_status_json(CaptureStatus status) { return written(capture_status_result(std::move(status))); }
std::string wait_capture_json(CaptureWait wait) { return written(wait_for_capture_result(std::move(wait))); }
std::string transactions_json(TransactionPage page) { return written(transactions_result(std::move(page))); }
std::string summary_json(TransactionSummary summary) { return written(summary_result(std::move(summary))); }
std::string intervals_json(TransactionIntervals intervals) { return written(intervals_result(std::move(intervals))); }
std::string compare_json(BaselineComparison comparison) { return written(compare_result(std::move(comparison))); }
std::string export_report_json(ExportedReport exported) { return written(export_report_result(std::move(exported))); }
std::string export_image_json(const WaveformImage& image) { return written(waveform_image_result(image)); }

std::string doctor_json(const std::vector<ChainLink>& links) {
  Json list = Json::array();
  for (const ChainLink& link : links) {
    Json entry = {{"link", link.name}, {"state", state_word(link.state)}, {"found", link.found}};
    if (!link.remedy.empty()) entry["remedy"] = link.remedy;
    list.push_back(std::move(entry));
  }
  return compact(Json{{"holds", chain_holds(links)}, {"links", std::move(list)}});
}

std::string error_json(const Error& error, bool unsafe_to_repeat, const std::optional<SentPath>& path) {
  McpError mapped = to_mcp_error(error, unsafe_to_repeat, path);
  Json out = {{"message", std::move(mapped.message)}};
  if (mapped.data) out.update(*mapped.data);
  return compact(out) + "\n";
}

std::string failure_json(const Failure& failure, std::string_view kind) {
  Json out = {{"message", failure.message}, {"kind", kind}, {"retryable", false}};
  std::string reason;
  for (const std::string& cause : failure.causes) reason += (reason.empty() ? "" : ": ") + cause;
  if (!reason.empty()) out["reason"] = std::move(reason);
  return compact(out) + "\n";
}

std::string warning_json(std::string_view message) { return compact(Json{{"warning", message}}) + "\n"; }

}  // namespace vantrel
