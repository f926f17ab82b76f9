// Baseline file: a report exported earlier to a file on this host, as CSV or
// text, read from its start one row at a time as a comparison asks for them,
// so that it is never held whole.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "regular_file.hpp"
#include "report.hpp"

namespace vantrel {

class BaselineFile {
 public:
  /// Opens the report file at `path` (UTF-8 text, as the caller named it)
  /// as every file the programs read is opened (open_regular_file: never
  /// waiting on a FIFO, a regular file only), and reads its header line. It
  /// is read as CSV when its extension is .csv in any case, as the
  /// application chose when it wrote it, and as text (cells between tabs)
  /// otherwise. Fails with BaselineUnreadable, naming the path and why: it is
  /// missing, not a regular file, cannot be opened or read, is not UTF-8, has
  /// no header line, or begins with a row rather than a header (a CSV export
  /// made without its header).
  [[nodiscard]] static std::expected<BaselineFile, Error> open(std::string path);

  const std::string& path() const { return path_; }
  const std::vector<std::string>& headers() const { return headers_; }

  /// Back to the first row; fails as open does.
  [[nodiscard]] std::expected<void, Error> rewind();

  /// The next row, whose views are valid until the next call; none at the
  /// end. Blank lines are passed over, and so are CSV lines that do not parse
  /// (counted in unreadable()). Fails with BaselineUnreadable when a read
  /// fails, a line is not UTF-8, or the file holds more rows than a query
  /// reads (max_scan_rows).
  [[nodiscard]] std::expected<std::optional<Row>, Error> next();

  /// Rows handed out since the first.
  std::uint64_t rows() const { return rows_; }
  std::uint64_t unreadable() const { return unreadable_; }

 private:
  BaselineFile(std::string path, RegularFile file, bool csv)
      : path_(std::move(path)), file_(std::move(file)), csv_(csv) {}

  // Reads up to the header line, from the start.
  [[nodiscard]] std::expected<void, Error> read_header();

  // The next line without its line ending; none at the end of the file.
  [[nodiscard]] std::expected<std::optional<std::string_view>, Error> next_line();

  Error unreadable_because(std::string reason) const { return Error::BaselineUnreadable{path_, std::move(reason)}; }

  std::string path_;
  RegularFile file_;
  bool csv_;
  std::uint64_t read_to_ = 0;  // bytes of the file in the buffer, or taken from it
  std::vector<std::string> headers_;
  std::string buffer_;  // bytes read; those from begin_ on are still to be taken
  std::size_t begin_ = 0;
  std::size_t checked_ = 0;  // bytes of the buffer known to be UTF-8, whole lines
  bool read_to_end_ = false;
  std::uint64_t line_ = 0;  // lines taken, for messages
  std::vector<std::string_view> cells_;
  std::uint64_t rows_ = 0;
  std::uint64_t unreadable_ = 0;
};

}  // namespace vantrel
