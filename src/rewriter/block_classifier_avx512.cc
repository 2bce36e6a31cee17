// ClassifyWords with AVX-512 BW: sixty-four bytes compared at once, each
// compare giving its bits directly. Built with AVX-512 BW enabled, so it
// shares nothing with the rest of the tool.
#include <immintrin.h>

#include <cstdint>

#include "rewriter/classify_words_x86.h"

namespace cfgrenum {
namespace {

struct Avx512Lanes {
  static constexpr std::size_t kWidth = sizeof(__m512i);
  static __m512i Load(const char* bytes) { return _mm512_loadu_si512(bytes); }
  static __mmask64 Equal(__m512i lanes, char byte) {
    return _mm512_cmpeq_epi8_mask(lanes, _mm512_set1_epi8(byte));
  }
  static __mmask64 Both(__mmask64 a, __mmask64 b) { return a & b; }
  static std::uint64_t Bits(__mmask64 lanes) { return lanes; }
  static void Store(BlockWords::Set& set, std::uint64_t low, std::uint64_t high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(set),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
  }
};

}  // namespace

void ClassifyWordsAvx512(const char* block, BlockWords& words) {
  ClassifyWordsWith<Avx512Lanes>(block, words);
}

}  // namespace cfgrenum
