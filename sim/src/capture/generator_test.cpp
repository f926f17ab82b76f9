// Check that generated captures agree with themselves: decoding the traces gives the report rows.
#include "generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>

namespace zelkor_sim {
namespace {

constexpr Picoseconds us = 1'000'000;

std::string byte_text(unsigned b) {
  char buffer[3] = {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF], 'h'};
  return std::string(buffer, 3);
}

std::vector<Picoseconds> rising_edges(const Signal& s, Picoseconds from, Picoseconds to) {
  std::vector<Picoseconds> out;
  for (std::size_t i = 0; i < s.edges.size(); ++i)
    if (s.edges[i] > from && s.edges[i] < to && level_at(s, s.edges[i])) out.push_back(s.edges[i]);
  return out;
}

/// The bytes on SDA, sampled at SCL's rising edges from a start until the stop (SDA rising while
/// SCL is high), with each ninth bit (the acknowledge) dropped.
std::vector<std::string> i2c_bytes(const Capture& c, Picoseconds start) {
  const Signal& scl = c.signals[0];
  const Signal& sda = c.signals[1];
  const auto stop = std::ranges::find_if(sda.edges, [&](Picoseconds t) {
    return t > start && level_at(sda, t) && level_at(scl, t);
  });
  std::vector<std::string> bytes;
  unsigned value = 0, bits = 0;
  for (const Picoseconds t : rising_edges(scl, start, *stop)) {
    if (++bits == 9) {
      bytes.push_back(byte_text(value));
      value = bits = 0;
    } else {
      value = value << 1 | (level_at(sda, t) ? 1 : 0);
    }
  }
  return bytes;
}

std::string joined(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
  std::string text;
  for (auto i = begin; i != end; ++i) text += (text.empty() ? "" : " ") + *i;
  return text;
}

void expect_annotated_timeline(const Capture& c, std::size_t transactions) {
  ASSERT_EQ(c.report.rows.size(), transactions + 1);
  ASSERT_EQ(c.report_times.size(), transactions + 1);
  EXPECT_EQ(c.report.rows.back(), (std::vector<std::string>{"", "** Capture Stopped"}));
  EXPECT_EQ(c.report_times.back(), std::nullopt);
  EXPECT_TRUE(std::is_sorted(c.report_times.begin(), c.report_times.end() - 1));
  EXPECT_EQ(c.trigger, c.report_times.front());
  for (const Signal& s : c.signals) {
    EXPECT_TRUE(std::ranges::adjacent_find(s.edges, std::greater_equal<>{}) == s.edges.end()) << channel_name(s);
    if (!s.edges.empty()) {
      EXPECT_LE(s.edges.back(), c.length) << channel_name(s);
    }
  }
}

TEST(Generator, I2cRowsAreWhatTheWiresCarry) {
  const Capture c = generate_capture({Protocol::I2c, 60, 3});
  expect_annotated_timeline(c, 60);
  for (std::size_t r = 0; r + 1 < c.report.rows.size(); ++r) {
    const auto& row = c.report.rows[r];
    const Picoseconds start = *c.report_times[r];
    EXPECT_TRUE(level_at(c.signals[0], start) && !level_at(c.signals[1], start)) << "start condition, row " << r;
    const auto bytes = i2c_bytes(c, start);
    ASSERT_FALSE(bytes.empty()) << r;
    const unsigned first = static_cast<unsigned>(std::stoul(bytes[0].substr(0, 2), nullptr, 16));
    EXPECT_EQ(byte_text(first >> 1), row[1]) << r;
    EXPECT_EQ((first & 1) != 0 ? "Read" : "Write", row[2]) << r;
    EXPECT_EQ(joined(bytes.begin() + 1, bytes.end()), row[3]) << r;
  }
}

TEST(Generator, AnI2cNakInjectedChangesThatTransactionAlone) {
  const Capture clean = generate_capture({Protocol::I2c, 60, 3});
  const Capture faulty = generate_capture({Protocol::I2c, 60, 3, 5});
  expect_annotated_timeline(faulty, 60);
  ASSERT_EQ(clean.report.rows[5][4], "ACK");
  for (std::size_t r = 0; r < clean.report.rows.size(); ++r) {
    std::vector<std::string> expected = clean.report.rows[r];
    if (r == 5) expected[3] = "", expected[4] = "NAK";
    EXPECT_EQ(std::vector<std::string>(faulty.report.rows[r].begin() + 1, faulty.report.rows[r].end()),
              std::vector<std::string>(expected.begin() + 1, expected.end()))
        << r;
  }
  // The wires carry the address alone, not acknowledged.
  const auto bytes = i2c_bytes(faulty, *faulty.report_times[5]);
  EXPECT_EQ(bytes.size(), 1u);
  EXPECT_LT(faulty.report_times[6], clean.report_times[6]);
}

TEST(Generator, SpiRowsAreWhatTheBusCarries) {
  const Capture c = generate_capture({Protocol::Spi, 60, 4});
  expect_annotated_timeline(c, 60);
  const Signal& cs = c.signals[4];
  const Bus& bus = c.buses[0];
  for (std::size_t r = 0; r + 1 < c.report.rows.size(); ++r) {
    const Picoseconds start = *c.report_times[r];
    EXPECT_FALSE(level_at(cs, start)) << r;
    const Picoseconds end = *std::ranges::upper_bound(cs.edges, start);
    std::vector<std::string> bytes;
    const auto rises = rising_edges(c.signals[5], start, end);
    ASSERT_EQ(rises.size() % 2, 0u) << r;
    for (std::size_t i = 0; i < rises.size(); i += 2) {
      const auto nibble = [&](Picoseconds t) {
        const auto v = std::ranges::upper_bound(bus.values, t, {}, &BusValue::at) - 1;
        return static_cast<unsigned>(*v->number);
      };
      bytes.push_back(byte_text(nibble(rises[i]) << 4 | nibble(rises[i + 1])));
    }
    const auto& row = c.report.rows[r];
    EXPECT_EQ(bytes.front(), row[1]) << r;
    EXPECT_EQ(joined(bytes.begin() + 1, bytes.end()), row[2]) << r;
  }
}

TEST(Generator, UartRowsAreWhatTheLineCarries) {
  const Capture c = generate_capture({Protocol::Uart, 60, 5});
  expect_annotated_timeline(c, 60);
  for (std::size_t r = 0; r + 1 < c.report.rows.size(); ++r) {
    const Picoseconds start = *c.report_times[r];
    const Signal& tx = c.signals[0];
    EXPECT_FALSE(level_at(tx, start + us / 2)) << "start bit, row " << r;
    EXPECT_TRUE(level_at(tx, start + 9 * us + us / 2)) << "stop bit, row " << r;
    unsigned value = 0;
    for (unsigned i = 0; i < 8; ++i) value |= (level_at(tx, start + (1 + i) * us + us / 2) ? 1u : 0u) << i;
    EXPECT_EQ(byte_text(value), c.report.rows[r][1]) << r;
  }
}

TEST(Generator, ExerciserHasOnlyAReport) {
  const Capture c = generate_capture({Protocol::Exerciser, 30, 6});
  EXPECT_EQ(c.kind, PageKind::Exerciser);
  EXPECT_TRUE(c.signals.empty());
  ASSERT_EQ(c.report.rows.size(), 30u);
  EXPECT_EQ(c.report.rows[29][0], "30");
  EXPECT_EQ(c.timestamp_column, 1u);
  EXPECT_TRUE(std::is_sorted(c.report_times.begin(), c.report_times.end()));
}

TEST(Generator, TheFileFormGivesTheSameCaptureEveryTime) {
  const auto a = parse_capture("zcap 1\ngenerate i2c transactions=40 seed=9\n");
  ASSERT_TRUE(a) << a.error();
  const Capture b = generate_capture({Protocol::I2c, 40, 9});
  EXPECT_EQ(a->report.rows, b.report.rows);
  EXPECT_EQ(a->signals[1].edges, b.signals[1].edges);
  EXPECT_NE(generate_capture({Protocol::I2c, 40, 10}).report.rows, b.report.rows);
}

}  // namespace
}  // namespace zelkor_sim
