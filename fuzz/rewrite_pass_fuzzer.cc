// Arbitrary bytes through reads of arbitrary sizes: the pass must write what
// the whole-text model writes, reading and writing no more often than the
// 128-byte rule allows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "memory_env.h"
#include "read_sizes.h"
#include "rewrite_model.h"
#include "rewriter/rewrite_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  const std::vector<std::size_t> sizes = ConsumeReadSizes(data);
  const std::string text = data.ConsumeRemainingBytesAsString();

  MemoryEnv env;
  env.read_sizes = sizes;
  env.files["config_data.c"] = text;
  RewritePass(env);

  const std::string& written = env.files["config_data.c"];
  Check(written == RewrittenText(text), "the pass writes what the model writes");
  Check(env.read_requests.size() == LeastReads(text, sizes), "no read beyond the least");
  for (std::size_t asked : env.read_requests) {
    Check(asked == LineReader::kReadSize, "every read asks for one block");
  }
  Check(env.write_sizes == LeastWrites(written.size()), "blocks of 128 bytes, then the rest");
  return 0;
}
