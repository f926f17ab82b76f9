// Writing report rows in the exported file layout.
#include "report_format.hpp"

namespace zelkor_sim {
namespace {

constexpr std::string_view line_end = "\r\n";

}  // namespace

FileStyle style_for(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return extension == ".csv" ? FileStyle::Csv : FileStyle::Text;
}

std::string header_line(const Table& report, const ExportShape& shape) {
  std::string out;
  if (!shape.header) return out;
  bool first = true;
  for (const std::size_t column : shape.columns) {
    if (shape.style == FileStyle::Text && !first) out += '\t';
    if (column < report.header.size()) out += report.header[column];
    if (shape.style == FileStyle::Csv) out += ',';
    first = false;
  }
  out += line_end;
  return out;
}

void append_row_line(std::string& out, const Capture& capture, std::size_t row, const ExportShape& shape) {
  const std::vector<std::string>& cells = capture.report.rows[row];
  bool first = true;
  for (const std::size_t column : shape.columns) {
    if (!first) out += shape.style == FileStyle::Csv ? "," : "\t";
    first = false;
    if (shape.style == FileStyle::Csv) out += "=\"";
    const bool in_seconds = shape.seconds_column == column && row < capture.report_times.size() &&
                            capture.report_times[row].has_value();
    if (in_seconds) out += seconds_text(*capture.report_times[row]);
    else if (column < cells.size()) out += cells[column];
    if (shape.style == FileStyle::Csv) out += '"';
  }
  out += line_end;
}

std::string seconds_text(Picoseconds t) {
  constexpr Picoseconds per_second = 1'000'000'000'000;
  std::string fraction = std::to_string(t % per_second);
  fraction.insert(0, 12 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = std::to_string(t / per_second);
  if (!fraction.empty()) out += "." + fraction;
  return out + " s";
}

}  // namespace zelkor_sim
