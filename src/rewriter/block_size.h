// The size of every read and every write but the last: the tool hands the
// file system 128 bytes at a time.
#ifndef CFGRENUM_REWRITER_BLOCK_SIZE_H_
#define CFGRENUM_REWRITER_BLOCK_SIZE_H_

#include <cstddef>

namespace cfgrenum {

constexpr std::size_t kBlockSize = 128;

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_BLOCK_SIZE_H_
