// Sets of byte positions, one bit each, for a block of input and for the
// reader's window of two blocks.
#ifndef CFGRENUM_REWRITER_BLOCK_BITS_H_
#define CFGRENUM_REWRITER_BLOCK_BITS_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "rewriter/block_size.h"

namespace cfgrenum {

template <std::size_t kWords>
class PositionBits {
 public:
  using Word = std::uint64_t;
  static constexpr std::size_t kWordBits = 64;
  static constexpr std::size_t kSize = kWords * kWordBits;

  constexpr PositionBits() = default;
  constexpr PositionBits(Word low, Word high) requires(kWords == 2) : words_{low, high} {}

  using Half = PositionBits<kWords / 2>;

  // The positions moved `by` (at most kSize / 2) towards the start, those
  // that leave the low half dropped, and `newest` in the high half.
  constexpr void MoveOn(std::size_t by, const Half& newest) {
    if (by == kSize / 2) {  // whole words, the common case
      for (std::size_t i = 0; i < kWords / 2; ++i) words_[i] = words_[kWords / 2 + i];
    } else {
      *this = *this >> by;
    }
    for (std::size_t i = 0; i < kWords / 2; ++i) words_[kWords / 2 + i] = newest.Words()[i];
  }

  // The positions below `size`.
  static constexpr PositionBits Below(std::size_t size) {
    PositionBits below;
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::size_t bits = size < i * kWordBits ? 0 : size - i * kWordBits;
      below.words_[i] = bits >= kWordBits ? ~Word{0} : ~(~Word{0} << bits);
    }
    return below;
  }

  constexpr const std::array<Word, kWords>& Words() const { return words_; }

  constexpr bool Has(std::size_t position) const {
    return (words_[position / kWordBits] >> position % kWordBits & 1) != 0;
  }

  // The first position at or after `from`, or kSize when there is none.
  constexpr std::size_t First(std::size_t from) const {
    std::size_t i = from / kWordBits;
    if (i >= kWords) return kSize;
    Word word = words_[i] & ~Word{0} << from % kWordBits;
    while (word == 0) {
      if (++i == kWords) return kSize;
      word = words_[i];
    }
    return i * kWordBits + std::countr_zero(word);
  }

  // One past the last position in [from, to), or `from` when there is none.
  constexpr std::size_t PastLast(std::size_t from, std::size_t to) const {
    if (to <= from) return from;
    std::size_t i = (to - 1) / kWordBits;
    Word word = words_[i] & ~Word{0} >> (kWordBits - 1 - (to - 1) % kWordBits);
    for (; i > from / kWordBits; word = words_[--i]) {
      if (word != 0) return (i + 1) * kWordBits - std::countl_zero(word);
    }
    word &= ~Word{0} << from % kWordBits;
    return word != 0 ? (i + 1) * kWordBits - std::countl_zero(word) : from;
  }

  friend constexpr PositionBits operator|(PositionBits a, const PositionBits& b) {
    for (std::size_t i = 0; i < kWords; ++i) a.words_[i] |= b.words_[i];
    return a;
  }
  friend constexpr PositionBits operator&(PositionBits a, const PositionBits& b) {
    for (std::size_t i = 0; i < kWords; ++i) a.words_[i] &= b.words_[i];
    return a;
  }
  friend constexpr PositionBits operator~(PositionBits a) {
    for (Word& word : a.words_) word = ~word;
    return a;
  }
  friend constexpr bool operator==(const PositionBits&, const PositionBits&) = default;

  // Every position moved `by` (below kSize) towards the end or the start;
  // positions moved out of the set are dropped.
  friend constexpr PositionBits operator<<(const PositionBits& a, std::size_t by) {
    PositionBits moved;
    for (std::size_t i = by / kWordBits; i < kWords; ++i) {
      moved.words_[i] = a.WordAt(i - by / kWordBits) << by % kWordBits |
                        a.WordAt(i - by / kWordBits - 1) >> 1 >> (kWordBits - 1 - by % kWordBits);
    }
    return moved;
  }
  friend constexpr PositionBits operator>>(const PositionBits& a, std::size_t by) {
    PositionBits moved;
    for (std::size_t i = 0; i + by / kWordBits < kWords; ++i) {
      moved.words_[i] = a.WordAt(i + by / kWordBits) >> by % kWordBits |
                        a.WordAt(i + by / kWordBits + 1) << 1 << (kWordBits - 1 - by % kWordBits);
    }
    return moved;
  }

 private:
  // Word `i`, and none outside the set (an index below 0 wraps to a large one).
  constexpr Word WordAt(std::size_t i) const { return i < kWords ? words_[i] : 0; }

  std::array<Word, kWords> words_ = {};
};

// One bit for each byte of a block the reader reads.
using BlockBits = PositionBits<kBlockSize / 64>;

// Two blocks side by side: the reader keeps the one before the current block,
// so that most lines that a block's start cuts still stand whole.
constexpr std::size_t kWindowSize = 2 * kBlockSize;
using WindowBits = PositionBits<kWindowSize / 64>;

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BLOCK_BITS_H_
