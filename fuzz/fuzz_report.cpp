// Report exports as the application writes them, and anything else a file
// may hold, read as a file that grows: the stream reader finds the header,
// rows and unreadable lines that the whole-text parser it replaced finds
// (every data line a row or unreadable, counted alike before the last line
// is read), rows are what parse_row gives, and a filter keeps a subset
// chosen by the lower-case rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_file.hpp"
#include "fuzz_input.hpp"
#include "lowercase.hpp"
#include "report.hpp"
#include "require.hpp"
#include "scripted_file.hpp"
#include "utf8.hpp"
#include "whitespace.hpp"
#include "whole_report.hpp"

namespace vantrel {
namespace {

// The data lines of `text`, split by hand: after the first non-blank line
// (a byte-order mark at the very start is no part of it), every non-blank
// line with a carriage return before its line feed dropped.
std::vector<std::string_view> data_lines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  bool header_seen = false;
  for (;;) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!trim_white_space(line).empty()) {
      if (header_seen) lines.push_back(line);
      header_seen = true;
    }
    if (lf == std::string_view::npos) return lines;
    text.remove_prefix(lf + 1);
  }
}

void check_lower(std::string_view text) {
  const std::string lower = to_lower(text);
  // One character lowers to at most three (U+0130 takes two bytes and gives
  // three); ill-formed bytes are copied, so validity is kept either way.
  require(lower.size() <= text.size() * 3 / 2 + 1, "lower-casing grows text by at most half");
  require(check_utf8(lower).has_value() == check_utf8(text).has_value(), "lower-casing keeps UTF-8 validity");
}

// What the stream reader hands on, as owned text, with the rows a filter keeps.
struct Collected {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> kept;
  std::optional<std::size_t> column;
  LowerCaseMatcher matcher;

  void header(const std::vector<std::string>& names) { headers = names; }
  void row(Row row) {
    rows.emplace_back(row.begin(), row.end());
    kept.push_back(row_matches(row, column, matcher));
  }
};

// `text` read by a GrowingExport as a file that grows `step` bytes between
// reads, until the completion rule takes it for finished.
std::optional<Collected> read_growing(const std::string& text, std::size_t step, std::string_view needle,
                                      std::optional<std::size_t> column) {
  const auto bytes = std::make_shared<const std::string>(text);
  const auto make = [&] { return Collected{{}, {}, {}, column, LowerCaseMatcher(needle)}; };
  GrowingExport growing(make);
  for (std::size_t size = step; size < text.size(); size += step) {
    require(growing.read_to(testing::scripted_look(bytes, size)) == ReadUpTo::GoesOn,
            "a read short of the end finds the file goes on");
  }
  require(growing.read_to(testing::scripted_look(bytes, text.size())) == ReadUpTo::Ends, "the read to the end");
  auto read = std::move(growing).finish();
  require(read.has_value() == is_utf8(text), "a read fails exactly when the text is not UTF-8");
  if (!read) {
    require(read.error().message() == "the response is not valid UTF-8: " + check_utf8(text)->message(),
            "the decoding error is where the whole text stops decoding");
    return std::nullopt;
  }
  require(read->unreadable == testing::parse_export(text).unreadable, "the same lines are unreadable");
  return std::move(read->visitor);
}

void check(std::string_view needle, std::optional<std::size_t> column, std::string text) {
  const std::vector<std::string_view> expected = data_lines(text);
  const testing::Report whole = testing::parse_export(text);
  std::size_t next = 0;
  for (std::string_view line : expected) {
    const std::vector<std::string_view> cells = parse_row(line);
    require(cells == testing::parse_row(line), "parse_row splits as the whole-text parser did");
    if (cells.empty()) continue;
    require(next < whole.rows.size(), "every parsing line is a row");
    const Row row = whole.rows[next++];
    require(std::equal(row.begin(), row.end(), cells.begin(), cells.end()), "a row has the cells parse_row gives");
  }
  require(next == whole.rows.size(), "no row without its line");
  require(whole.rows.size() + whole.unreadable == expected.size(), "every data line is a row or unreadable");
  require(testing::count_data_lines(text) == expected.size(), "the data lines counted are those parsed");

  // The completion rule's count, before the last line is read.
  ExportReader reader;
  struct Ignore {
    void header(const std::vector<std::string>&) {}
    void row(Row) {}
  } ignore;
  const std::size_t used = reader.read_lines(text, ignore);
  require(reader.data_lines() + (reader.is_data_line(std::string_view(text).substr(used)) ? 1 : 0) == expected.size(),
          "the data lines counted before the last line are those parsed");

  check_lower(needle);
  const std::string lower_needle = to_lower(needle);
  for (std::size_t step : {std::size_t{1}, text.size() / 3 + 1}) {
    const auto read = read_growing(text, step, needle, column);
    if (!read) continue;
    require(read->headers == whole.headers, "the header is the whole-text parser's");
    require(read->rows.size() == whole.rows.size(), "as many rows as the whole-text parser's");
    for (std::size_t r = 0; r < whole.rows.size(); ++r) {
      const Row row = whole.rows[r];
      require(std::equal(row.begin(), row.end(), read->rows[r].begin(), read->rows[r].end()),
              "each row is the whole-text parser's");
      bool matches = false;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (column && *column != i) continue;
        check_lower(row[i]);
        matches = matches || to_lower(row[i]).find(lower_needle) != std::string::npos;
      }
      require(read->kept[r] == matches, "a filter keeps exactly the matching rows");
    }
  }
}

}  // namespace
}  // namespace vantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::FuzzInput input(data, size);
  const std::string needle = input.ConsumeRandomLengthString(64);
  const std::uint8_t column = input.ConsumeIntegral<std::uint8_t>();
  const std::optional<std::size_t> in_column = column < 8 ? std::optional<std::size_t>(column) : std::nullopt;
  vantrel::check(needle, in_column, input.ConsumeRemainingBytesAsString());
  return 0;
}
