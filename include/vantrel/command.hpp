// Builders of the application commands that carry parameters: file paths in
// the quoted form the command parser reads, and the report layout suffixes.
// Pure functions; a refused parameter fails before anything could be sent.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "error.hpp"

namespace vantrel {

/// How a decode report export is laid out.
struct ReportLayout {
  bool include_timestamp = true;      // keep the timestamp column
  bool timestamp_in_seconds = false;  // seconds instead of picoseconds (relative time only)
  bool include_header = true;         // keep the header row
  friend bool operator==(const ReportLayout&, const ReportLayout&) = default;
};

/// The parameter between double quotes, nothing escaped. Fails with
/// UnquotableParameter when it is empty, holds a double quote, which the
/// command parser cannot escape, or a control character from U+0001 to
/// U+001F, which could end the command line early (a NUL byte is left to the
/// session, which refuses it as InteriorNul).
[[nodiscard]] std::expected<std::string, Error> quote(std::string_view parameter);

/// True when the file name (after the last '/' or '\') has a '.' that is
/// neither its first nor its last character.
bool has_file_extension(std::string_view path);

/// "*FILE:LOAD {qpath}".
[[nodiscard]] std::expected<std::string, Error> file_load(std::string_view path);

/// "*FILE:CLOSE -ALL" or "*FILE:CLOSE -CURRENT".
std::string file_close(bool all);

/// "*FILE:SAVEIMAGE {qpath} -WAVEAREA"; MissingFileExtension (the image
/// path) is checked before quoting.
[[nodiscard]] std::expected<std::string, Error> save_waveform_image(std::string_view path);

/// "*LA:DECODEREPORT:SAVE {qpath}" in the application's default layout.
[[nodiscard]] std::expected<std::string, Error> la_decodereport_save_all(std::string_view path);

/// "*LA:DECODEREPORT:SAVE {qpath}" followed by " -NOTS", " -USESEC" and
/// " -NOHEADER" as the layout asks, in that order; MissingFileExtension (the
/// report path) is checked before quoting.
[[nodiscard]] std::expected<std::string, Error> la_decodereport_save(std::string_view path, const ReportLayout& layout);

/// "*PX:REPORT:SAVE {qpath} -SAVEALL"; MissingFileExtension (the report path)
/// is checked before quoting.
[[nodiscard]] std::expected<std::string, Error> px_report_save_all(std::string_view path);

/// "*PX:REPORT:SAVE {qpath} -SAVERANGE {first_row} {last_row} {first_column}
/// {last_column}", rows and columns counted from 0, inclusive; their order
/// and range are the application's to judge.
[[nodiscard]] std::expected<std::string, Error> px_report_save_range(std::string_view path, std::uint64_t first_row,
                                                                     std::uint64_t last_row, std::uint64_t first_column,
                                                                     std::uint64_t last_column);

}  // namespace vantrel
