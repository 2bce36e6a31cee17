// The classifiers of an x86-64 build: SSE2, which every such processor has,
// and wider ones where the processor has them.
#include <emmintrin.h>

#include <cstdint>

#include "rewriter/block_classifier.h"
#include "rewriter/classify_words_x86.h"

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
  static void Store(BlockWords::Set& set, std::uint64_t low, std::uint64_t high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(set),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
  }
};

std::vector<BlockClassifier> FindUsable() {
  std::vector<BlockClassifier> usable;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) usable.push_back({"avx512bw", ClassifyWordsAvx512});
  if (__builtin_cpu_supports("avx2")) usable.push_back({"avx2", ClassifyWordsAvx2});
  usable.push_back({"sse2", ClassifyWordsWith<Sse2Lanes>});
  usable.push_back(kPortableClassifier);
  return usable;
}

}  // namespace

const std::vector<BlockClassifier>& UsableClassifiers() {
  static const std::vector<BlockClassifier> usable = FindUsable();
  return usable;
}

}  // namespace cfgrenum
