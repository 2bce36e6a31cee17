#include "rewriter/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cfgrenum {
namespace {

// Two byte values in turn over a whole word: every neighbour pair, so that a
// carry or borrow from one byte into the next would show.
std::string Alternating(unsigned char first, unsigned char second) {
  std::string bytes;
  for (std::size_t i = 0; i < kScanWordSize; ++i)
    bytes += static_cast<char>(i % 2 ? second : first);
  return bytes;
}

ScanWord ExpectedBelow(const std::string& bytes, unsigned char limit) {
  ScanWord marks = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < limit) marks |= ScanWord{0x80} << (8 * i);
  }
  return marks;
}

TEST(ByteScanTest, MarksExactlyTheBytesBelowTheLimit) {
  for (const unsigned char limit : {1, 0x1B, 0x64, 0x80}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::string bytes = Alternating(first, second);
        ASSERT_EQ(BytesBelow(LoadScanWord(bytes.data()), limit), ExpectedBelow(bytes, limit))
            << "limit " << int{limit} << ", bytes " << first << " and " << second;
      }
    }
  }
}

TEST(ByteScanTest, MarksEqualBytesOnly) {
  for (int value = 0; value < 256; ++value) {
    const std::string bytes = Alternating(value, value ^ 0x80);
    EXPECT_EQ(BytesEqual(LoadScanWord(bytes.data()), static_cast<char>(value)), 0x0080008000800080u)
        << value;
  }
}

}  // namespace
}  // namespace cfgrenum
