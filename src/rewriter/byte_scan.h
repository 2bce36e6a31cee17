// Finding bytes in short texts eight at a time, in plain C++.
//
// Lines are short, so a library search pays its call and set-up for a few
// dozen bytes each time, and a loop over single bytes mispredicts where the
// byte is found. A test of a whole 64-bit word costs a few instructions and
// gives the position of the first hit without a branch per byte.
#ifndef CFGRENUM_REWRITER_BYTE_SCAN_H_
#define CFGRENUM_REWRITER_BYTE_SCAN_H_

#include <bit>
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

// Where in its word the first marked byte of a non-zero `marks` stands.
constexpr std::size_t FirstMarked(ScanWord marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The first byte in [begin, end) that `mark` marks, or `end`. `mark` maps a
// ScanWord to the high bits of the bytes it wants, as BytesEqual does, and
// `wanted` says the same of a single byte for the last few.
template <typename MarkBytes, typename ByteTest>
const char* FindByte(const char* begin, const char* end, MarkBytes mark, ByteTest wanted) {
  for (auto words = (end - begin) / kScanWordSize; words > 0; --words, begin += kScanWordSize) {
    const ScanWord marks = mark(LoadScanWord(begin));
    if (marks != 0) return begin + FirstMarked(marks);
  }
  while (begin != end && !wanted(*begin)) ++begin;
  return begin;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BYTE_SCAN_H_
