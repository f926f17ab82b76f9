// What vantrel --json prints: each result as the record the MCP tool of the
// same operation returns (raw's, which no tool has, of its own), and each
// failure as an object of its message and the members of its error's data.
// Each is one line of JSON, made from the core's own values, so that the
// subcommands need not see the JSON library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "output.hpp"
#include "remedy.hpp"

namespace vantrel {

struct BaselineComparison;
struct ChainLink;
struct CaptureStatus;
struct CaptureWait;
struct ExportedReport;
struct TransactionIntervals;
struct TransactionPage;
struct TransactionSummary;
struct WaveformImage;

/// The documents of the results, without a line end.
std::string devices_json(std::vector<std::string> devices);
std::string raw_json(std::optional<std::string> reply);
std::string open_json(std::string_view path_sent);
std::string close_json(bool all);
std::string start_capture_json();
std::string stop_capture_json();
std::string capture_status_json(CaptureStatus status);
std::string wait_capture_json(CaptureWait wait);
std::string transactions_json(TransactionPage page);
std::string summary_json(TransactionSummary summary);
std::string intervals_json(TransactionIntervals intervals);
std::string compare_json(BaselineComparison comparison);
std::string export_report_json(ExportedReport exported);
std::string export_image_json(const WaveformImage& image);
/// doctor's: whether the chain holds, and each link's name, state (its word
/// in the text), what was found and, for a broken link, what to do.
std::string doctor_json(const std::vector<ChainLink>& links);

/// A core error, and a line end: an object of the error's message and the
/// members of the data object vantrel-mcp gives it ("kind", "retryable" and
/// the others, the remedy's of `path` among them), `unsafe_to_repeat` being
/// what the MCP tool of the same operation passes.
std::string error_json(const Error& error, bool unsafe_to_repeat, const std::optional<SentPath>& path);

/// A failure of the program's own, not a core error, and a line end: its
/// message, `kind`, "retryable" false, and its causes joined as "reason".
std::string failure_json(const Failure& failure, std::string_view kind);

/// A warning of something that did not fail the subcommand (a trace that
/// stopped), and a line end: {"warning": message}.
std::string warning_json(std::string_view message);

}  // namespace vantrel
