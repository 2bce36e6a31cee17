#include "rewriter/block_classifier.h"

#include <cstdint>

#include "rewriter/byte_scan.h"

namespace cfgrenum {
namespace {

// Eight bytes in one 64-bit word.
struct WordLanes {
  static constexpr std::size_t kWidth = kScanWordSize;
  static ScanWord Load(const char* bytes) { return LoadScanWord(bytes); }
  static ScanWord Equal(ScanWord lanes, char byte) { return BytesEqual(lanes, byte); }
  static ScanWord Both(ScanWord a, ScanWord b) { return a & b; }
  // The high bit of byte k moved to bit k.
  static std::uint8_t Bits(ScanWord lanes) {
    return static_cast<std::uint8_t>(((lanes >> 7) * 0x0102040810204080u) >> 56);
  }
  static void Store(BlockWords::Set& set, std::uint64_t low, std::uint64_t high) {
    set[0] = low;
    set[1] = high;
  }
};

}  // namespace

const BlockClassifier kPortableClassifier = {"portable", ClassifyWordsWith<WordLanes>};

BlockBytes BlockClassifier::Classify(const char* block, std::size_t size) const {
  static_assert(kBlockSize == 128);
  BlockWords words;
  classify_words(block, words);
  const BlockBits in_block = BlockBits::Below(size);
  const auto bits = [&in_block](const BlockWords::Set& set) {
    return BlockBits(set[0], set[1]) & in_block;
  };
  return {
      .line_feeds = bits(words.line_feeds),
      .carriage_returns = bits(words.carriage_returns),
      .ends_of_text = bits(words.ends_of_text),
      .marker_ends = bits(words.marker_ends),
      .header_anchors = bits(words.header_anchors),
      .item_anchors = bits(words.item_anchors),
  };
}

BlockBytes ClassifyBlock(const char* block, std::size_t size) {
  static const BlockClassifier fastest = UsableClassifiers().front();
  return fastest.Classify(block, size);
}

}  // namespace cfgrenum
