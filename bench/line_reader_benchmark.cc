// How fast lines are taken out of 128-byte reads, next to the reads alone.
#include <benchmark/benchmark.h>

#include <string>

#include "config_text.h"
#include "memory_env.h"
#include "rewriter/line_reader.h"

namespace cfgrenum {
namespace {

constexpr std::size_t kTextSize = 1 << 20;

const std::string& TypicalText() {
  static const std::string text = ConfigText(kTextSize);
  return text;
}

// Lines of 64 KB each, to show the cost of growing a line across many reads.
const std::string& LongLinesText() {
  static const std::string text = [] {
    std::string text;
    while (text.size() < kTextSize) text += OneLineConfigText(64 << 10) + "\r\n";
    return text;
  }();
  return text;
}

void ReadLines(benchmark::State& state, const std::string& (*text)()) {
  MemoryEnv env;
  FileHandle in;
  FileHandle out;
  env.OpenInAndOut(text(), &in, &out);
  Line spill;
  for (auto _ : state) {
    env.StartOver();
    LineReader reader(env, in);
    LineReader::Lines lines;
    do {
      lines = reader.NextLines(spill);
      benchmark::DoNotOptimize(lines);
    } while (lines.then != LineReader::Lines::Then::kEnd);
  }
  state.SetBytesProcessed(state.iterations() * text().size());
}
BENCHMARK_CAPTURE(ReadLines, typical, TypicalText);
BENCHMARK_CAPTURE(ReadLines, long_lines, LongLinesText);

// The floor for ReadLines: the same 128-byte reads with nothing done to them.
void ReadBlocks(benchmark::State& state) {
  MemoryEnv env;
  FileHandle in;
  FileHandle out;
  env.OpenInAndOut(TypicalText(), &in, &out);
  char buffer[LineReader::kReadSize];
  for (auto _ : state) {
    env.StartOver();
    std::size_t count = 0;
    do {
      env.Read(in, buffer, sizeof buffer, &count);
      benchmark::DoNotOptimize(buffer);
    } while (count > 0);
  }
  state.SetBytesProcessed(state.iterations() * TypicalText().size());
}
BENCHMARK(ReadBlocks);

}  // namespace
}  // namespace cfgrenum
