// Report export: which of the two report pages a command works on (asked for
// or detected from which page answers), and having the application write the
// whole open report to a file on its own host.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.hpp"
#include "command.hpp"
#include "count.hpp"
#include "error.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// The report pages: the Exerciser report ("*PX:REPORT:") and the Logic
/// Analyzer decode report ("*LA:DECODEREPORT:").
enum class ReportSource : std::uint8_t { Exerciser, LogicAnalyzer };

/// "*PX:REPORT:ROWCOUNT?" or "*LA:DECODEREPORT:ROWCOUNT?".
std::string_view row_count_query(ReportSource source);

/// "*PX:REPORT:COLUMNCOUNT?" or "*LA:DECODEREPORT:COLUMNCOUNT?".
std::string_view column_count_query(ReportSource source);

/// The report's name in messages: "Exerciser" or "Logic Analyzer decode".
std::string_view report_name(ReportSource source);

/// The export command that reads rows back: the whole report in the default
/// layout for the Logic Analyzer (the bounds unused), rows first to last and
/// columns 0 to last_column for the Exerciser. Fails with the builder's error.
[[nodiscard]] std::expected<std::string, Error> save_range(ReportSource source, std::string_view path,
                                                           std::uint64_t first_row, std::uint64_t last_row,
                                                           std::uint64_t last_column);

struct ExportRequest {
  std::string path;  // on the application's host; .csv gives CSV, anything else text
  ReportLayout layout;
  std::optional<ReportSource> source;  // absent: detect
  friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

struct ExportedReport {
  std::string path;    // as requested
  std::uint64_t rows;  // the row count when the export was sent
  ReportSource source;
  friend bool operator==(const ExportedReport&, const ExportedReport&) = default;
};

/// A resolved report page and its row count.
struct ResolvedSource {
  ReportSource source;
  std::uint64_t rows;
  friend bool operator==(const ResolvedSource&, const ResolvedSource&) = default;
};

/// The pages to try, in order: the requested one alone, else both, the
/// Exerciser first for application type 4 (larch).
std::vector<ReportSource> source_candidates(std::optional<ReportSource> requested, std::uint32_t app_type);

/// True for the refusals that mean a report page is not open, after which
/// detection tries the next page.
bool means_page_not_open(const Error& error);

/// The command export_report sends for a resolved report: Unsupported for a
/// non-default layout on the Exerciser report, or the builder's error.
[[nodiscard]] std::expected<std::string, Error> export_command(ReportSource source, const ExportRequest& request);

/// Asks each candidate page's row count until one answers. An error other
/// than a closed page stops the search at once; when every page is closed,
/// the last page's error is returned, a PreconditionFailed with the report
/// pages looked for. A report asked for by name is the only one asked.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<ResolvedSource, Error> resolve_source(Session<V, C>& session,
                                                                  std::optional<ReportSource> requested) {
  std::optional<Error> last;
  for (ReportSource candidate : source_candidates(requested, session.app_type())) {
    auto rows = count(session, row_count_query(candidate));
    if (rows) return ResolvedSource{candidate, *rows};
    if (!means_page_not_open(rows.error())) return std::unexpected(std::move(rows.error()));
    last = std::move(rows.error());
  }
  const auto* closed = last->get<Error::PreconditionFailed>();
  if (!closed) return std::unexpected(std::move(*last));
  // Said in the failure's remedy: which report was looked for.
  return std::unexpected(Error::PreconditionFailed{closed->page, Error::ReportPages{requested}});
}

/// An export ready to be sent: the report it writes, its row count, and the
/// command.
struct PreparedExport {
  ReportSource source;
  std::uint64_t rows;
  std::string command;
};

/// Resolves the report to export and builds its command, sending only row
/// count queries. Fails with the resolution's error, NothingToExport for an
/// empty report, or the command's error.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<PreparedExport, Error> prepare_export(Session<V, C>& session, const ExportRequest& request) {
  auto resolved = resolve_source(session, request.source);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (resolved->rows == 0) return std::unexpected(Error::NothingToExport{report_name(resolved->source)});
  auto command = export_command(resolved->source, request);
  if (!command) return std::unexpected(std::move(command.error()));
  return PreparedExport{resolved->source, resolved->rows, std::move(*command)};
}

/// Has the application write the whole report to request.path. Fails with
/// prepare_export's errors before anything more is sent, or the session's
/// error. Returns once the application accepted the command; it may still be
/// writing the file.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<ExportedReport, Error> export_report(Session<V, C>& session, const ExportRequest& request) {
  auto prepared = prepare_export(session, request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (auto sent = session.command(prepared->command); !sent) return std::unexpected(std::move(sent.error()));
  return ExportedReport{request.path, prepared->rows, prepared->source};
}

}  // namespace vantrel
