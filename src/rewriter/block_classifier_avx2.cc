// ClassifyWords with AVX2: thirty-two bytes compared at once. Built with
// AVX2 enabled, so it shares nothing with the rest of the tool.
#include <immintrin.h>

#include <cstdint>

#include "rewriter/classify_words_x86.h"

namespace cfgrenum {
namespace {

struct Avx2Lanes {
  static constexpr std::size_t kWidth = sizeof(__m256i);
  static __m256i Load(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  static __m256i Equal(__m256i lanes, char byte) {
    return _mm256_cmpeq_epi8(lanes, _mm256_set1_epi8(byte));
  }
  static __m256i Both(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
  static std::uint32_t Bits(__m256i lanes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
  }
  static void Store(BlockWords::Set& set, std::uint64_t low, std::uint64_t high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(set),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
  }
};

}  // namespace

void ClassifyWordsAvx2(const char* block, BlockWords& words) {
  ClassifyWordsWith<Avx2Lanes>(block, words);
}

}  // namespace cfgrenum
