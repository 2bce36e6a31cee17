/*
 * Gathers bytes into 128-byte blocks and hands each full block to the system, then the remainder
 * on Finish. The first failed write refuses the writer, so no later byte goes out.
 */
#include "rewriter/line_writer.h"

#include <algorithm>
#include <cstring>

#include "failure/io_check.h"

namespace cfgrenum {

void LineWriter::PassOnFullBlock() {
  const ErrorCode error = env_.Write(file_, arena_ + block_, kBlockSize);
  SetPendingError(error);
  refused_ = error != kNoError;
  if (refused_) return;
  block_ += kBlockSize;
  used_ -= kBlockSize;
  if (block_ == kArenaBlocks * kBlockSize) {
    // Bytes appended past the last block already sit in the spare block behind the arena. Moving
    // them to the front keeps room behind every block.
    std::memmove(arena_, arena_ + block_, used_);
    block_ = 0;
  }
}

void LineWriter::WriteFillingBlocks(std::string_view bytes) {
  while (!bytes.empty() && !refused_) {
    // Taking only what fills the current block makes used_ reach kBlockSize exactly before each
    // pass-on.
    const std::size_t taken = std::min(kBlockSize - used_, bytes.size());
    Append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (used_ == kBlockSize) PassOnFullBlock();
  }
}

void LineWriter::Finish() {
  if (refused_ || used_ == 0) return;
  const ErrorCode error = env_.Write(file_, arena_ + block_, used_);
  SetPendingError(error);
  refused_ = error != kNoError;
  if (!refused_) used_ = 0;
}

}  // namespace cfgrenum
