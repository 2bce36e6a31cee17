// Arbitrary bytes through reads of arbitrary sizes: the line reader must take
// the same lines as a split of the whole text, and find in each what a scan of
// its every byte finds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "memory_env.h"
#include "read_sizes.h"
#include "rewrite_model.h"
#include "rewriter/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  // Read sizes come off the end of the input first, and the remaining bytes become the text.
  const std::vector<std::size_t> sizes = ConsumeReadSizes(data);
  MemoryEnv env;
  env.read_sizes = sizes;
  const std::string text = data.ConsumeRemainingBytesAsString();

  FileHandle in;
  FileHandle out;
  env.OpenInAndOut(text, &in, &out);
  LineReader reader(env, in);
  std::vector<std::string> lines;
  Line spill;
  using Then = LineReader::Lines::Then;
  // The loop starts from a value other than kEnd so that it runs at least once. Each round splits
  // the plain lines and, on kLine, adds the single line.
  for (Then then = Then::kNextLineWaits; then != Then::kEnd;) {
    // A reader that returned again and again without taking bytes would pile up more lines than
    // the text has bytes, so this check stops it.
    Check(lines.size() <= text.size(), "every line takes up at least one byte");
    const LineReader::Lines taken = reader.NextLines(spill);
    // For example, plain text "a\r\nb\r\n" gives "a" and then "b", with `at` moving past each CR
    // LF.
    for (std::size_t at = 0; at < taken.plain.size();) {
      const std::size_t end = taken.plain.find("\r\n", at);
      Check(end != taken.plain.npos, "plain lines end with CR LF");
      lines.emplace_back(taken.plain.substr(at, end - at));
      at = end + 2;
    }
    if (taken.then == Then::kLine) {
      lines.emplace_back(taken.line);
      const LineScan scan = ScanLine(taken.line);
      Check(taken.scan.header == scan.header && taken.scan.item == scan.item &&
                taken.scan.header_anchor == scan.header_anchor &&
                taken.scan.item_anchor == scan.item_anchor,
            "the line's scan is that of its every byte");
    }
    then = taken.then;
  }
  // Together these checks fix both content and cost: the same lines as SplitLines, and exactly
  // LeastReads reads for these sizes.
  Check(lines == SplitLines(text), "the lines are those of the whole-text split");
  Check(env.read_requests.size() == LeastReads(text, sizes), "no read beyond the least");
  return 0;
}
