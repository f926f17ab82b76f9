// Report export: the per-page commands and the rules that need no session.
#include "report_export.hpp"

#include "app_type.hpp"

namespace vantrel {

std::string_view row_count_query(ReportSource source) {
  return source == ReportSource::Exerciser ? "*PX:REPORT:ROWCOUNT?" : "*LA:DECODEREPORT:ROWCOUNT?";
}

std::string_view column_count_query(ReportSource source) {
  return source == ReportSource::Exerciser ? "*PX:REPORT:COLUMNCOUNT?" : "*LA:DECODEREPORT:COLUMNCOUNT?";
}

std::string_view report_name(ReportSource source) {
  return source == ReportSource::Exerciser ? "Exerciser" : "Logic Analyzer decode";
}

std::expected<std::string, Error> save_range(ReportSource source, std::string_view path, std::uint64_t first_row,
                                             std::uint64_t last_row, std::uint64_t last_column) {
  if (source == ReportSource::LogicAnalyzer) return la_decodereport_save_all(path);
  return px_report_save_range(path, first_row, last_row, 0, last_column);
}

std::vector<ReportSource> source_candidates(std::optional<ReportSource> requested, std::uint32_t app_type) {
  if (requested) return {*requested};
  if (app_type == app_type_code(AppType::Larch)) return {ReportSource::Exerciser, ReportSource::LogicAnalyzer};
  return {ReportSource::LogicAnalyzer, ReportSource::Exerciser};
}

bool means_page_not_open(const Error& error) {
  if (error.is<Error::PreconditionFailed>()) return true;
  const auto* command = error.get<Error::Command>();
  if (command == nullptr) return false;
  switch (command->status.name()) {
    case Status::Name::NotSupported:
    case Status::Name::SubWndInvalid:
    case Status::Name::DecodeReportInvalid:
    case Status::Name::UnknownError:
      return true;
    default:
      return false;
  }
}

std::expected<std::string, Error> export_command(ReportSource source, const ExportRequest& request) {
  if (source == ReportSource::LogicAnalyzer) return la_decodereport_save(request.path, request.layout);
  if (request.layout != ReportLayout{}) {
    return std::unexpected(Error::Unsupported{
        "export_report",
        "the Exerciser report has no layout flags; *PX:REPORT:SAVE accepts only -SAVEALL, -SAVESPLIT, "
        "-SAVERANGE, -ADVRPT and -SPLITDUR"});
  }
  return px_report_save_all(request.path);
}

}  // namespace vantrel
