// How an exported report file is laid out: CSV with a plain header line ending in a comma
// and every cell written as ="text", or tab-separated plain text; lines end in CR LF.
#pragma once

#include "capture.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelkor_sim {

enum class FileStyle { Csv, Text };

/// Csv for a .csv extension (any case), Text otherwise.
FileStyle style_for(const std::filesystem::path& path);

// Which part of a report an export writes, and how.
struct ExportShape {
  FileStyle style = FileStyle::Csv;
  bool header = true;
  std::vector<std::size_t> columns;           // report columns written, in this order
  std::optional<std::size_t> seconds_column;  // written in seconds, from the row's time
  std::size_t first_row = 0;
  std::size_t end_row = 0;  // one past the last row written
};

/// The header line with its line ending (nothing when the shape has no header).
std::string header_line(const Table& report, const ExportShape& shape);

/// Appends row `row` of the capture's report as one line with its line ending. A row
/// shorter than a chosen column writes that cell empty.
void append_row_line(std::string& out, const Capture& capture, std::size_t row, const ExportShape& shape);

/// A time in seconds as plain decimal with the unit, such as "0.0000125 s".
std::string seconds_text(Picoseconds t);

}  // namespace zelkor_sim
