// Writes a file through a buffer of 128 bytes.
#ifndef CFGRENUM_REWRITER_LINE_WRITER_H_
#define CFGRENUM_REWRITER_LINE_WRITER_H_

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/env.h"

namespace cfgrenum {

// Hands the bytes to the system in blocks of exactly 128 as soon as a block
// is full, and the rest on Close. Failures make their code pending. A refused
// block ends the writer: it is not offered again, and nothing after it is
// written or closed. Bytes still in the buffer when the writer is dropped
// without Close are never written.
class LineWriter {
 public:
  static constexpr std::size_t kBufferSize = 128;
  static constexpr std::string_view kLineEnd = "\r\n";

  LineWriter(Env& env, FileHandle file) : env_(env), file_(file) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Appends `bytes`; does nothing once a block has been refused. Inline for
  // the common case, bytes that leave the block unfilled.
  void Write(std::string_view bytes) {
    if (bytes.size() < kBufferSize - used_ && !refused_) {
      std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      WriteFillingBlocks(bytes);
    }
  }

  // Appends `head`, `tail` and CR LF, as three calls of Write would, with one
  // test of the room left for the common case.
  void WriteLine(std::string_view head, std::string_view tail) {
    const std::size_t size = head.size() + tail.size() + kLineEnd.size();
    if (size < kBufferSize - used_ && !refused_) {
      char* at = buffer_ + used_;
      std::memcpy(at, head.data(), head.size());
      at += head.size();
      std::memcpy(at, tail.data(), tail.size());
      at += tail.size();
      std::memcpy(at, kLineEnd.data(), kLineEnd.size());
      used_ += size;
    } else {
      Write(head);
      Write(tail);
      Write(kLineEnd);
    }
  }

  // Writes what the buffer holds and puts the file on the storage device,
  // stopping at the first step that fails; does nothing once a block has been
  // refused. The file stays open. True when every step succeeded.
  bool Finish();

  // Finish, then closes the file if that succeeded.
  void Close();

 private:
  void WriteFillingBlocks(std::string_view bytes);

  // Hands the buffered bytes to the system; false when that fails.
  bool Flush();

  Env& env_;
  FileHandle file_;
  char buffer_[kBufferSize];
  std::size_t used_ = 0;
  bool refused_ = false;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_WRITER_H_
