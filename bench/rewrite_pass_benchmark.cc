// The tool's own work on a whole file: everything but the system calls.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "memory_env.h"
#include "rewriter/rewrite_pass.h"
#include "tool_texts.h"

namespace cfgrenum {
namespace {

void Rewrite(benchmark::State& state, const std::string& text) {
  MemoryEnv env;
  env.drop_writes = true;
  for (auto _ : state) {
    state.PauseTiming();
    env.files[kInput] = text;
    env.StartOver();
    state.ResumeTiming();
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
