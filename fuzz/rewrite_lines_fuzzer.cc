// Arbitrary bytes through reads of arbitrary sizes: rewriting with runs of
// plain lines taken whole must write exactly what rewriting one line at a
// time writes, through the same reads and writes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rewriter/rewrite_lines.h"
#include "short_read_env.h"

namespace cfgrenum {
namespace {

// `rewrite` run over `text` in `env`; the output stays in env.files["out"].
void Run(ShortReadEnv& env, const std::string& text, void (*rewrite)(LineReader&, LineWriter&)) {
  FileHandle in;
  FileHandle out;
  env.OpenInAndOut(text, &in, &out);
  LineReader reader(env, in);
  LineWriter writer(env, out);
  rewrite(reader, writer);
  writer.Close();
}

}  // namespace
}  // namespace cfgrenum

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  const std::vector<std::size_t> sizes = ConsumeReadSizes(data);
  const std::string text = data.ConsumeRemainingBytesAsString();

  ShortReadEnv fast(sizes);
  Run(fast, text, RewriteLines);
  ShortReadEnv one_by_one(sizes);
  Run(one_by_one, text, RewriteLinesOneByOne);

  Check(fast.files["out"] == one_by_one.files["out"], "both paths write the same bytes");
  Check(fast.read_requests == one_by_one.read_requests, "both paths read the same blocks");
  Check(fast.write_sizes == one_by_one.write_sizes, "both paths write the same blocks");
  return 0;
}
