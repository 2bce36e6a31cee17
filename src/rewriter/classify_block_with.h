// The one place that decides what a block holds, for any width of compare.
#ifndef CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
#define CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_

#include <cstddef>
#include <cstdint>

#include "rewriter/block_classifier.h"

namespace cfgrenum {

// ClassifyBlock with `Lanes`, which compares Lanes::kWidth bytes at once:
// Load(bytes) takes them in, Equal(lanes, byte) compares each with `byte`,
// Both(a, b) keeps the lanes where a and b hold, and Bits(lanes) gives one
// bit per lane that holds, the first lane's lowest.
template <typename Lanes>
BlockBytes ClassifyBlockWith(const char* block, std::size_t size) {
  constexpr std::size_t kWordBits = BlockBits::kWordBits;
  std::uint64_t line_feeds[2] = {}, carriage_returns[2] = {}, ends_of_text[2] = {},
                marker_ends[2] = {}, header_anchors[2] = {}, item_anchors[2] = {};
  const auto add = [](std::uint64_t* words, std::size_t at, auto lanes) {
    words[at / kWordBits] |= std::uint64_t{Lanes::Bits(lanes)} << at % kWordBits;
  };
#pragma GCC unroll 16
  for (std::size_t at = 0; at < kBlockSize; at += Lanes::kWidth) {
    const auto bytes = Lanes::Load(block + at);
    add(line_feeds, at, Lanes::Equal(bytes, '\n'));
    add(carriage_returns, at, Lanes::Equal(bytes, '\r'));
    add(ends_of_text, at, Lanes::Equal(bytes, '\x1A'));
    add(header_anchors, at, Lanes::Equal(bytes, '='));
    add(item_anchors, at, Lanes::Equal(bytes, '['));
    add(marker_ends, at,
        Lanes::Both(Lanes::Both(Lanes::Equal(Lanes::Load(block + at - 2), 'c'),
                                Lanes::Equal(Lanes::Load(block + at - 1), 'f')),
                    Lanes::Equal(bytes, 'g')));
  }
  const BlockBits in_block = BlockBits::Below(size);
  const auto bits = [&in_block](const std::uint64_t* words) {
    return BlockBits(words[0], words[1]) & in_block;
  };
  return {
      .line_feeds = bits(line_feeds),
      .carriage_returns = bits(carriage_returns),
      .ends_of_text = bits(ends_of_text),
      .marker_ends = bits(marker_ends),
      .header_anchors = bits(header_anchors),
      .item_anchors = bits(item_anchors),
  };
}

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
