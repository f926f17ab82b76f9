// The whole-text report parser, as it was: parsing an export by scanning
// bytes (every delimiter is ASCII, so multi-byte text inside cells passes
// through whole), and the row filters.
#include "whole_report.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lowercase.hpp"
#include "whitespace.hpp"

namespace vantrel::testing {
namespace {

// An export's text without the UTF-8 byte-order mark that may open it.
std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  if (text.starts_with(mark)) text.remove_prefix(mark.size());
  return text;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether ASCII `text` contains the lower-case `needle` when its letters are
// folded, without making a folded copy.
bool contains_folded(std::string_view text, std::string_view needle) {
  if (text.size() < needle.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size() && ascii_lower(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// Tests cells for a lower-cased needle. An ASCII cell is searched in place
// (its lower-case form is ASCII too, so a needle with other characters cannot
// be in it); any other cell is lowered into a reused buffer first.
class LowerCaseMatcher {
 public:
  explicit LowerCaseMatcher(std::string_view needle) {
    append_lower(needle, needle_);
    needle_is_ascii_ = is_ascii(needle_);
  }

  bool matches(std::string_view cell) {
    if (is_ascii(cell)) return needle_is_ascii_ && contains_folded(cell, needle_);
    buffer_.clear();
    append_lower(cell, buffer_);
    return buffer_.find(needle_) != std::string::npos;
  }

 private:
  std::string needle_;
  bool needle_is_ascii_ = true;
  std::string buffer_;
};

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Appends the cells of `line` to `cells`; false when the line does not
// parse, with `cells` as it was.
bool parse_row_into(std::string_view line, std::vector<std::string_view>& cells) {
  const std::size_t start = cells.size();
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    if (end - p < 2 || p[0] != '=' || p[1] != '"') {
      cells.resize(start);
      return false;
    }
    p += 2;
    // The cell ends at the first quote followed by a comma or the line end.
    // Cells are short, so a plain loop beats a call to memchr.
    const char* close = p;
    while (close != end && !(*close == '"' && (close + 1 == end || close[1] == ','))) ++close;
    cells.emplace_back(p, static_cast<std::size_t>(close - p));
    if (close == end) return true;
    p = close + 1;
    if (p == end) return true;
    ++p;  // the comma
    if (p == end) return true;
  }
}

std::vector<std::string> parse_header(std::string_view line) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = line.find(',');
    names.emplace_back(trim_white_space(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (names.size() > 1 && names.back().empty()) names.pop_back();
  return names;
}

// Splits `text` into lines at each line feed, dropping a carriage return
// right before it. `next` gives the next line, or false at the end.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : rest_(text) {}

  bool next(std::string_view& line) {
    if (done_) return false;
    const void* lf = rest_.empty() ? nullptr : std::memchr(rest_.data(), '\n', rest_.size());
    if (lf == nullptr) {
      line = rest_;
      done_ = true;
      return true;
    }
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - rest_.data());
    line = rest_.substr(0, n);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest_.remove_prefix(n + 1);
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Whether `row` is an annotation row, given the report's timestamp column.
bool marker_at(Row row, std::optional<std::size_t> timestamp) {
  return timestamp && *timestamp < row.size() && is_blank(row[*timestamp]);
}

// The report with the rows `keep` accepts, viewing the same text.
template <typename Keep>
Report rows_where(const Report& from, Keep keep) {
  Report out{from.headers, {}, from.unreadable, from.storage};
  for (Row row : from.rows) {
    if (keep(row)) out.rows.push_back(row);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> parse_row(std::string_view line) {
  std::vector<std::string_view> cells;
  parse_row_into(line, cells);
  return cells;
}

std::uint64_t count_data_lines(std::string_view text) {
  LineScanner lines(without_byte_order_mark(text));
  std::string_view line;
  bool have_header = false;
  while (!have_header && lines.next(line)) have_header = !is_blank(line);
  std::uint64_t count = 0;
  while (have_header && lines.next(line)) {
    if ((!line.empty() && line.front() == '=') || !is_blank(line)) ++count;
  }
  return count;
}

Report parse_export(std::string text) {
  auto storage = std::make_shared<ReportText>();
  storage->text = std::move(text);
  const std::string_view all = without_byte_order_mark(storage->text);
  std::vector<std::string_view>& cells = storage->cells;

  Report report;
  LineScanner lines(all);
  std::string_view line;
  bool have_header = false;
  while (lines.next(line)) {
    if (!is_blank(line)) {
      report.headers = parse_header(line);
      have_header = true;
      break;
    }
  }
  if (have_header) {
    // Where each row's cells begin; spans are made once the cells stop moving.
    std::vector<std::size_t> starts;
    starts.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')));
    // A cell takes at least three bytes, which bounds a header of many names.
    cells.reserve(std::min(starts.capacity() * std::max<std::size_t>(report.headers.size(), 1), all.size() / 3));
    while (lines.next(line)) {
      // A line that opens a cell cannot be blank; only the rest needs trimming.
      if ((line.empty() || line.front() != '=') && is_blank(line)) continue;
      const std::size_t start = cells.size();
      if (parse_row_into(line, cells)) {
        starts.push_back(start);
      } else {
        ++report.unreadable;
      }
    }
    report.rows.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : cells.size();
      report.rows.emplace_back(cells.data() + starts[i], end - starts[i]);
    }
  }
  report.storage = std::move(storage);
  return report;
}

std::optional<std::size_t> Report::column(std::string_view name) const {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string& h = headers[i];
    if (h.size() == name.size() &&
        std::equal(h.begin(), h.end(), name.begin(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> Report::timestamp_column() const {
  std::string lower;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    lower.clear();
    append_lower(headers[i], lower);
    if (lower.starts_with("timestamp")) return i;
  }
  return std::nullopt;
}

bool Report::is_marker(Row row) const { return marker_at(row, timestamp_column()); }

std::uint64_t Report::marker_count() const {
  const auto timestamp = timestamp_column();
  return static_cast<std::uint64_t>(
      std::count_if(rows.begin(), rows.end(), [&](Row row) { return marker_at(row, timestamp); }));
}

Report Report::without_markers() const {
  const auto timestamp = timestamp_column();
  return rows_where(*this, [&](Row row) { return !marker_at(row, timestamp); });
}

Report Report::filter_contains(std::string_view needle, std::optional<std::size_t> column) const {
  LowerCaseMatcher matcher(needle);
  return rows_where(*this, [&](Row row) {
    if (column) return *column < row.size() && matcher.matches(row[*column]);
    return std::any_of(row.begin(), row.end(), [&](std::string_view cell) { return matcher.matches(cell); });
  });
}

}  // namespace vantrel::testing
