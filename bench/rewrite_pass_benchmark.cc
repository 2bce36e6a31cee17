// The tool's own work on a whole file: everything but the system calls.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "rewriter/rewrite_pass.h"
#include "text_env.h"

namespace cfgrenum {
namespace {

void Rewrite(benchmark::State& state, const std::string& text) {
  TextEnv env(text);
  for (auto _ : state) {
    env.Rewind();
    RewritePass(env);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
void RewriteInMemory(benchmark::State& state) { Rewrite(state, ConfigText(1 << 20)); }
BENCHMARK(RewriteInMemory);

// The same text with its lines ended by LF alone, as saved on Unix.
void RewriteLfOnlyInMemory(benchmark::State& state) {
  std::string text = ConfigText(1 << 20);
  std::erase(text, '\r');
  Rewrite(state, text);
}
BENCHMARK(RewriteLfOnlyInMemory);

}  // namespace
}  // namespace cfgrenum
