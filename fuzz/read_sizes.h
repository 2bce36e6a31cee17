// The read sizes that a fuzzer input chooses for the in-memory Env.
#ifndef CFGRENUM_FUZZ_READ_SIZES_H_
#define CFGRENUM_FUZZ_READ_SIZES_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <vector>

#include "rewriter/line_reader.h"

namespace cfgrenum {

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

#endif  // CFGRENUM_FUZZ_READ_SIZES_H_
