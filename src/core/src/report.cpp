// Report: the header and the rows of an export by scanning bytes (every
// delimiter is ASCII, so multi-byte text inside cells passes through whole),
// and the lookups and cell matching.
#include "report.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "lowercase.hpp"
#include "whitespace.hpp"

namespace vantrel {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `text` contains the lower-case ASCII `needle`, not empty, when its
// letters are folded, without making a folded copy; absent when `text` is
// not ASCII (its lower-case form may then be longer or shorter).
std::optional<bool> contains_folded(std::string_view text, std::string_view needle) {
  unsigned seen = 0;
  bool found = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    seen |= static_cast<unsigned char>(text[i]);
    if (found || i + needle.size() > text.size() || ascii_lower(text[i]) != needle[0]) continue;
    std::size_t j = 1;
    while (j < needle.size() && ascii_lower(text[i + j]) == needle[j]) ++j;
    found = j == needle.size();
  }
  if (seen >= 0x80) return std::nullopt;
  return found;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Whether a cell opens at `p`. A comparison of so few bytes with a constant
// is one load and one compare.
bool opens_cell(const char* p) { return std::memcmp(p, "=\"", 2) == 0; }

// Whether a cell closes at `p` and the next one opens right after its comma.
bool closes_and_opens(const char* p) { return std::memcmp(p, "\",=\"", 4) == 0; }

constexpr std::uint64_t ones = 0x0101010101010101u;

// The bytes of `word` that are zero: the high bit of the lowest is set, and a
// borrow may set those of higher ones, never of a lower one.
constexpr std::uint64_t zero_bytes(std::uint64_t word) { return (word - ones) & ~word & (ones * 0x80); }

// The eight bytes at `p` with the first in memory the lowest.
std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

// The first double quote in [p, end), or end. Cells are too short for
// memchr to pay for its call: eight bytes are looked at a time.
const char* find_quote(const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    if (const std::uint64_t hits = zero_bytes(load_word(p) ^ (ones * '"')); hits != 0) {
      return p + (std::countr_zero(hits) >> 3);
    }
  }
  while (p != end && *p != '"') ++p;
  return p;
}

}  // namespace

bool parse_row_into(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    if (end - p < 2 || p[0] != '=' || p[1] != '"') {
      cells.clear();
      return false;
    }
    p += 2;
    // The cell ends at the first quote followed by a comma or the line end;
    // a quote followed by anything else is text.
    const char* close = find_quote(p, end);
    while (close != end && close + 1 != end && close[1] != ',') close = find_quote(close + 1, end);
    if (close == end) {
      cells.emplace_back(p, static_cast<std::size_t>(end - p));
      return true;
    }
    cells.emplace_back(p, static_cast<std::size_t>(close - p));
    p = close + 1;
    if (p == end) return true;
    ++p;  // the comma
    if (p == end) return true;
  }
}

std::vector<std::string_view> parse_row(std::string_view line) {
  std::vector<std::string_view> cells;
  parse_row_into(line, cells);
  return cells;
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

std::vector<std::string> parse_text_header(std::string_view line) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t tab = line.find('\t');
    names.emplace_back(trim_white_space(line.substr(0, tab)));
    if (tab == std::string_view::npos) return names;
    line.remove_prefix(tab + 1);
  }
}

void parse_text_row_into(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (;;) {
    const std::size_t tab = line.find('\t');
    cells.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return;
    line.remove_prefix(tab + 1);
  }
}

std::optional<std::size_t> find_column(std::span<const std::string> headers, std::string_view name) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string& h = headers[i];
    if (h.size() == name.size() &&
        std::equal(h.begin(), h.end(), name.begin(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> timestamp_column(std::span<const std::string> headers) {
  std::string lower;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    lower.clear();
    append_lower(headers[i], lower);
    if (lower.starts_with("timestamp")) return i;
  }
  return std::nullopt;
}

bool is_marker(Row row, std::optional<std::size_t> timestamp) {
  return timestamp && *timestamp < row.size() && is_blank(row[*timestamp]);
}

LowerCaseMatcher::LowerCaseMatcher(std::string_view needle) {
  append_lower(needle, needle_);
  needle_is_ascii_ = is_ascii(needle_);
}

bool LowerCaseMatcher::matches(std::string_view cell) {
  if (needle_.empty()) return true;
  // The lower-case form of ASCII is ASCII, so a needle with other
  // characters cannot be in an ASCII cell.
  if (needle_is_ascii_) {
    if (const auto found = contains_folded(cell, needle_)) return *found;
  } else if (is_ascii(cell)) {
    return false;
  }
  buffer_.clear();
  append_lower(cell, buffer_);
  return buffer_.find(needle_) != std::string::npos;
}

bool row_matches(Row row, std::optional<std::size_t> column, LowerCaseMatcher& matcher) {
  if (column) return *column < row.size() && matcher.matches(row[*column]);
  return std::any_of(row.begin(), row.end(), [&](std::string_view cell) { return matcher.matches(cell); });
}

const char* ExportReader::scan_rows(Delimiters& delimiters, const char* p, const char* stop) {
  // A copy the compiler keeps in registers, and so are the places cells go:
  // kept in the members, they would be loaded again after every cell is
  // stored. Most of a row's time is its cells, so the common path of one (a
  // close followed by the next cell's opening) is kept to a few instructions,
  // the rare cases out of its way.
  Delimiters at = delimiters;
  std::string_view* cells = batch_cells_.data();
  std::string_view* out = cells;
  std::string_view* room_end = cells + batch_cells_.size();
  std::size_t row_count = 0;
  const auto grow = [&] {
    const std::size_t used = static_cast<std::size_t>(out - cells);
    batch_cells_.resize(batch_cells_.size() * 2);
    cells = batch_cells_.data();
    out = cells + used;
    room_end = cells + batch_cells_.size();
  };
  // The line at `p` goes on to the line feed at or after `d`.
  const auto not_a_row = [&](const char* d) {
    while (*d != '\n') d = at.next();
    if (is_data_line(line_before(p, d))) ++unreadable_;
    out = cells + (row_count == 0 ? 0 : row_ends_[row_count - 1]);
    return d + 1;
  };
  const auto row_ends = [&](const char* line_feed) {
    row_ends_[row_count++] = static_cast<std::size_t>(out - cells);
    return line_feed + 1;
  };
  while (p != stop && row_count < batch) {
    if (!opens_cell(p)) [[unlikely]] {
      p = not_a_row(at.next());
      continue;
    }
    const char* text = p + 2;
    for (;;) {
      // The first quote followed by a comma from the text on closes the
      // cell; an opening quote followed by a comma is no such quote.
      const char* d = at.next();
      if (d < text) [[unlikely]] continue;
      if (out == room_end) [[unlikely]] grow();
      if (closes_and_opens(d)) [[likely]] {
        *out++ = std::string_view(text, static_cast<std::size_t>(d - text));
        text = d + 4;
        continue;
      }
      if (*d == '\n') {
        // The line ends first: a quote right before its end (and before the
        // carriage return there) closes the cell, else the text runs to it.
        const char* line_end = d[-1] == '\r' ? d - 1 : d;
        const char* text_end = line_end > text && line_end[-1] == '"' ? line_end - 1 : line_end;
        *out++ = std::string_view(text, static_cast<std::size_t>(text_end - text));
        p = row_ends(d);
        break;
      }
      // A close without a cell after its comma: a comma that uses the line
      // up ends the row; anything else after it does not parse.
      *out++ = std::string_view(text, static_cast<std::size_t>(d - text));
      const char* const rest = d + 2;
      if (rest[0] == '\n' || (rest[0] == '\r' && rest[1] == '\n')) {
        p = row_ends(at.next());
      } else {
        p = not_a_row(at.next());
      }
      break;
    }
  }
  rows_ += row_count;
  batch_rows_ = row_count;
  delimiters = at;
  return p;
}

bool ExportReader::is_data_line(std::string_view line) const { return has_header_ && !is_blank(line); }

bool ExportReader::take_header(std::string_view line) {
  if (first_line_ && line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
  first_line_ = false;
  if (is_blank(line)) return false;
  headers_ = parse_header(line);
  has_header_ = true;
  return true;
}

}  // namespace vantrel
