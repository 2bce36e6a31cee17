// ClassifyBlock with SSE2, which every x86-64 processor has: sixteen bytes
// compared at once.
#include <emmintrin.h>

#include <cstdint>

#include "rewriter/block_classifier.h"
#include "rewriter/classify_block_with.h"

namespace cfgrenum {
namespace {

struct Sse2Lanes {
  static constexpr std::size_t kWidth = sizeof(__m128i);
  static __m128i Load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static __m128i Equal(__m128i lanes, char byte) {
    return _mm_cmpeq_epi8(lanes, _mm_set1_epi8(byte));
  }
  static __m128i Both(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  // Its upper sixteen bits are clear.
  static std::uint32_t Bits(__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
  }
};

}  // namespace

BlockBytes ClassifyBlock(const char* block, std::size_t size) {
  return ClassifyBlockWith<Sse2Lanes>(block, size);
}

}  // namespace cfgrenum
