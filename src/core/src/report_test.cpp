// Tests of report parsing and the row filters.
#include "report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// One cell as the application writes it.
std::string E(const std::string& text) { return "=\"" + text + "\""; }

// Check that data lines split into cells exactly as the row syntax says.
TEST(ParseRow, Lines) {
  struct {
    std::string line;
    Row cells;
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_row(c.line), c.cells) << c.line;
  }
}

// Check that whole exports find the header, skip blank lines and count the
// lines that do not parse.
TEST(ParseExport, Texts) {
  struct {
    std::string text;
    Report report;
  } cases[] = {
      {"Timestamp,Type,Data,\n\n" + E("0 ns") + "," + E("Write") + "," + E("0x12") + "\n",
       {{"Timestamp", "Type", "Data"}, {{"0 ns", "Write", "0x12"}}, 0}},
      {"A,B\r\n" + E("x") + "," + E("y") + "\r\n", {{"A", "B"}, {{"x", "y"}}, 0}},
      {"\n \t\n  A , B\u3000\n" + E("1"), {{"A", "B"}, {{"1"}}, 0}},  // last line without a line feed
      {"A,,B\n", {{"A", "", "B"}, {}, 0}},
      {"A,,\n", {{"A", ""}, {}, 0}},                                   // only the last empty name goes
      {"A, ,\r\n", {{"A", ""}, {}, 0}},
      {",\n", {{""}, {}, 0}},
      {E("T") + "," + E("U") + "\n", {{"=\"T\"", "=\"U\""}, {}, 0}},  // header names are not unquoted
      {"H\n" + E("a") + ",\"b\"\nx\n" + E("ok") + "\n \n\u3000\n\r\n" + E("b") + ",x", {{"H"}, {{"ok"}}, 3}},
      {"H\n" + E("a") + "\r", {{"H"}, {{"a\"\r"}}, 0}},                // a lone carriage return stays
      {"H\n" + E("a") + "\n\n" + E("b") + "," + E("c") + "," + E("d"), {{"H"}, {{"a"}, {"b", "c", "d"}}, 0}},
      {"", {}},
      {" \n\t\r\n\u00a0", {}},
  };
  for (const auto& c : cases) {
    const Report got = parse_export(c.text);
    EXPECT_EQ(got.headers, c.report.headers) << c.text;
    EXPECT_EQ(got.rows, c.report.rows) << c.text;
    EXPECT_EQ(got.unreadable, c.report.unreadable) << c.text;
  }
}

// Check that header lookup folds ASCII letters only and needs equal lengths.
TEST(ReportColumn, Lookup) {
  const Report report{{"Timestamp", "Type", "Ärger", "Type"}, {}, 0};
  struct {
    std::string name;
    std::optional<std::size_t> index;
  } cases[] = {
      {"type", 1}, {"TYPE", 1}, {"Typ", std::nullopt}, {"Type ", std::nullopt},
      {"ärger", std::nullopt}, {"Ärger", 2}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report.column(c.name), c.index) << c.name;
  }
}

// Check that the timestamp column is the first header whose lower-case form
// begins with "timestamp".
TEST(ReportTimestampColumn, Headers) {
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
    EXPECT_EQ((Report{c.headers, {}, 0}.timestamp_column()), c.index) << ::testing::PrintToString(c.headers);
  }
}

// Check which rows count as annotation rows.
TEST(ReportMarkers, BlankTimestampCell) {
  const Report report{{"Type", "Timestamp"},
                      {{"** Capture Stopped", ""},
                       {"Read", "10 ns"},
                       {"** Trigger", " \u3000"},
                       {"short"},
                       {"", "20 ns"}},
                      2};
  EXPECT_TRUE(report.is_marker(report.rows[0]));
  EXPECT_FALSE(report.is_marker(report.rows[1]));
  EXPECT_TRUE(report.is_marker(report.rows[2]));
  EXPECT_FALSE(report.is_marker(report.rows[3]));  // too short to reach the timestamp
  EXPECT_FALSE(report.is_marker(report.rows[4]));
  EXPECT_EQ(report.marker_count(), 2u);

  const Report kept = report.without_markers();
  EXPECT_EQ(kept, (Report{{"Type", "Timestamp"}, {{"Read", "10 ns"}, {"short"}, {"", "20 ns"}}, 2}));
  EXPECT_EQ(report.rows.size(), 5u);
  EXPECT_EQ(Report(report).without_markers(), kept);

  const Report no_timestamp{{"Time stamp", "Type"}, {{"", "** Capture Stopped"}}, 0};
  EXPECT_FALSE(no_timestamp.is_marker(no_timestamp.rows[0]));
  EXPECT_EQ(no_timestamp.marker_count(), 0u);
}

// Check that filters compare full Unicode lower-case forms, in one column or
// in any.
TEST(ReportFilterContains, Needles) {
  const Report report{{"Timestamp", "Type", "Data"},
                      {{"0 ns", "Write", "0x12"},
                       {"1 ns", "Read", "Bär"},
                       {"2 ns", "READ", "BÄR write"},
                       {"3 ns"},
                       {"4 ns", "ΟΔΟΣ", "wr"}},
                      1};
  struct {
    std::string needle;
    std::optional<std::size_t> column;
    std::vector<std::string> timestamps;  // of the rows kept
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
    for (bool moved : {false, true}) {
      const Report got = moved ? Report(report).filter_contains(c.needle, c.column)
                               : report.filter_contains(c.needle, c.column);
      std::vector<std::string> timestamps;
      for (const Row& row : got.rows) timestamps.push_back(row[0]);
      EXPECT_EQ(timestamps, c.timestamps) << c.needle << " moved=" << moved;
      EXPECT_EQ(got.headers, report.headers);
      EXPECT_EQ(got.unreadable, 1u);
    }
  }
  EXPECT_EQ(report.rows.size(), 5u);
}

}  // namespace
}  // namespace vantrel
