// Interval statistics. The sums the mean and the standard deviation are made
// of are kept whole, in three 64-bit limbs (no compiler's 128-bit integer is
// on every platform), and each rounded figure is found by comparing integers:
// a floating-point guess, then moved until it is the right one.
#include "interval_statistics.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {
namespace {

// A non-negative integer below 2^192, the least significant limb first.
struct Wide {
  std::array<std::uint64_t, 3> limb{};
};

// a x b, exactly, from the products of their 32-bit halves.
Wide product(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t low = 0xFFFF'FFFF;
  const std::uint64_t lo_lo = (a & low) * (b & low);
  const std::uint64_t hi_lo = (a >> 32) * (b & low);
  const std::uint64_t lo_hi = (a & low) * (b >> 32);
  const std::uint64_t hi_hi = (a >> 32) * (b >> 32);
  // At most (2^32 - 1)^2 + 2 (2^32 - 1): no carry out of 64 bits.
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & low) + lo_hi;
  Wide out;
  out.limb[0] = (middle << 32) | (lo_lo & low);
  out.limb[1] = hi_hi + (hi_lo >> 32) + (middle >> 32);
  return out;
}

void add(Wide& a, const Wide& b) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.limb.size(); ++i) {
    const std::uint64_t sum = a.limb[i] + b.limb[i];
    const std::uint64_t total = sum + carry;
    carry = (sum < a.limb[i] ? 1 : 0) + (total < sum ? 1 : 0);
    a.limb[i] = total;
  }
}

// a - b, for a at least b.
Wide minus(Wide a, const Wide& b) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.limb.size(); ++i) {
    const std::uint64_t difference = a.limb[i] - b.limb[i];
    const std::uint64_t total = difference - borrow;
    borrow = (a.limb[i] < b.limb[i] ? 1 : 0) + (difference < borrow ? 1 : 0);
    a.limb[i] = total;
  }
  return a;
}

// a x b, for a product below 2^192.
Wide times(const Wide& a, std::uint64_t b) {
  Wide out;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.limb.size(); ++i) {
    const Wide part = product(a.limb[i], b);
    out.limb[i] = part.limb[0] + carry;
    carry = part.limb[1] + (out.limb[i] < carry ? 1 : 0);
  }
  return out;
}

// a x a, for a square below 2^192.
Wide square(const Wide& a) {
  Wide out = times(a, a.limb[0]);
  for (std::size_t shift = 1; shift < a.limb.size(); ++shift) {
    const Wide part = times(a, a.limb[shift]);
    Wide shifted;
    for (std::size_t i = shift; i < shifted.limb.size(); ++i) shifted.limb[i] = part.limb[i - shift];
    add(out, shifted);
  }
  return out;
}

int compare(const Wide& a, const Wide& b) {
  for (std::size_t i = a.limb.size(); i-- > 0;) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

long double approximately(const Wide& a) {
  return std::ldexp(static_cast<long double>(a.limb[2]), 128) + std::ldexp(static_cast<long double>(a.limb[1]), 64) +
         static_cast<long double>(a.limb[0]);
}

// A floating-point guess as a whole number from 0 to `most`.
std::uint64_t guess(long double value, std::uint64_t most) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<long double>(most)) return most;
  return static_cast<std::uint64_t>(value);
}

// a / n rounded to the nearest whole number, a half up: the c for which
// (2c - 1) n <= 2a < (2c + 1) n, for a quotient below 2^62.
std::uint64_t rounded_quotient(const Wide& a, std::uint64_t n) {
  const Wide twice = times(a, 2);
  std::uint64_t c = guess(approximately(a) / static_cast<long double>(n) + 0.5L, std::uint64_t{1} << 62);
  while (compare(product(2 * c + 1, n), twice) <= 0) ++c;
  while (c > 0 && compare(twice, product(2 * c - 1, n)) < 0) --c;
  return c;
}

// sqrt(a) / n rounded so: the s for which (2s - 1)^2 n^2 <= 4a < (2s + 1)^2
// n^2, for a result below 2^62 and n below 2^32.
std::uint64_t rounded_root_quotient(const Wide& a, std::uint64_t n) {
  const Wide four = times(a, 4);
  const auto bound = [n](std::uint64_t k) { return times(times(product(k, k), n), n); };
  std::uint64_t s = guess(std::sqrt(approximately(a)) / static_cast<long double>(n) + 0.5L, std::uint64_t{1} << 62);
  while (compare(bound(2 * s + 1), four) <= 0) ++s;
  while (s > 0 && compare(four, bound(2 * s - 1)) < 0) --s;
  return s;
}

// The bins' edges: bin i from edges[i] to edges[i + 1], the last edge max.
std::vector<std::int64_t> bin_edges(std::int64_t min, std::int64_t max, std::uint32_t bins) {
  const auto span = static_cast<std::uint64_t>(max - min);
  const std::uint64_t count = span == 0 ? 1 : std::min<std::uint64_t>(bins, span);
  std::vector<std::int64_t> edges;
  edges.reserve(count + 1);
  // floor(i x span / count) without the product, which could overflow.
  const std::uint64_t step = span / count, rest = span % count;
  for (std::uint64_t i = 0; i < count; ++i) {
    edges.push_back(min + static_cast<std::int64_t>(i * step + i * rest / count));
  }
  edges.push_back(max);
  return edges;
}

}  // namespace

std::size_t percentile_index(std::uint64_t percent, std::size_t count) {
  const std::uint64_t rank = (percent * count + 99) / 100;
  return rank == 0 ? 0 : static_cast<std::size_t>(rank - 1);
}

IntervalStatistics interval_statistics(std::span<std::int64_t> intervals, std::uint32_t bins) {
  IntervalStatistics out;
  const auto [min, max] = std::minmax_element(intervals.begin(), intervals.end());
  out.min = *min;
  out.max = *max;

  // Sums of the distances from the shortest, which are never negative.
  const std::uint64_t n = intervals.size();
  Wide sum, sum_of_squares;
  for (const std::int64_t x : intervals) {
    const auto y = static_cast<std::uint64_t>(x - out.min);
    add(sum, Wide{{y, 0, 0}});
    add(sum_of_squares, product(y, y));
  }
  out.mean = out.min + static_cast<std::int64_t>(rounded_quotient(sum, n));
  // The population variance is (n B - A^2) / n^2 for A the sum and B the sum of squares.
  out.stddev = static_cast<std::int64_t>(rounded_root_quotient(minus(times(sum_of_squares, n), square(sum)), n));

  // Each percentile's place holds the value that sorting would put there;
  // the later places are found among the values after the earlier ones.
  auto from = intervals.begin();
  for (auto [percent, figure] : {std::pair{50u, &out.p50}, std::pair{90u, &out.p90}, std::pair{99u, &out.p99}}) {
    const auto at = intervals.begin() + static_cast<std::ptrdiff_t>(percentile_index(percent, intervals.size()));
    std::nth_element(from, at, intervals.end());
    *figure = *at;
    from = at;
  }

  const std::vector<std::int64_t> edges = bin_edges(out.min, out.max, bins);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) out.histogram.push_back({edges[i], edges[i + 1], 0});
  for (const std::int64_t x : intervals) {
    // The last bin whose lower edge is not above x.
    const auto after = std::upper_bound(edges.begin(), edges.end() - 1, x);
    ++out.histogram[static_cast<std::size_t>(after - edges.begin() - 1)].count;
  }
  return out;
}

}  // namespace vantrel
