// A memory Env whose reads give at most the next of a list of sizes, round
// and round, and the fuzzer input that chooses them.
#ifndef CFGRENUM_FUZZ_SHORT_READ_ENV_H_
#define CFGRENUM_FUZZ_SHORT_READ_ENV_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "memory_env.h"
#include "rewriter/line_reader.h"

namespace cfgrenum {

class ShortReadEnv : public MemoryEnv {
 public:
  explicit ShortReadEnv(std::vector<std::size_t> sizes) : sizes_(std::move(sizes)) {}

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    longest_read = sizes_[reads_++ % sizes_.size()];
    return MemoryEnv::Read(file, buffer, capacity, count);
  }

 private:
  std::vector<std::size_t> sizes_;
  std::size_t reads_ = 0;
};

// Read sizes from the end of the fuzzer's input: seeds end with the sizes,
// one byte each, and then their number.
inline std::vector<std::size_t> ConsumeReadSizes(FuzzedDataProvider& data) {
  std::vector<std::size_t> sizes(data.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::size_t& read_size : sizes) {
    read_size = data.ConsumeIntegralInRange<std::size_t>(1, 2 * LineReader::kReadSize);
  }
  return sizes;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_FUZZ_SHORT_READ_ENV_H_
