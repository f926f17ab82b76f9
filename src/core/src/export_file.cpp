// Export file: the rules that need neither the clock nor the file.
#include "export_file.hpp"

namespace vantrel {

ExportFile judge_export_file(const ExportReader& lines, std::string_view last_line, std::uint64_t rows,
                             Unchanged unchanged) {
  if (unchanged != Unchanged::ForTheQuietPeriod && !is_utf8(last_line)) return ExportFile::Growing;
  if (lines.data_lines() >= rows) return ExportFile::Complete;
  if (unchanged == Unchanged::Briefly) return ExportFile::Growing;
  const std::uint64_t with_last = lines.data_lines() + (lines.is_data_line(last_line) ? 1 : 0);
  return with_last >= rows ? ExportFile::Complete : ExportFile::Short;
}

std::optional<Utf8Error> utf8_error_in_lines(std::string_view lines, std::uint64_t offset) {
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size() - 1) + 1;
    const std::string_view line = lines.substr(start, end - start);
    if (auto bad = check_utf8(line)) {
      bad->valid_up_to += static_cast<std::size_t>(offset + start);
      return bad;
    }
    start = end;
  }
  return std::nullopt;
}

}  // namespace vantrel
