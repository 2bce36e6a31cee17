#include "rewriter/block_classifier.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cfgrenum {
namespace {

// The kernel, for any width of compare. `Lanes` compares Lanes::kWidth bytes
// at once: Load(bytes) takes them in, Equal(lanes, byte) compares each with
// `byte`, Both(a, b) keeps the lanes where a and b hold, and Bits(lanes) gives
// one bit per lane that holds, the first lane's lowest.
template <typename Lanes>
BlockPositions ClassifyWith(const char* block, std::size_t size) {
  static_assert(kBlockSize == 128);
  static_assert(kMarkerStart.size() == 3, "a marker's start is found by its three bytes");
  using Set = std::uint64_t[2];
  Set line_feeds = {}, carriage_returns = {}, ends_of_text = {}, marker_ends = {};
  const auto add = [](Set& set, std::size_t at, auto lanes) {
    set[at / 64] |= std::uint64_t{Lanes::Bits(lanes)} << at % 64;
  };
#pragma GCC unroll 16
  for (std::size_t at = 0; at < kBlockSize; at += Lanes::kWidth) {
    const auto bytes = Lanes::Load(block + at);
    add(line_feeds, at, Lanes::Equal(bytes, '\n'));
    add(carriage_returns, at, Lanes::Equal(bytes, '\r'));
    add(ends_of_text, at, Lanes::Equal(bytes, '\x1A'));
    add(marker_ends, at,
        Lanes::Both(Lanes::Both(Lanes::Equal(Lanes::Load(block + at - 2), kMarkerStart[0]),
                                Lanes::Equal(Lanes::Load(block + at - 1), kMarkerStart[1])),
                    Lanes::Equal(bytes, kMarkerStart[2])));
  }
  const BlockBits in_block = BlockBits::Below(size);
  const auto bits = [&in_block](const Set& set) { return BlockBits(set[0], set[1]) & in_block; };
  return {.line_feeds = bits(line_feeds),
          .carriage_returns = bits(carriage_returns),
          .ends_of_text = bits(ends_of_text),
          .marker_ends = bits(marker_ends)};
}

// Eight bytes in one 64-bit word, the first in the lowest bits. A lane that
// holds has its high bit set.
struct WordLanes {
  using Word = std::uint64_t;
  static constexpr std::size_t kWidth = sizeof(Word);

  static constexpr Word EveryByte(unsigned char byte) { return 0x0101010101010101u * byte; }

  // Written out byte by byte so that it means the same on every machine;
  // compilers turn it into one load where the byte order allows.
  static Word Load(const char* bytes) {
    const auto byte = [bytes](int i) { return Word{static_cast<unsigned char>(bytes[i])}; };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24 | byte(4) << 32 | byte(5) << 40 |
           byte(6) << 48 | byte(7) << 56;
  }

  // A byte of `differ` is 0 exactly when adding 0x7F to its low seven bits
  // leaves its high bit clear and it had none; no carry crosses into the
  // next byte.
  static Word Equal(Word lanes, char byte) {
    const Word differ = lanes ^ EveryByte(static_cast<unsigned char>(byte));
    return ~(((differ & EveryByte(0x7F)) + EveryByte(0x7F)) | differ) & EveryByte(0x80);
  }

  static Word Both(Word a, Word b) { return a & b; }

  // The high bit of byte k moved to bit k.
  static std::uint8_t Bits(Word lanes) {
    return static_cast<std::uint8_t>(((lanes >> 7) * 0x0102040810204080u) >> 56);
  }
};

#ifdef __SSE2__
struct Sse2Lanes {
  static constexpr std::size_t kWidth = sizeof(__m128i);
  static __m128i Load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static __m128i Equal(__m128i lanes, char byte) {
    return _mm_cmpeq_epi8(lanes, _mm_set1_epi8(byte));
  }
  static __m128i Both(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  static std::uint32_t Bits(__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
  }
};
#endif

}  // namespace

// The choice of lanes, made here once for the build: a wider vector than SSE2
// would need a check of the processor at run time, and saves nothing that
// shows beside the 128-byte reads and writes.
BlockPositions ClassifyBlock(const char* block, std::size_t size) {
#ifdef __SSE2__
  return ClassifyWith<Sse2Lanes>(block, size);
#else
  return ClassifyWith<WordLanes>(block, size);
#endif
}

BlockPositions ClassifyBlockInWords(const char* block, std::size_t size) {
  return ClassifyWith<WordLanes>(block, size);
}

}  // namespace cfgrenum
