// Tests of the interval statistics: every figure exact, against tables worked
// out by hand (or with whole-number arithmetic of unbounded size, for the
// large ones) and against a brute-force reference over random small sets.
#include "interval_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace vantrel {
namespace {

// The figures the statistics must give, the histogram aside.
struct Figures {
  std::int64_t min, max, mean, stddev, p50, p90, p99;
  friend bool operator==(const Figures&, const Figures&) = default;
};

Figures figures_of(const IntervalStatistics& s) { return {s.min, s.max, s.mean, s.stddev, s.p50, s.p90, s.p99}; }

std::ostream& operator<<(std::ostream& os, const Figures& f) {
  return os << "{" << f.min << ", " << f.max << ", " << f.mean << ", " << f.stddev << ", " << f.p50 << ", " << f.p90
            << ", " << f.p99 << "}";
}

constexpr std::int64_t e18 = 1'000'000'000'000'000'000;

TEST(IntervalStatistics, Figures) {
  const struct {
    const char* what;
    std::vector<std::int64_t> intervals;
    Figures expected;
  } cases[] = {
      {"one", {7}, {7, 7, 7, 0, 7, 7, 7}},
      {"ten in steps", {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}, {1, 10, 6, 3, 5, 9, 10}},  // mean 5.5 up, sd 2.87
      {"a half rounds up", {0, 1}, {0, 1, 1, 1, 0, 1, 1}},                         // mean 0.5, sd 0.5
      {"below a half rounds down", {0, 0, 0, 1}, {0, 1, 0, 0, 0, 1, 1}},           // sd 0.433
      {"negative", {-3, -1}, {-3, -1, -2, 1, -3, -1, -1}},
      {"a negative half rounds up", {-3, -2}, {-3, -2, -2, 1, -3, -2, -2}},  // mean -2.5, sd 0.5
      {"the largest either side", {-2 * e18, 2 * e18}, {-2 * e18, 2 * e18, 0, 2 * e18, -2 * e18, 2 * e18, 2 * e18}},
      {"large and uneven",
       {2 * e18, 2 * e18, -2 * e18},
       {-2 * e18, 2 * e18, 666'666'666'666'666'667, 1'885'618'083'164'126'732, 2 * e18, 2 * e18, 2 * e18}},
      {"large and scattered",
       {e18 + 7, 3, -5 * e18 / 10, 123'456'789'012'345'678, 2 * e18 - 1},
       {-5 * e18 / 10, 2 * e18 - 1, 524'691'357'802'469'137, 881'899'821'293'807'202, 123'456'789'012'345'678,
        2 * e18 - 1, 2 * e18 - 1}},
  };
  for (auto c : cases) {
    EXPECT_EQ(figures_of(interval_statistics(c.intervals, 20)), c.expected) << c.what;
  }
}

TEST(IntervalStatistics, PercentileIsTheNearestRank) {
  const struct {
    std::uint64_t percent;
    std::size_t count;
    std::size_t index;
  } cases[] = {
      {50, 1, 0},  {99, 1, 0},  {50, 2, 0},    {90, 2, 1},    {50, 10, 4},
      {90, 10, 8}, {99, 10, 9}, {99, 100, 98}, {99, 101, 99}, {50, 10'000'000, 4'999'999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentile_index(c.percent, c.count), c.index) << c.percent << "% of " << c.count;
  }
}

TEST(IntervalStatistics, HistogramBinsOfEqualWidth) {
  const struct {
    const char* what;
    std::vector<std::int64_t> intervals;
    std::uint32_t bins;
    std::vector<HistogramBin> expected;
  } cases[] = {
      {"the last bin holds the longest",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       5,
       {{0, 2, 2}, {2, 4, 2}, {4, 6, 2}, {6, 8, 2}, {8, 10, 3}}},
      {"widths within a picosecond", {0, 7}, 3, {{0, 2, 1}, {2, 4, 0}, {4, 7, 1}}},
      {"fewer picoseconds than bins", {3, 4, 5, 6}, 20, {{3, 4, 1}, {4, 5, 1}, {5, 6, 2}}},
      {"all equal", {5, 5, 5}, 20, {{5, 5, 3}}},
      {"one bin", {-10, 0, 10}, 1, {{-10, 10, 3}}},
      {"the whole range",
       {-2 * e18, 2 * e18},
       3,
       {{-2 * e18, -2 * e18 + 1'333'333'333'333'333'333, 1},
        {-2 * e18 + 1'333'333'333'333'333'333, -2 * e18 + 2'666'666'666'666'666'666, 0},
        {-2 * e18 + 2'666'666'666'666'666'666, 2 * e18, 1}}},
  };
  for (auto c : cases) {
    EXPECT_EQ(interval_statistics(c.intervals, c.bins).histogram, c.expected) << c.what;
  }
}

// The figures by brute force, for sets small enough that every sum fits in
// 64 bits: sorting for the percentiles, and the rounded mean and deviation
// searched for by comparing squares.
Figures reference(std::vector<std::int64_t> xs) {
  std::sort(xs.begin(), xs.end());
  const auto n = static_cast<std::int64_t>(xs.size());
  std::int64_t sum = 0, squares = 0;
  for (const std::int64_t x : xs) sum += x, squares += x * x;
  std::int64_t mean = xs.front();
  while (2 * (mean + 1) * n - n <= 2 * sum) ++mean;          // the largest m with (2m - 1) n <= 2 sum
  const std::int64_t variance_n2 = n * squares - sum * sum;  // the variance times n^2
  std::int64_t sd = 0;
  while ((2 * sd + 1) * (2 * sd + 1) * n * n <= 4 * variance_n2) ++sd;
  const auto at = [&](std::int64_t percent) { return xs[std::max<std::int64_t>(0, (percent * n + 99) / 100 - 1)]; };
  return {xs.front(), xs.back(), mean, sd, at(50), at(90), at(99)};
}

TEST(IntervalStatistics, AgreesWithBruteForce) {
  std::mt19937_64 random(29);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::int64_t> xs(1 + random() % 300);
    for (auto& x : xs) x = static_cast<std::int64_t>(random() % 20'001) - 10'000;
    std::vector<std::int64_t> copy = xs;
    ASSERT_EQ(figures_of(interval_statistics(copy, 20)), reference(xs)) << "round " << round;
  }
}

}  // namespace
}  // namespace vantrel
