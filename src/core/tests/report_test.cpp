// Tests of reading reports: rows, the header and the data lines of texts
// given in pieces, each checked against the whole-text parser it replaced,
// and the lookups and matching of cells.
#include "report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "export_text.hpp"
#include "whole_report.hpp"

namespace vantrel {
namespace {

using testing::E;

using Cells = std::vector<std::string>;

// What a reader handed on, as owned text.
struct Collected {
  Cells headers;
  std::vector<Cells> rows;
  void header(const std::vector<std::string>& names) { headers = names; }
  void row(Row row) { rows.emplace_back(row.begin(), row.end()); }
};

struct Read {
  Collected got;
  std::uint64_t unreadable = 0;
  std::uint64_t counted = 0;  // data lines as the completion rule counts them, before the last line is read
};

// `text` given to a reader `piece` bytes at a time, as a file read while it
// grows: what its line feeds end is taken, the rest given again with the
// next piece, and what follows the last line feed read as the last line.
Read read_in_pieces(std::string_view text, std::size_t piece) {
  ExportReader reader;
  Read read;
  std::string held;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    held += text.substr(at, piece);
    held.erase(0, reader.read_lines(held, read.got));
  }
  read.counted = reader.data_lines() + (reader.is_data_line(held) ? 1 : 0);
  if (!held.empty()) reader.read_last_line(held, read.got);
  read.unreadable = reader.unreadable();
  return read;
}

// The rows of the whole-text parser, as owned text.
std::vector<Cells> texts(const testing::Report& report) {
  std::vector<Cells> rows;
  for (Row row : report.rows) rows.emplace_back(row.begin(), row.end());
  return rows;
}

// Check that data lines split into cells exactly as the row syntax says,
// and as the whole-text parser split them.
TEST(ParseRow, Lines) {
  struct {
    std::string line;
    std::vector<std::string_view> cells;
  } cases[] = {
      {E("0 ns") + "," + E("Write") + "," + E("0x12"), {"0 ns", "Write", "0x12"}},
      {E("a") + ",\"b\"", {}},                             // second cell without its equals sign
      {" " + E("a"), {}},                                  // blank before the first cell
      {"=\"5\"\" inch\"," + E("z"), {"5\"\" inch", "z"}},  // doubled quotes not followed by a comma
      {"=\"a\" ,=\"b\"", {"a\" ,=\"b"}},                   // a quote before a blank does not close
      {"=\"a\"x", {"a\"x"}},
      {"=\"open", {"open"}},                               // no closing quote: to the line end
      {E("a") + ",=\"", {"a", ""}},
      {E("a") + ",", {"a"}},                               // the comma used the line up
      {E("a") + ",x", {}},                                 // one character left
      {E("a") + ",x=\"b\"", {}},
      {"x", {}},
      {"=", {}},
      {"", {}},
      {E(""), {""}},
      {E("x") + "," + E("y") + "\r", {"x", "y\"\r"}},     // a carriage return is text here
      {E("Grüße") + "," + E("日本語") + "," + E("€\"") , {"Grüße", "日本語", "€\""}},
      {E("#") + "," + E("\"#") + "," + E("##") + ",=\"#\"#\"", {"#", "\"#", "##", "#\"#"}},
      {"=\"a\"\r" + E("b"), {"a\"\r=\"b"}},                 // a carriage return inside is text
      {E("a") + ",\r", {}},
      {"=\"a\"\"", {"a\""}},
      {"=\",x\"," + E("b"), {",x", "b"}},               // an opening quote before a comma does not close
      {"=\",=\"x\"," + E("b"), {",=\"x", "b"}},         // nor before a comma and what opens a cell
      {"=\",\"", {","}},
      {E("") + "," + E("") + ",", {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_row(c.line), c.cells) << c.line;
    EXPECT_EQ(testing::parse_row(c.line), c.cells) << c.line;
    // The same line in an export, read in one pass with the lines after it
    // (unless a carriage return ends it, which would end the line with it),
    // and as the last line. The pass stops a window of delimiters short of
    // the text's end, so a long line follows.
    const std::string following = "\n" + E("following row") + "\r\n" + E(std::string(2 * Delimiters::window, 'f')) +
                                  "\r\n" + E("and one more");
    for (const std::string& after : {following, std::string()}) {
      if (!after.empty() && c.line.ends_with('\r')) continue;
      const Read read = read_in_pieces("H\n" + c.line + after, 1 << 20);
      const std::vector<Cells> first(read.got.rows.begin(), read.got.rows.begin() + (c.cells.empty() ? 0 : 1));
      EXPECT_EQ(first, c.cells.empty() ? std::vector<Cells>{} : std::vector<Cells>{Cells(c.cells.begin(), c.cells.end())})
          << c.line;
      EXPECT_EQ(read.unreadable, c.cells.empty() && !c.line.empty() ? 1u : 0u) << c.line;
    }
  }
}

// Check that whole exports find the header, skip blank lines and count the
// lines that do not parse, however the text is split into pieces; that the
// data lines counted before the last line is read are those read; and that
// the whole-text parser read the same.
TEST(ExportReader, Texts) {
  struct {
    std::string text;
    Cells headers;
    std::vector<Cells> rows;
    std::uint64_t unreadable;
  } cases[] = {
      {"Timestamp,Type,Data,\n\n" + E("0 ns") + "," + E("Write") + "," + E("0x12") + "\n",
       {"Timestamp", "Type", "Data"}, {{"0 ns", "Write", "0x12"}}, 0},
      {"A,B\r\n" + E("x") + "," + E("y") + "\r\n", {"A", "B"}, {{"x", "y"}}, 0},
      {"\n \t\n  A , B\u3000\n" + E("1"), {"A", "B"}, {{"1"}}, 0},  // last line without a line feed
      {"A,,B\n", {"A", "", "B"}, {}, 0},
      {"A,,\n", {"A", ""}, {}, 0},                                   // only the last empty name goes
      {"A, ,\r\n", {"A", ""}, {}, 0},
      {",\n", {""}, {}, 0},
      {E("T") + "," + E("U") + "\n", {"=\"T\"", "=\"U\""}, {}, 0},  // header names are not unquoted
      {"H\n" + E("a") + ",\"b\"\nx\n" + E("ok") + "\n \n\u3000\n\r\n" + E("b") + ",x", {"H"}, {{"ok"}}, 3},
      {"H\n" + E("a") + "\r", {"H"}, {{"a\"\r"}}, 0},                // a lone carriage return stays
      {"H\n" + E("a") + "\n\n" + E("b") + "," + E("c") + "," + E("d"), {"H"}, {{"a"}, {"b", "c", "d"}}, 0},
      {"A\n" + E("x") + "\n" + E("") + "\n", {"A"}, {{"x"}, {""}}, 0},
      {"H\n" + E("x") + "\n \r", {"H"}, {{"x"}}, 0},                // a blank last line
      {"H\n\v" + E("a") + "\n" + E("#\"#") + "\n\v\n" + E("b") + "\n" + E("c") + "\n" + E("d") + "\n", {"H"},
       {{"#\"#"}, {"b"}, {"c"}, {"d"}}, 1},
      {"", {}, {}, 0},
      {" \n\t\r\n\u00a0", {}, {}, 0},
      {"H", {"H"}, {}, 0},                                           // only a header, without a line feed
      // A byte-order mark at the very start is not text; anywhere else it is.
      {"\uFEFFTimestamp,Type,\r\n" + E("0 ns") + "," + E("Write") + "\r\n", {"Timestamp", "Type"},
       {{"0 ns", "Write"}}, 0},
      {"\uFEFF\r\nA\n" + E("x"), {"A"}, {{"x"}}, 0},
      {"\n\uFEFFA\n", {"\uFEFFA"}, {}, 0},
      {"\uFEFF\uFEFFA\n", {"\uFEFFA"}, {}, 0},
      {"\uFEFF", {}, {}, 0},
  };
  for (const auto& c : cases) {
    const testing::Report whole = testing::parse_export(c.text);
    EXPECT_EQ(whole.headers, c.headers) << c.text;
    EXPECT_EQ(texts(whole), c.rows) << c.text;
    EXPECT_EQ(whole.unreadable, c.unreadable) << c.text;
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, c.text.size() + 1}) {
      const Read read = read_in_pieces(c.text, piece);
      EXPECT_EQ(read.got.headers, c.headers) << c.text << " in pieces of " << piece;
      EXPECT_EQ(read.got.rows, c.rows) << c.text << " in pieces of " << piece;
      EXPECT_EQ(read.unreadable, c.unreadable) << c.text << " in pieces of " << piece;
      EXPECT_EQ(read.counted, c.rows.size() + c.unreadable) << c.text << " in pieces of " << piece;
    }
  }
}

// Check that header lookup folds ASCII letters only and needs equal lengths.
TEST(FindColumn, Lookup) {
  const std::vector<std::string> headers = parse_header("Timestamp,Type,Ärger,Type");
  struct {
    std::string name;
    std::optional<std::size_t> index;
  } cases[] = {
      {"type", 1}, {"TYPE", 1}, {"Typ", std::nullopt}, {"Type ", std::nullopt},
      {"ärger", std::nullopt}, {"Ärger", 2}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_column(headers, c.name), c.index) << c.name;
  }
}

// Check that the timestamp column is the first header whose lower-case form
// begins with "timestamp".
TEST(TimestampColumn, Headers) {
  struct {
    std::vector<std::string> headers;
    std::optional<std::size_t> index;
  } cases[] = {
      {{"Timestamp", "Type"}, 0},
      {{"Type", "TIMESTAMP (ns)"}, 1},
      {{"Timestamps"}, 0},
      {{"TimeStamp (µs)"}, 0},
      {{"Time stamp", "Type"}, std::nullopt},
      {{"Type", "Timestamp A", "Timestamp B"}, 1},
      {{" Timestamp"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timestamp_column(c.headers), c.index) << ::testing::PrintToString(c.headers);
  }
}

// Check which rows count as annotation rows.
TEST(IsMarker, BlankTimestampCell) {
  const std::vector<std::string> headers = parse_header("Type,Timestamp");
  struct {
    std::string line;
    bool marker;
  } cases[] = {
      {E("** Capture Stopped") + "," + E(""), true},
      {E("Read") + "," + E("10 ns"), false},
      {E("** Trigger") + "," + E(" \u3000"), true},
      {E("short"), false},  // too short to reach the timestamp
      {E("") + "," + E("20 ns"), false},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> cells = parse_row(c.line);
    EXPECT_EQ(is_marker(cells, timestamp_column(headers)), c.marker) << c.line;
    EXPECT_FALSE(is_marker(cells, timestamp_column(parse_header("Time stamp,Type")))) << c.line;
  }
}

// Check that matching compares full Unicode lower-case forms, in one column
// or in any, and that a row too short for the column does not match.
TEST(RowMatches, Needles) {
  const std::vector<std::string> lines = {
      E("0 ns") + "," + E("Write") + "," + E("0x12"), E("1 ns") + "," + E("Read") + "," + E("Bär"),
      E("2 ns") + "," + E("READ") + "," + E("BÄR write"), E("3 ns"), E("4 ns") + "," + E("ΟΔΟΣ") + "," + E("wr")};
  std::vector<std::vector<std::string_view>> rows;
  for (const std::string& line : lines) rows.push_back(parse_row(line));
  struct {
    std::string needle;
    std::optional<std::size_t> column;
    std::vector<std::string_view> timestamps;  // of the rows that match
  } cases[] = {
      {"WR", std::nullopt, {"0 ns", "2 ns", "4 ns"}},
      {"WR", 1, {"0 ns"}},
      {"Ä", 2, {"1 ns", "2 ns"}},
      {"ä", std::nullopt, {"1 ns", "2 ns"}},
      {"bÄr WRITE", 2, {"2 ns"}},
      {"ς", 1, {"4 ns"}},  // the final sigma takes its context from the whole cell
      {"read", 1, {"1 ns", "2 ns"}},
      {"", std::nullopt, {"0 ns", "1 ns", "2 ns", "3 ns", "4 ns"}},
      {"", 2, {"0 ns", "1 ns", "2 ns", "4 ns"}},
      {"ns", 3, {}},
      {"0x13", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    LowerCaseMatcher matcher(c.needle);
    std::vector<std::string_view> timestamps;
    for (const auto& row : rows) {
      if (row_matches(row, c.column, matcher)) timestamps.push_back(row[0]);
    }
    EXPECT_EQ(timestamps, c.timestamps) << c.needle;
  }
}

}  // namespace
}  // namespace vantrel
