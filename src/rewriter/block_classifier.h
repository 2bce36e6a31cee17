// What a block of input holds, found in one pass over it: where its line ends,
// its end-of-text marks and the starts of its markers are.
//
// Most lines need nothing but their bytes copied. Knowing where the few bytes
// that matter stand lets the reader copy runs of such lines at once, and cut
// the others without looking at each of their bytes again.
#ifndef CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
#define CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace cfgrenum {

constexpr std::size_t kBlockSize = 128;

// A set of positions in a block, one bit each.
class BlockBits {
 public:
  static constexpr std::size_t kWordBits = 64;

  constexpr BlockBits() = default;
  constexpr BlockBits(std::uint64_t low, std::uint64_t high) : words_{low, high} {}

  constexpr bool Empty() const { return (words_[0] | words_[1]) == 0; }
  constexpr bool Has(std::size_t position) const {
    return (words_[position / kWordBits] >> position % kWordBits & 1) != 0;
  }

  // The first position at or after `from`, or kBlockSize when there is none.
  constexpr std::size_t First(std::size_t from) const {
    const BlockBits ahead = *this & ~Below(from);
    if (ahead.words_[0] != 0) return std::countr_zero(ahead.words_[0]);
    if (ahead.words_[1] != 0) return kWordBits + std::countr_zero(ahead.words_[1]);
    return kBlockSize;
  }

  // One past the last position in [from, to), or `from` when there is none.
  constexpr std::size_t PastLast(std::size_t from, std::size_t to) const {
    const BlockBits within = *this & Below(to) & ~Below(from);
    if (within.words_[1] != 0) return kBlockSize - std::countl_zero(within.words_[1]);
    if (within.words_[0] != 0) return kWordBits - std::countl_zero(within.words_[0]);
    return from;
  }

  friend constexpr BlockBits operator|(BlockBits a, BlockBits b) {
    return {a.words_[0] | b.words_[0], a.words_[1] | b.words_[1]};
  }
  friend constexpr BlockBits operator&(BlockBits a, BlockBits b) {
    return {a.words_[0] & b.words_[0], a.words_[1] & b.words_[1]};
  }
  friend constexpr BlockBits operator~(BlockBits a) { return {~a.words_[0], ~a.words_[1]}; }
  friend constexpr bool operator==(BlockBits, BlockBits) = default;

  // Every position moved `by` (below 64) towards the end or the start of the
  // block; positions moved out of the block are dropped.
  friend constexpr BlockBits operator<<(BlockBits a, unsigned by) {
    return {a.words_[0] << by, a.words_[1] << by | a.words_[0] >> 1 >> (kWordBits - 1 - by)};
  }
  friend constexpr BlockBits operator>>(BlockBits a, unsigned by) {
    return {a.words_[0] >> by | a.words_[1] << 1 << (kWordBits - 1 - by), a.words_[1] >> by};
  }

  // The positions below `size`.
  static constexpr BlockBits Below(std::size_t size) {
    const auto word = [size](std::size_t i) {
      const std::size_t bits = size < i * kWordBits ? 0 : size - i * kWordBits;
      return bits >= kWordBits ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << bits);
    };
    return {word(0), word(1)};
  }

 private:
  std::uint64_t words_[2] = {0, 0};
};

// What the rewrite needs to know of a block, found in one pass over it.
struct BlockBytes {
  BlockBits line_feeds;
  BlockBits carriage_returns;
  BlockBits ends_of_text;
  // Where "cfg", the start of both markers, stands; left empty in a block
  // without LF, whose lines all go on past it.
  BlockBits marker_starts;
};

// Bytes past a block's end that its classifier reads, and then ignores.
constexpr std::size_t kClassifierLookahead = 2;

// What the first `size` bytes at `block` hold, from the fastest instructions
// this processor has. kBlockSize + kClassifierLookahead bytes must be
// readable; those past `size` count for nothing.
BlockBytes ClassifyBlock(const char* block, std::size_t size);

// The same in plain C++, for every processor.
BlockBytes ClassifyBlockPortably(const char* block, std::size_t size);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
