#include "rewriter/line_writer.h"

#include <algorithm>
#include <cstring>

#include "failure/io_check.h"

namespace cfgrenum {

bool LineWriter::Flush() {
  const ErrorCode error = env_.Write(file_, buffer_, used_);
  SetPendingError(error);
  refused_ = error != kNoError;
  if (!refused_) used_ = 0;
  return !refused_;
}

void LineWriter::WriteFillingBlocks(std::string_view bytes) {
  while (!bytes.empty() && !refused_) {
    const std::size_t taken = std::min(kBufferSize - used_, bytes.size());
    std::memcpy(buffer_ + used_, bytes.data(), taken);
    used_ += taken;
    bytes.remove_prefix(taken);
    if (used_ == kBufferSize) Flush();
  }
}

bool LineWriter::Finish() {
  if (refused_ || (used_ > 0 && !Flush())) return false;
  const ErrorCode synced = env_.Sync(file_);
  SetPendingError(synced);
  return synced == kNoError;
}

void LineWriter::Close() {
  if (Finish()) SetPendingError(env_.Close(file_));
}

}  // namespace cfgrenum
