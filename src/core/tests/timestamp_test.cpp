// Tests of reading timestamp cells as exact picoseconds and of showing times.
#include "timestamp.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

TEST(ParseTimestamp, Cells) {
  const struct {
    const char* cell;
    int bare_exponent;
    std::optional<std::int64_t> picoseconds;
  } cases[] = {
      {"10000 ns", 0, 10'000'000},
      {"88125 ns", 0, 88'125'000},
      {"1.25 ns", 0, 1'250},
      {"0.0000125 s", 0, 12'500'000},
      {"12.5us", 0, 12'500'000},
      {"12.5 US", 0, 12'500'000},
      {"3\u00B5s", 0, 3'000'000},
      {"3 \u03BCs", 0, 3'000'000},
      {"2ms", 0, 2'000'000'000},
      {"7ps", 0, 7},
      {" -2.5us ", 0, -2'500'000},
      {"+1ns", 0, 1'000},
      {".5ns", 0, 500},
      {"5.ns", 0, 5'000},
      {"1.500ps", 0, std::nullopt},  // finer than a picosecond
      {"1.5ps", 0, std::nullopt},
      {"1.000ps", 0, 1},
      {"42", 0, 42},  // bare: picoseconds unless the header says otherwise
      {"42", 3, 42'000},
      {"1000000s", 0, 1'000'000'000'000'000'000},
      {"-1000000s", 0, -1'000'000'000'000'000'000},
      {"1000000.000000000001s", 0, std::nullopt},  // beyond the bound
      {"99999999999999999999999 ns", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"   ", 0, std::nullopt},
      {"ns", 0, std::nullopt},
      {".", 0, std::nullopt},
      {"1..5ns", 0, std::nullopt},
      {"--1ns", 0, std::nullopt},
      {"5 sec", 0, std::nullopt},
      {"2024-01-01 12:00:00", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_timestamp(c.cell, c.bare_exponent), c.picoseconds) << c.cell;
  }
}

TEST(BareTimestampExponent, UnitInTheHeader) {
  const struct {
    const char* header;
    int exponent;
  } cases[] = {
      {"Timestamp", 0},     {"TIMESTAMP (ns)", 3},    {"Timestamp [us]", 6},
      {"Timestamp(S)", 12}, {"Timestamp (ticks)", 0}, {"Timestamp (ns", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(bare_timestamp_exponent(c.header), c.exponent) << c.header;
}

TEST(TimeText, SignedShortestUnits) {
  EXPECT_EQ(time_text(12'500'000), "12.5us");
  EXPECT_EQ(time_text(-3'000), "-3ns");
  EXPECT_EQ(time_text(0), "0ps");
  EXPECT_EQ(time_text(1'234'567), "1234567ps");
  EXPECT_EQ(time_text(-1'000'000'000'000'000'000), "-1000000s");
}

}  // namespace
}  // namespace vantrel
