// How fast blocks are classified, next to the reads that bring them in.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "rewriter/block_classifier.h"

namespace cfgrenum {
namespace {

void Classify(benchmark::State& state, const BlockClassifier& classifier) {
  const std::string text = std::string(kClassifierLookbehind, '\0') + ConfigText(1 << 20);
  const std::size_t size = text.size() - kClassifierLookbehind;
  for (auto _ : state) {
    for (std::size_t at = kClassifierLookbehind; at + kBlockSize <= text.size(); at += kBlockSize) {
      benchmark::DoNotOptimize(classifier.Classify(text.data() + at, kBlockSize));
    }
  }
  state.SetBytesProcessed(state.iterations() * (size / kBlockSize * kBlockSize));
}
// Classify/<name> for every classifier this processor can run.
const bool registered = [] {
  for (const BlockClassifier& classifier : UsableClassifiers()) {
    benchmark::RegisterBenchmark((std::string("Classify/") + classifier.name).c_str(), Classify,
                                 classifier);
  }
  return true;
}();

}  // namespace
}  // namespace cfgrenum
