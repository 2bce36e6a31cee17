// How fast typical lines are renumbered, by kind of line.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "config_text.h"
#include "rewriter/line_reader.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum {
namespace {

enum class Kind { kAll, kPlain, kDeclaration };

bool IsDeclaration(std::string_view line) {
  return line.find("cfghdr") != line.npos || line.find("cfgcbox") != line.npos;
}

std::vector<Line> TypicalLines(Kind kind) {
  const std::string text = ConfigText(1 << 20);
  std::vector<Line> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    const std::string_view line(text.data() + start, end - start);
    if (kind == Kind::kAll || (kind == Kind::kDeclaration) == IsDeclaration(line)) {
      lines.emplace_back(line);
    }
  }
  return lines;
}

// As the rewrite pass calls it: on a view of the line as read, into a head
// and a view of its tail.
void Renumber(benchmark::State& state, Kind kind) {
  const std::vector<Line> lines = TypicalLines(kind);
  std::size_t bytes = 0;
  for (const Line& line : lines) bytes += line.size();
  char head[RenumberedLine::kHeadCapacity];
  RenumberedLine renumbered{head};
  DecimalCounter counter;
  for (auto _ : state) {
    for (const Line& line : lines) {
      RenumberLine(line, ScanLine(line), renumbered, counter);
      benchmark::DoNotOptimize(renumbered);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(Renumber, typical, Kind::kAll);
BENCHMARK_CAPTURE(Renumber, plain_lines, Kind::kPlain);
BENCHMARK_CAPTURE(Renumber, declarations, Kind::kDeclaration);

}  // namespace
}  // namespace cfgrenum
