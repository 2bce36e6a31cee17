// How fast blocks are classified, next to the reads that bring them in.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "rewriter/block_classifier.h"

namespace cfgrenum {
namespace {

// Blocks start after kClassifierLookbehind zero bytes, so even the first block has that many bytes
// in front of it.
void Classify(benchmark::State& state, BlockPositions (*classify)(const char*, std::size_t)) {
  const std::string text = std::string(kClassifierLookbehind, '\0') + ConfigText(1 << 20);
  const std::size_t size = text.size() - kClassifierLookbehind;
  for (auto _ : state) {
    for (std::size_t at = kClassifierLookbehind; at + kBlockSize <= text.size(); at += kBlockSize) {
      benchmark::DoNotOptimize(classify(text.data() + at, kBlockSize));
    }
  }
  // size / kBlockSize * kBlockSize rounds down to whole blocks, which matches the loop: it never
  // classifies a trailing partial block.
  state.SetBytesProcessed(state.iterations() * (size / kBlockSize * kBlockSize));
}
BENCHMARK_CAPTURE(Classify, tool, ClassifyBlock);
BENCHMARK_CAPTURE(Classify, in_words, ClassifyBlockInWords);

}  // namespace
}  // namespace cfgrenum
