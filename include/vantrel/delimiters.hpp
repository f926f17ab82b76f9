// Delimiters: the places in text from a place on where a report's cells may
// close (a double quote followed by a comma) and where its lines end (a line
// feed), handed out in order, found many bytes at a time: sixty-four with
// SSE2 where the processor has it (every x86-64 one), eight in a plain word
// elsewhere. How the export reader finds a row's cells without a search per
// cell.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTREL_DELIMITERS_SSE2 1
#else
#define VANTREL_DELIMITERS_SSE2 0
#endif

namespace vantrel {

class Delimiters {
 public:
  /// Bytes looked at a time. A line feed must follow at least one more than
  /// this many bytes before the end of the text, since whole windows are
  /// loaded, and the byte after each.
  static constexpr std::size_t window = VANTREL_DELIMITERS_SSE2 ? 64 : 8;

  explicit Delimiters(const char* from) : window_(from), hits_(found_in(from)) {}

  /// The next one.
  const char* next() {
    while (hits_ == 0) hits_ = found_in(window_ += window);
    const char* const at = window_ + byte_of(hits_);
    hits_ &= hits_ - 1;
    return at;
  }

 private:
#if VANTREL_DELIMITERS_SSE2
  // A bit for each of the sixty-four bytes at `p` that is a quote followed
  // by a comma, or a line feed. A window holds several cells: fetching the
  // next window is then a branch that rarely goes the other way than the
  // last time, where one of sixteen bytes mispredicted once or so a cell.
  static std::uint64_t found_in(const char* p) {
    std::uint64_t hits = 0;
    for (std::size_t k = 0; k < 4; ++k) hits |= static_cast<std::uint64_t>(found_in_16(p + 16 * k)) << (16 * k);
    return hits;
  }
  static std::uint32_t found_in_16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i closing = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(after, _mm_set1_epi8(',')));
    const __m128i found = _mm_or_si128(closing, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
  }
  static std::size_t byte_of(std::uint64_t hits) { return static_cast<unsigned>(std::countr_zero(hits)); }
#else
  // The high bit of each of the eight bytes at `p` that is a quote followed
  // by a comma, or a line feed.
  static std::uint64_t found_in(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101u, low7 = ones * 0x7F;
    // A byte is zero exactly when adding 0x7F to its low seven bits carries
    // nothing into its high bit and that bit is clear too.
    const auto zeros = [](std::uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
    const std::uint64_t bytes = word_at(p), after = word_at(p + 1);
    return (zeros(bytes ^ (ones * '"')) & zeros(after ^ (ones * ','))) | zeros(bytes ^ (ones * '\n'));
  }
  // The eight bytes at `p`, the first in memory the lowest.
  static std::uint64_t word_at(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
  }
  static std::size_t byte_of(std::uint64_t hits) { return static_cast<std::size_t>(std::countr_zero(hits) >> 3); }
#endif

  const char* window_;
  std::uint64_t hits_;
};

}  // namespace vantrel
