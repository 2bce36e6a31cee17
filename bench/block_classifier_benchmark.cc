// How fast blocks are classified, next to the reads that bring them in.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "rewriter/block_classifier.h"

namespace cfgrenum {
namespace {

void Classify(benchmark::State& state, BlockBytes (*classify)(const char*, std::size_t)) {
  std::string text = ConfigText(1 << 20);
  const std::size_t size = text.size();
  text.append(kClassifierLookahead, '\0');
  for (auto _ : state) {
    for (std::size_t at = 0; at + kBlockSize <= size; at += kBlockSize) {
      benchmark::DoNotOptimize(classify(text.data() + at, kBlockSize));
    }
  }
  state.SetBytesProcessed(state.iterations() * (size / kBlockSize * kBlockSize));
}
BENCHMARK_CAPTURE(Classify, tool, ClassifyBlock);
BENCHMARK_CAPTURE(Classify, portable, ClassifyBlockPortably);

}  // namespace
}  // namespace cfgrenum
