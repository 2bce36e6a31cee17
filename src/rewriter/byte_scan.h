// Testing eight bytes at a time in plain C++: a test of a whole 64-bit word
// costs a few instructions and marks every byte that passes, with no branch
// per byte. The portable block classifier is built on it.
#ifndef CFGRENUM_REWRITER_BYTE_SCAN_H_
#define CFGRENUM_REWRITER_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>

namespace cfgrenum {

// Eight bytes of text, the first one in the lowest bits.
using ScanWord = std::uint64_t;
constexpr std::size_t kScanWordSize = sizeof(ScanWord);

constexpr ScanWord EveryByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// Written out byte by byte so that it means the same on every machine;
// compilers turn it into one load where the byte order allows.
inline ScanWord LoadScanWord(const char* bytes) {
  const auto byte = [bytes](int i) { return ScanWord{static_cast<unsigned char>(bytes[i])}; };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24 | byte(4) << 32 | byte(5) << 40 |
         byte(6) << 48 | byte(7) << 56;
}

// The high bit of every byte of `word` that is below `limit` (at most 0x80),
// and of no other byte.
constexpr ScanWord BytesBelow(ScanWord word, unsigned char limit) {
  constexpr ScanWord kLow7 = EveryByte(0x7F);
  const ScanWord not_below = ((word & kLow7) + EveryByte(0x80 - limit)) | word;
  return ~not_below & EveryByte(0x80);
}

constexpr ScanWord BytesEqual(ScanWord word, char byte) {
  return BytesBelow(word ^ EveryByte(static_cast<unsigned char>(byte)), 1);
}

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BYTE_SCAN_H_
