// What a block of input holds, found in one pass over it: where its line ends,
// its end-of-text marks, its markers and their anchors are.
//
// Most lines need nothing but their bytes copied. Knowing where the few bytes
// that matter stand lets the reader copy runs of such lines at once, and cut
// the others without looking at each of their bytes again.
#ifndef CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
#define CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_

#include <cstddef>
#include <vector>

#include "rewriter/classify_block_with.h"
#include "rewriter/position_bits.h"

namespace cfgrenum {

constexpr std::size_t kBlockSize = 128;

// A set of positions in a block, one bit each.
using BlockBits = PositionBits<kBlockSize / 64>;

// Two blocks side by side: the reader keeps the one before the current block,
// so that most lines that a block's start cuts still stand whole.
constexpr std::size_t kWindowSize = 2 * kBlockSize;
using WindowBits = PositionBits<kWindowSize / 64>;

// What the rewrite needs to know of a block, found in one pass over it.
struct BlockBytes {
  BlockBits line_feeds;
  BlockBits carriage_returns;
  BlockBits ends_of_text;
  // Where a "cfg", the start of both markers, ends: at its "g". The two bytes
  // before the block count, so that a "cfg" cut by the block's start is found.
  BlockBits marker_ends;
  // Where the anchors of the markers stand: "=" for "cfghdr", "[" for
  // "cfgcbox".
  BlockBits header_anchors;
  BlockBits item_anchors;
};

// Bytes before a block that its classifier reads: the end of the text before
// it, or anything at the start of the text.
constexpr std::size_t kClassifierLookbehind = 2;

// One way of classifying blocks, named after the instructions it uses.
struct BlockClassifier {
  const char* name;
  ClassifyWords classify_words;

  // What the first `size` bytes at `block` hold. The kClassifierLookbehind
  // bytes before `block` and all kBlockSize from it must be readable; those
  // past `size` count for nothing.
  BlockBytes Classify(const char* block, std::size_t size) const;
};

// The classifier in plain C++, for every processor.
extern const BlockClassifier kPortableClassifier;

// Every classifier that this build has and this processor can run, the
// fastest first; the portable one is always among them.
const std::vector<BlockClassifier>& UsableClassifiers();

// BlockClassifier::Classify with the fastest usable classifier.
BlockBytes ClassifyBlock(const char* block, std::size_t size);

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BLOCK_CLASSIFIER_H_
