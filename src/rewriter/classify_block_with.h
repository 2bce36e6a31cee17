// The one place that decides what a block holds, for any width of compare.
//
// Kept free of everything but plain words, so that a file built for wider
// vector instructions than the tool may assume shares no code with the rest.
#ifndef CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
#define CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_

#include <cstddef>
#include <cstdint>

namespace cfgrenum {

// The sets of BlockBytes as two words each, the block's first byte at the
// low word's lowest bit, with positions past the block's size still in them.
struct BlockWords {
  using Set = std::uint64_t[2];
  Set line_feeds = {}, carriage_returns = {}, ends_of_text = {}, marker_ends = {},
      header_anchors = {}, item_anchors = {};
};

// Fills `words` for the 128 bytes at `block`, and the two before it.
using ClassifyWords = void (*)(const char* block, BlockWords& words);

// ClassifyWords with `Lanes`, which compares Lanes::kWidth bytes at once:
// Load(bytes) takes them in, Equal(lanes, byte) compares each with `byte`,
// Both(a, b) keeps the lanes where a and b hold, and Bits(lanes) gives one bit
// per lane that holds, the first lane's lowest. Store(set, low, high) stores
// both words of a set with one store where it can, so that a later load of
// both takes them straight from it.
template <typename Lanes>
void ClassifyWordsWith(const char* block, BlockWords& words) {
  constexpr std::size_t kBlockBytes = 128;
  constexpr std::size_t kWordBits = 64;
  BlockWords found;
  const auto add = [](BlockWords::Set& set, std::size_t at, auto lanes) {
    set[at / kWordBits] |= std::uint64_t{Lanes::Bits(lanes)} << at % kWordBits;
  };
#pragma GCC unroll 16
  for (std::size_t at = 0; at < kBlockBytes; at += Lanes::kWidth) {
    const auto bytes = Lanes::Load(block + at);
    add(found.line_feeds, at, Lanes::Equal(bytes, '\n'));
    add(found.carriage_returns, at, Lanes::Equal(bytes, '\r'));
    add(found.ends_of_text, at, Lanes::Equal(bytes, '\x1A'));
    add(found.header_anchors, at, Lanes::Equal(bytes, '='));
    add(found.item_anchors, at, Lanes::Equal(bytes, '['));
    add(found.marker_ends, at,
        Lanes::Both(Lanes::Both(Lanes::Equal(Lanes::Load(block + at - 2), 'c'),
                                Lanes::Equal(Lanes::Load(block + at - 1), 'f')),
                    Lanes::Equal(bytes, 'g')));
  }
  const auto store = [&words, &found](BlockWords::Set BlockWords::*set) {
    Lanes::Store(words.*set, (found.*set)[0], (found.*set)[1]);
  };
  store(&BlockWords::line_feeds);
  store(&BlockWords::carriage_returns);
  store(&BlockWords::ends_of_text);
  store(&BlockWords::marker_ends);
  store(&BlockWords::header_anchors);
  store(&BlockWords::item_anchors);
}

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_CLASSIFY_BLOCK_WITH_H_
