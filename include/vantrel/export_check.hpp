// Export check: has the application write the whole report to a file, as
// export_report does, then waits for that file as a transaction query waits
// for its own export, until it holds every row the report had, so that a
// file the application left short or unfinished is reported as such.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.hpp"
#include "error.hpp"
#include "export_file.hpp"
#include "export_wait.hpp"
#include "file_reader.hpp"
#include "report.hpp"
#include "report_export.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// The data lines that the export reader counts in a whole CSV export of
/// `rows` rows: without a header line, it takes the first row for one.
std::uint64_t lines_to_check(const ReportLayout& layout, std::uint64_t rows);

/// The local file that `path` names, when an export to it can be checked.
/// Fails with InvalidArgument for a path that is not absolute (the
/// application resolves one against a working folder of its own) or does not
/// end in .csv (in any case): only the CSV form has a layout whose rows can be
/// counted, the text form being the application's own.
[[nodiscard]] std::expected<std::filesystem::path, Error> checkable_export_path(std::string_view path);

/// Removes a regular file at `path`, so that an earlier export left there
/// cannot pass for the one about to be written. Fails with InvalidArgument
/// when there is one that cannot be removed.
[[nodiscard]] std::expected<void, Error> remove_earlier_export(const std::filesystem::path& path);

/// What a checked export's lines go to: nothing is kept of them, the reader
/// counting them.
struct UnkeptRows {
  void header(const std::vector<std::string>&) {}
  void row(Row) {}
};

/// Has the application write the whole report to request.path, and waits
/// for the file, read through `reader`, to hold every row the report had
/// (wait_for_file, followed through `watch`). Fails with prepare_export's
/// errors, checkable_export_path's and remove_earlier_export's before the
/// export is sent, the session's error, or the wait's: the file stayed short,
/// never finished or is not UTF-8, or the wait was stopped.
template <VisaApi V, Clock C>
[[nodiscard]] std::expected<ExportedReport, Error> export_and_check_report(Session<V, C>& session,
                                                                           const FileReader& reader,
                                                                           const ExportRequest& request,
                                                                           const FileWatch& watch = {}) {
  auto prepared = prepare_export(session, request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto path = checkable_export_path(request.path);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto removed = remove_earlier_export(*path); !removed) return std::unexpected(std::move(removed.error()));
  if (auto sent = session.command(prepared->command); !sent) return std::unexpected(std::move(sent.error()));
  auto read = wait_for_export(session, lines_to_check(request.layout, prepared->rows), reader, *path,
                              [] { return UnkeptRows{}; }, watch);
  if (!read) return std::unexpected(std::move(read.error()));
  return ExportedReport{request.path, prepared->rows, prepared->source};
}

}  // namespace vantrel
