// Baseline file: the lines of a local file taken one at a time from a buffer
// of a few hundred kilobytes, refilled as they are used up.
#include "baseline_file.hpp"

#include <span>

#include "lowercase.hpp"
#include "platform_text.hpp"
#include "transaction_query.hpp"
#include "utf8.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

constexpr std::size_t piece = 256 * 1024;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

bool has_csv_extension(const std::filesystem::path& path) {
  return equals_ascii_lower(path_text(path.extension()), ".csv");
}

}  // namespace

std::expected<BaselineFile, Error> BaselineFile::open(std::string path) {
  const std::filesystem::path name = path_from_utf8(path);
  auto file = open_regular_file(name);
  if (!file) return std::unexpected(Error::BaselineUnreadable{std::move(path), std::move(file.error().reason)});
  BaselineFile baseline(std::move(path), std::move(*file), has_csv_extension(name));
  if (auto header = baseline.read_header(); !header) return std::unexpected(std::move(header.error()));
  return baseline;
}

std::expected<void, Error> BaselineFile::rewind() {
  read_to_ = 0;
  buffer_.clear();
  begin_ = 0;
  checked_ = 0;
  read_to_end_ = false;
  line_ = 0;
  rows_ = 0;
  unreadable_ = 0;
  headers_.clear();
  return read_header();
}

std::expected<void, Error> BaselineFile::read_header() {
  for (;;) {
    auto line = next_line();
    if (!line) return std::unexpected(std::move(line.error()));
    if (!*line) return std::unexpected(unreadable_because("it holds no header line"));
    std::string_view text = **line;
    if (line_ == 1 && text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    if (is_blank(text)) continue;
    if (csv_ && text.starts_with("=\"")) {
      return std::unexpected(unreadable_because(
          "its first line is a row rather than the header line; export the baseline with its header"));
    }
    headers_ = csv_ ? parse_header(text) : parse_text_header(text);
    return {};
  }
}

std::expected<std::optional<Row>, Error> BaselineFile::next() {
  for (;;) {
    auto line = next_line();
    if (!line) return std::unexpected(std::move(line.error()));
    if (!*line) return std::optional<Row>();
    const std::string_view text = **line;
    if (csv_) {
      if (!parse_row_into(text, cells_)) {
        if (!is_blank(text)) ++unreadable_;
        continue;
      }
    } else {
      // A row of empty cells is written as tabs alone, which are white space.
      if (text.find('\t') == std::string_view::npos && is_blank(text)) continue;
      parse_text_row_into(text, cells_);
    }
    if (rows_ == max_scan_rows) {
      return std::unexpected(unreadable_because("it holds more than the " + std::to_string(max_scan_rows) +
                                                " rows that can be read in one go"));
    }
    ++rows_;
    return std::optional<Row>(Row(cells_));
  }
}

std::expected<std::optional<std::string_view>, Error> BaselineFile::next_line() {
  for (;;) {
    const std::size_t line_feed = buffer_.find('\n', begin_);
    if (line_feed != std::string::npos || (read_to_end_ && begin_ < buffer_.size())) {
      const std::size_t end = line_feed != std::string::npos ? line_feed : buffer_.size();
      std::string_view line(buffer_.data() + begin_, end - begin_);
      begin_ = end == buffer_.size() ? end : end + 1;
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++line_;
      // Lines past what a whole piece was found to be are looked at one by
      // one, which finds the line a fault is in.
      if (begin_ > checked_ && !is_utf8(line)) {
        return std::unexpected(unreadable_because("line " + std::to_string(line_) + " is not UTF-8"));
      }
      return std::optional<std::string_view>(line);
    }
    if (read_to_end_) return std::optional<std::string_view>();
    // What is left of the buffer starts a line still to come.
    buffer_.erase(0, begin_);
    checked_ = checked_ > begin_ ? checked_ - begin_ : 0;
    begin_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + piece);
    const auto got = file_.read_at(read_to_, std::span<char>(buffer_.data() + held, piece));
    if (!got) return std::unexpected(unreadable_because("reading it failed"));
    buffer_.resize(held + *got);
    read_to_ += *got;
    read_to_end_ = *got < piece;
    // The whole lines read, at once: checked line by line, short lines cost
    // more in calls than in bytes.
    if (const std::size_t last = buffer_.rfind('\n'); last != std::string::npos && last >= checked_) {
      if (is_utf8(std::string_view(buffer_).substr(checked_, last + 1 - checked_))) checked_ = last + 1;
    }
  }
}

}  // namespace vantrel
