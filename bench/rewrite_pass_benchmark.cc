// The tool's own work on a whole file: everything but the system calls.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "rewriter/rewrite_pass.h"
#include "text_env.h"

namespace cfgrenum {
namespace {

void RewriteInMemory(benchmark::State& state) {
  const std::string text = ConfigText(1 << 20);
  TextEnv env(text);
  for (auto _ : state) {
    env.Rewind();
    RewritePass(env);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(RewriteInMemory);

}  // namespace
}  // namespace cfgrenum
