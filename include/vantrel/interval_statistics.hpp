// Interval statistics: the figures of a set of lengths of time in
// picoseconds, each an exact integer: extremes, percentiles, the mean and the
// standard deviation rounded once from their exact values, and a histogram of
// equal-width bins. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

/// How many bins a histogram has unless asked, and at most.
inline constexpr std::uint32_t default_bins = 20;
inline constexpr std::uint32_t max_bins = 200;

/// One bin: the intervals from `lower` up to, not including, `upper`; the
/// last bin of a histogram holds those equal to its `upper` too.
struct HistogramBin {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  std::uint64_t count = 0;
  friend bool operator==(const HistogramBin&, const HistogramBin&) = default;
};

struct IntervalStatistics {
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t mean = 0;    // rounded to the nearest picosecond, a half up
  std::int64_t stddev = 0;  // of the population; rounded so too
  std::int64_t p50 = 0;     // nearest rank: the shortest interval that at least
  std::int64_t p90 = 0;     // that percentage of the intervals are not longer than
  std::int64_t p99 = 0;
  std::vector<HistogramBin> histogram;
  friend bool operator==(const IntervalStatistics&, const IntervalStatistics&) = default;
};

/// The nearest-rank percentile's place in the sorted intervals, counted
/// from 0: the ceiling of percent x count / 100, less one, and at least 0.
std::size_t percentile_index(std::uint64_t percent, std::size_t count);

/// The statistics of `intervals`, which must not be empty, each within twice
/// max_timestamp either side of zero, and fewer than 2^32 of them; they are
/// left in another order. The histogram has `bins` bins (1 to max_bins), or
/// as many as the intervals span picoseconds when that is fewer (one when all
/// are equal): bin i starts at min + floor(i x (max - min) / bins), so widths
/// differ by at most a picosecond, and the last ends at max.
IntervalStatistics interval_statistics(std::span<std::int64_t> intervals, std::uint32_t bins);

}  // namespace vantrel
