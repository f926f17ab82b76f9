// Check that capture files load as written, and that a bad line is named with its number.
#include "capture.hpp"

#include "time_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace zelkor_sim {
namespace {

const std::filesystem::path captures = SIM_CAPTURES_DIR;
constexpr Picoseconds us = 1'000'000;

TEST(Capture, LoadsTheI2cSample) {
  const auto capture = load_capture(captures / "i2c.zcap");
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->kind, PageKind::LogicAnalyzer);
  EXPECT_EQ(capture->length, 500 * us);
  EXPECT_EQ(capture->trigger, 10 * us);
  ASSERT_EQ(capture->signals.size(), 2u);
  EXPECT_EQ(channel_name(capture->signals[0]), "SCL(0)");
  EXPECT_EQ(channel_name(capture->signals[1]), "SDA(1)");
  EXPECT_EQ(capture->signals[0].edges.at(1), 12'500'000u);
  ASSERT_EQ(capture->buses.size(), 1u);
  EXPECT_EQ(capture->buses[0].label, "I2C");
  EXPECT_EQ(display_text(capture->buses[0].values.at(1)), "50h");

  const Table& report = capture->report;
  EXPECT_EQ(report.header, (std::vector<std::string>{"Timestamp", "Address", "R/W", "Data", "ACK"}));
  ASSERT_EQ(report.rows.size(), 9u);
  EXPECT_EQ(report.rows[0], (std::vector<std::string>{"10000 ns", "50h", "Write", "00h 1Ah", "ACK"}));
  EXPECT_EQ(report.rows[1][0], "88125 ns");
  EXPECT_EQ(report.rows.back(), (std::vector<std::string>{"", "** Capture Stopped"}));
  EXPECT_EQ(capture->timestamp_column, 0u);
  EXPECT_EQ(capture->report_times.front(), 10 * us);
  EXPECT_EQ(capture->report_times.back(), std::nullopt);
}

TEST(Capture, GroupBusReadsItsMembersBitZeroFirst) {
  const auto capture = load_capture(captures / "spi.zcap");
  ASSERT_TRUE(capture) << capture.error();
  const Bus& bus = capture->buses.at(0);
  ASSERT_EQ(bus.kind, BusKind::Group);
  EXPECT_EQ(bus.members, (std::vector<std::size_t>{0, 1, 2, 3}));
  // 9Fh goes out as the nibbles 9 then F, 1Ah as 1 then A.
  ASSERT_GE(bus.values.size(), 5u);
  const std::pair<Picoseconds, std::string> expected[] = {
      {0, "0h"}, {1'050'000, "9h"}, {1'150'000, "Fh"}, {1'250'000, "1h"}, {1'350'000, "Ah"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(bus.values[i].at, expected[i].first) << i;
    EXPECT_EQ(display_text(bus.values[i]), expected[i].second) << i;
  }
}

TEST(Capture, GroupBusHoldsEverySignalOfItsLabelInDeclarationOrder) {
  const auto capture = parse_capture(
      "zcap 1\nsignal D 7 high\nsignal CLK 0 low\nsignal D 3 low\nedges D(3) 1us\nbus D\nsignal D 1 high\n");
  ASSERT_TRUE(capture) << capture.error();
  const Bus& bus = capture->buses.at(0);
  EXPECT_EQ(bus.members, (std::vector<std::size_t>{0, 2, 3}));
  ASSERT_EQ(bus.values.size(), 2u);
  EXPECT_EQ(bus.values[0].number, 0b101u);
  EXPECT_EQ(bus.values[1].number, 0b111u);
}

TEST(Capture, LoadsTheExerciserSample) {
  const auto capture = load_capture(captures / "exerciser.zcap");
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->kind, PageKind::Exerciser);
  EXPECT_EQ(capture->timestamp_column, 1u);
  EXPECT_EQ(capture->report.rows.size(), 20u);
  EXPECT_TRUE(capture->signals.empty());
}

TEST(Capture, BadLinesAreNamed) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "line 1: a capture file starts with zcap 1"},
      {"# only a comment\nzcap 2\n", "line 2: a capture file starts with zcap 1"},
      {"zcap 1\n\nsignal A 0 mid", "line 3: signal takes a label, a channel and low or high"},
      {"zcap 1\nsignal A(1 0 low", "line 2: \"A(1\" cannot hold (, ), | or a double quote"},
      {"zcap 1\nsignal A 0 low\nsignal A 0 high", "line 3: A(0) is declared twice"},
      {"zcap 1\nedges B(0) 1us", "line 2: edges of B(0), which is not declared"},
      {"zcap 1\nsignal A 0 low\nedges A(0) 2us 1us", "line 3: edge times must increase: 1us after 2us"},
      {"zcap 1\nsignal A 0 low\nedges A(0) 5 sec", "line 3: \"5\" is not a time such as 12.5us"},
      {"zcap 1\nlength 1us\nsignal A 0 low\nedges A(0) 2us", "line 2: the capture length 1us ends before 2us"},
      {"zcap 1\nbus D", "line 2: bus D has no signal labelled D"},
      {"zcap 1\nsignal D 0 low\nbus D\nprotocol D", "line 4: D is declared twice"},
      {"zcap 1\nprotocol P\nvalue P 2us 1Ah\nvalue P 1us 2Bh", "line 4: value times must increase: 1us after 2us"},
      {"zcap 1\nsignal A 0 low\nvalue A 1us x", "line 3: value of A, which is not a protocol label"},
      {"zcap 1\nrow 1us | x", "line 2: a row needs the report line before it"},
      {"zcap 1\nreport Timestamp,Type\nrow soon | x",
       "line 3: \"soon\" is not a time such as 12.5us, nor - for an annotation row"},
      {"zcap 1\npage exerciser\nsignal A 0 low", "line 3: an exerciser capture has no traces"},
      {"zcap 1\nlength 1us\npage exerciser", "line 3: page comes right after zcap 1"},
      {"zcap 1\ngenerate can transactions=5", "line 2: \"can\" is not i2c, spi, uart or exerciser"},
      {"zcap 1\ngenerate uart seed=5", "line 2: generate needs transactions=N"},
      {"zcap 1\ngenerate uart transactions=0", "line 2: transactions runs from 1 to 1000000"},
      {"zcap 1\ngenerate uart transactions=5 nak=1", "line 2: nak=N is for i2c captures only"},
      {"zcap 1\ngenerate i2c transactions=5 nak=5", "line 2: nak=N names a transaction from 0 to 4"},
      {"zcap 1\ngenerate i2c transactions=5 naks=1", "line 2: \"naks=1\" is not transactions=N, seed=N or nak=N"},
      {"zcap 1\ngenerate uart transactions=2\nsignal A 0 low",
       "line 3: generate stands alone: a capture is either generated or declared"},
      {"zcap 1\nfrobnicate", "line 2: unknown keyword \"frobnicate\""},
  };
  for (const auto& c : cases) {
    const auto capture = parse_capture(c.text);
    ASSERT_FALSE(capture) << c.text;
    EXPECT_EQ(capture.error(), c.error) << c.text;
  }
}

TEST(Capture, FileErrorsNameThePath) {
  const auto dir = std::filesystem::temp_directory_path() / ("zelkor_sim_capture_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto bad = dir / "bad.zcap";
  std::ofstream(bad) << "zcap 1\nlength 1us\nlength soon\n";

  EXPECT_EQ(load_capture(bad).error(), bad.string() + ": line 3: \"soon\" is not a time such as 12.5us");
  EXPECT_EQ(load_capture(dir / "missing.zcap").error(), (dir / "missing.zcap").string() + ": cannot read the file");
  EXPECT_EQ(load_capture(dir).error(), dir.string() + ": cannot read the file");
  std::filesystem::remove_all(dir);
}

TEST(Capture, ValueNumbers) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> number;
  } cases[] = {{"1Ah", 26}, {"0x1a", 26}, {"26", 26}, {"0h", 0}, {"h", std::nullopt},
               {"ACK", std::nullopt}, {"0x", std::nullopt}, {"", std::nullopt}, {"1A", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(value_number(c.text), c.number) << c.text;
}

TEST(TimeText, ParsesAndFormats) {
  const struct {
    std::string_view text;
    std::optional<Picoseconds> value;
  } cases[] = {{"12.5us", 12'500'000}, {"5US", 5'000'000}, {".5ns", 500}, {"1000s", max_time},
               {"1001s", std::nullopt}, {"99999999999999999999999s", std::nullopt}, {"1.5ps", std::nullopt},
               {"5", std::nullopt}, {"us", std::nullopt}, {"1.2.3us", std::nullopt}, {"-1us", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_time(c.text), c.value) << c.text;

  const std::pair<Picoseconds, std::string_view> shown[] = {
      {0, "0ps"}, {1'500, "1.5ns"}, {2'000'000, "2us"}, {88'125'000, "88.125us"}, {max_time, "1000s"}};
  for (const auto& [t, text] : shown) EXPECT_EQ(format_time(t), text) << t;
  EXPECT_EQ(timestamp_cell(1'250), "1.25 ns");
}

}  // namespace
}  // namespace zelkor_sim
