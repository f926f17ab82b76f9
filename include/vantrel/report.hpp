// Report: an exported decoded report read line by line as its bytes arrive,
// its header line taken apart and each data line handed to a visitor as a
// row, with the lookups and the cell matching that transaction queries apply.
// Holds nothing of the report but its header and the cells of the rows being
// handed on. Pure: nothing here touches the application or the file system.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "delimiters.hpp"

namespace vantrel {

/// One data line's cells, nothing unescaped, viewing the line.
using Row = std::span<const std::string_view>;

/// The header names of a header line: the pieces between commas, trimmed of
/// white space, an empty last one dropped; nothing unquoted.
std::vector<std::string> parse_header(std::string_view line);

/// The cells of one data line (without its line ending), each written as
/// ="text" and separated by commas, as views into `line`; empty when the
/// line does not parse.
std::vector<std::string_view> parse_row(std::string_view line);

/// As parse_row, into `cells` (emptied first); false when the line does not
/// parse.
bool parse_row_into(std::string_view line, std::vector<std::string_view>& cells);

/// The header names of a text export's header line: the pieces between
/// tabs, trimmed of white space.
std::vector<std::string> parse_text_header(std::string_view line);

/// The cells of one line of a text export (without its line ending): the
/// pieces between tabs, untrimmed, as views into `line`, into `cells`
/// (emptied first).
void parse_text_row_into(std::string_view line, std::vector<std::string_view>& cells);

/// The first header equal to `name` with only ASCII letters folded.
std::optional<std::size_t> find_column(std::span<const std::string> headers, std::string_view name);

/// The first header whose lower-case form begins with "timestamp".
std::optional<std::size_t> timestamp_column(std::span<const std::string> headers);

/// An annotation row: its cell in the timestamp column exists and is blank.
bool is_marker(Row row, std::optional<std::size_t> timestamp);

/// Whether cells contain a needle when both are compared in their full
/// Unicode lower-case forms. An ASCII cell is searched in place; any other
/// is lowered into a buffer the matcher keeps.
class LowerCaseMatcher {
 public:
  explicit LowerCaseMatcher(std::string_view needle);
  bool matches(std::string_view cell);

 private:
  std::string needle_;
  bool needle_is_ascii_ = true;
  std::string buffer_;
};

/// Whether the cell of `row` at `column` (any cell when absent) matches; a
/// row too short to have `column` does not.
bool row_matches(Row row, std::optional<std::size_t> column, LowerCaseMatcher& matcher);

/// What an ExportReader hands on: the header names once the header line is
/// read, then each data line that parses, in file order. A row's views are
/// valid during the call only.
template <typename V>
concept ExportVisitor = requires(V& visitor, const std::vector<std::string>& headers, Row row) {
  visitor.header(headers);
  visitor.row(row);
};

/// Splits an export's text into lines at each line feed (a carriage return
/// right before it goes with it), given in pieces as it arrives. The first
/// non-blank line is the header (a UTF-8 byte-order mark at the very start of
/// the text is dropped: programs that write for spreadsheets often put one
/// there, and it is no part of the first header name); every later non-blank
/// line is a data line, a row when it parses, counted unreadable when it does
/// not. Blank lines are skipped without a trace.
class ExportReader {
 public:
  /// Reads the lines of `bytes` that end in a line feed; returns how many
  /// bytes they take. The rest starts a line still to come: it is to be given
  /// again, with what follows it.
  template <ExportVisitor V>
  std::size_t read_lines(std::string_view bytes, V& visitor);

  /// Reads `line` as the text's last line, which has no line feed.
  template <ExportVisitor V>
  void read_last_line(std::string_view line, V& visitor) {
    read_line(line, visitor);
  }

  /// Data lines read: rows and unreadable lines.
  std::uint64_t data_lines() const { return rows_ + unreadable_; }
  std::uint64_t unreadable() const { return unreadable_; }

  /// Whether `line`, read as the last line, would be a data line.
  bool is_data_line(std::string_view line) const;

 private:
  template <ExportVisitor V>
  void read_line(std::string_view line, V& visitor);
  // Takes `line` for the header unless it is blank; whether it did.
  bool take_header(std::string_view line);

  // Reads the data lines from `p` on, each in one pass to its line feed,
  // until `stop` or until a batch of rows is read: their cells into
  // batch_cells_ and where each row's cells end into row_ends_; lines that
  // do not parse are counted. `at` gives the delimiters from `p` on, and
  // moves on with it. Returns where it stopped.
  const char* scan_rows(Delimiters& at, const char* p, const char* stop);

  // The line from `p` to the line feed at `lf`, without a carriage return before it.
  static std::string_view line_before(const char* p, const char* lf) {
    const std::size_t length = static_cast<std::size_t>(lf - p);
    return std::string_view(p, length > 0 && p[length - 1] == '\r' ? length - 1 : length);
  }

  bool first_line_ = true;
  bool has_header_ = false;
  std::vector<std::string> headers_;
  static constexpr std::size_t batch = 256;  // rows scan_rows reads at most
  std::vector<std::string_view> cells_;        // of the line being read
  // The cells of a batch of rows: its size is the room there is, not how many.
  std::vector<std::string_view> batch_cells_ = std::vector<std::string_view>(4096);
  std::array<std::size_t, batch> row_ends_;     // where each row of the batch ends in batch_cells_
  std::size_t batch_rows_ = 0;                  // rows in the batch
  std::uint64_t rows_ = 0;
  std::uint64_t unreadable_ = 0;
};

template <ExportVisitor V>
std::size_t ExportReader::read_lines(std::string_view bytes, V& visitor) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  // Up to the header line by line; after it the data lines, each parsed as
  // a row on the way to its line feed.
  while (!has_header_) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) return static_cast<std::size_t>(p - begin);
    read_line(line_before(p, lf), visitor);
    p = lf + 1;
  }
  // The lines that end more than a window before the end, in one pass each.
  const char* fast_end = p;
  if (static_cast<std::size_t>(end - p) > Delimiters::window + 1) {
    fast_end = end - Delimiters::window - 1;
    while (fast_end != p && fast_end[-1] != '\n') --fast_end;
  }
  if (p != fast_end) {
    Delimiters at(p);
    do {
      p = scan_rows(at, p, fast_end);
      std::size_t start = 0;
      for (std::size_t row = 0; row < batch_rows_; ++row) {
        visitor.row(Row(batch_cells_.data() + start, row_ends_[row] - start));
        start = row_ends_[row];
      }
    } while (p != fast_end);
  }
  // The last few line by line.
  for (;;) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) return static_cast<std::size_t>(p - begin);
    read_line(line_before(p, lf), visitor);
    p = lf + 1;
  }
}

template <ExportVisitor V>
void ExportReader::read_line(std::string_view line, V& visitor) {
  if (!has_header_) [[unlikely]] {
    if (take_header(line)) visitor.header(headers_);
    return;
  }
  // A line that parses opens a cell, so it is not blank; only one that does
  // not parse needs looking at again.
  if (parse_row_into(line, cells_)) {
    ++rows_;
    visitor.row(Row(cells_));
  } else if (is_data_line(line)) {
    ++unreadable_;
  }
}

}  // namespace vantrel
