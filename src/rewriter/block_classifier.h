// The one place that decides what a block of input holds: where its line
// feeds, carriage returns, end-of-text marks and markers stand.
//
// Most lines need nothing but their bytes copied. Knowing where the few bytes
// that matter stand lets the reader copy runs of such lines at once, and cut
// the others without looking at each of their bytes again.
#ifndef CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
#define CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_

#include <cstddef>

#include "rewriter/block_bits.h"
#include "rewriter/markers.h"

namespace cfgrenum {

// Where in a block each kind of byte that matters stands.
struct BlockPositions {
  BlockBits line_feeds;
  BlockBits carriage_returns;
  BlockBits ends_of_text;
  // Where a "cfg", the start of both markers, ends: at its "g". The two bytes
  // before the block count, so that a "cfg" cut by the block's start is found.
  BlockBits marker_ends;
};

// Bytes before a block that ClassifyBlock reads, so that it finds a "cfg"
// that the block's start cuts: the end of the text before the block, or
// anything at the start of the text.
constexpr std::size_t kClassifierLookbehind = kMarkerStart.size() - 1;

// What the first `size` bytes at `block` hold; bytes past `size` count for
// nothing. Compares sixteen bytes at once with SSE2 where the target has it
// (every x86-64 target does), and eight to a 64-bit word elsewhere.
// Requires: the kClassifierLookbehind bytes before `block` and all
// kBlockSize from it are readable.
BlockPositions ClassifyBlock(const char* block, std::size_t size);

// The same, eight bytes to a 64-bit word on every target, so that this way is
// tested wherever the tests run.
BlockPositions ClassifyBlockInWords(const char* block, std::size_t size);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
