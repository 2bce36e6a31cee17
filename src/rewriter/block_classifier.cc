#include "rewriter/block_classifier.h"

#include <cstdint>

#include "rewriter/byte_scan.h"
#include "rewriter/classify_block_with.h"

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
};

}  // namespace

BlockBytes ClassifyBlockPortably(const char* block, std::size_t size) {
  return ClassifyBlockWith<WordLanes>(block, size);
}

}  // namespace cfgrenum
