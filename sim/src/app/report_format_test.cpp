// Check the exported report layout line by line.
#include "report_format.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

Capture two_rows() {
  Capture capture;
  capture.report.header = {"Timestamp", "Type", "Data"};
  capture.report.rows = {{"12500 ns", "Write", "0x12"}, {"", "** Capture Stopped"}};
  capture.timestamp_column = 0;
  capture.report_times = {Picoseconds{12'500'000}, std::nullopt};
  return capture;
}

std::string whole(const Capture& capture, const ExportShape& shape) {
  std::string out = header_line(capture.report, shape);
  for (std::size_t row = shape.first_row; row < shape.end_row; ++row) append_row_line(out, capture, row, shape);
  return out;
}

TEST(ReportFormatTest, WritesEachLayout) {
  const Capture capture = two_rows();
  const struct {
    const char* what;
    ExportShape shape;
    std::string expected;
  } cases[] = {
      {"csv", {FileStyle::Csv, true, {0, 1, 2}, {}, 0, 2},
       "Timestamp,Type,Data,\r\n=\"12500 ns\",=\"Write\",=\"0x12\"\r\n=\"\",=\"** Capture Stopped\",=\"\"\r\n"},
      {"without timestamps or header", {FileStyle::Csv, false, {1, 2}, {}, 0, 1}, "=\"Write\",=\"0x12\"\r\n"},
      {"seconds", {FileStyle::Csv, true, {0, 1}, 0, 0, 2},
       "Timestamp,Type,\r\n=\"0.0000125 s\",=\"Write\"\r\n=\"\",=\"** Capture Stopped\"\r\n"},
      {"text", {FileStyle::Text, true, {0, 1}, {}, 1, 2}, "Timestamp\tType\r\n\t** Capture Stopped\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(whole(capture, c.shape), c.expected) << c.what;
}

TEST(ReportFormatTest, StyleFollowsTheExtension) {
  EXPECT_EQ(style_for("C:/x/r.CSV"), FileStyle::Csv);
  EXPECT_EQ(style_for("r.txt"), FileStyle::Text);
  EXPECT_EQ(style_for("r"), FileStyle::Text);
}

TEST(ReportFormatTest, SecondsArePlainDecimal) {
  const struct {
    Picoseconds t;
    const char* expected;
  } cases[] = {{0, "0 s"}, {1, "0.000000000001 s"}, {1'500'000'000'000, "1.5 s"}, {12'000'000'000'000, "12 s"}};
  for (const auto& c : cases) EXPECT_EQ(seconds_text(c.t), c.expected) << c.t;
}

}  // namespace
}  // namespace zelkor_sim
