// The whole-text report parser that the stream reader (report.hpp) replaced,
// kept as it was as the oracle the reader is checked against: an export's
// whole text parsed into headers and rows held in memory, with the lookups and
// filters that transaction queries applied to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report.hpp"

namespace vantrel::testing {

/// The export text and all its cells, which a report's rows view. Shared by
/// every report filtered from the same parse, so a row is parsed once and
/// never copied.
struct ReportText {
  std::string text;
  std::vector<std::string_view> cells;
};

struct Report {
  std::vector<std::string> headers;
  std::vector<Row> rows;
  std::uint64_t unreadable = 0;  // non-blank data lines that did not parse
  std::shared_ptr<const ReportText> storage;  // what `rows` view

  /// The first header equal to `name` with only ASCII letters folded.
  std::optional<std::size_t> column(std::string_view name) const;

  /// The first header whose lower-case form begins with "timestamp".
  std::optional<std::size_t> timestamp_column() const;

  /// An annotation row: its cell in the timestamp column exists and is blank.
  bool is_marker(Row row) const;
  std::uint64_t marker_count() const;

  /// The same report without its annotation rows.
  Report without_markers() const;

  /// The rows in which `column` (any cell when absent) contains `needle`,
  /// both compared in their full Unicode lower-case forms. A row too short to
  /// have `column` is dropped.
  Report filter_contains(std::string_view needle, std::optional<std::size_t> column) const;
};

/// Parses an export file's whole text, which the report keeps. A UTF-8
/// byte-order mark at the very start is dropped: programs that write for
/// spreadsheets often put one there, and it is no part of the first header
/// name. Never fails: lines that do not parse are counted in `unreadable`,
/// and a text without a non-blank line gives an empty report.
Report parse_export(std::string text);

/// How many data lines `parse_export` would find in `text`, rows and
/// unreadable lines alike (the non-blank lines after the header line),
/// without parsing them.
std::uint64_t count_data_lines(std::string_view text);

/// The cells of one data line (without its line ending), each written as
/// ="text" and separated by commas, as views into `line`; empty when the
/// line does not parse.
std::vector<std::string_view> parse_row(std::string_view line);

}  // namespace vantrel::testing
