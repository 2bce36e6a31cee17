// The one place that decides what a block holds, for any width of compare.
#ifndef CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
#define CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_

#include <cstddef>
#include <cstdint>

#include "rewriter/block_classifier.h"

namespace cfgrenum {

// ClassifyBlock with `Lanes`, which compares Lanes::kWidth bytes at once:
// Load(bytes) takes them in, Equal(lanes, byte) compares each with `byte`,
// Both(a, b) keeps the lanes where a and b hold, and Bits(lanes) gives one bit
// per lane that holds, the first lane's lowest.
template <typename Lanes>
BlockBytes ClassifyBlockWith(const char* block, std::size_t size) {
  constexpr std::size_t kWordBits = BlockBits::kWordBits;
  std::uint64_t line_feeds[2] = {}, carriage_returns[2] = {}, ends_of_text[2] = {},
                marker_starts[2] = {};
  const auto add = [](std::uint64_t* words, std::size_t at, auto lanes) {
    words[at / kWordBits] |= std::uint64_t{Lanes::Bits(lanes)} << at % kWordBits;
  };
#pragma GCC unroll 16
  for (std::size_t at = 0; at < kBlockSize; at += Lanes::kWidth) {
    const auto bytes = Lanes::Load(block + at);
    add(line_feeds, at, Lanes::Equal(bytes, '\n'));
    add(carriage_returns, at, Lanes::Equal(bytes, '\r'));
    add(ends_of_text, at, Lanes::Equal(bytes, '\x1A'));
  }
  const BlockBits in_block = BlockBits::Below(size);
  const auto bits = [](const std::uint64_t* words) { return BlockBits(words[0], words[1]); };
  BlockBytes found = {
      .line_feeds = bits(line_feeds) & in_block,
      .carriage_returns = bits(carriage_returns) & in_block,
      .ends_of_text = bits(ends_of_text) & in_block,
      .marker_starts = {},
  };
  if (found.line_feeds.Empty()) return found;
#pragma GCC unroll 16
  for (std::size_t at = 0; at < kBlockSize; at += Lanes::kWidth) {
    add(marker_starts, at,
        Lanes::Both(Lanes::Both(Lanes::Equal(Lanes::Load(block + at), 'c'),
                                Lanes::Equal(Lanes::Load(block + at + 1), 'f')),
                    Lanes::Equal(Lanes::Load(block + at + 2), 'g')));
  }
  // A "cfg" that the block's end cuts short may go on otherwise after it.
  found.marker_starts = bits(marker_starts) & BlockBits::Below(size < 2 ? 0 : size - 2);
  return found;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
