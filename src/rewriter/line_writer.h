// Writes a file in blocks of 128 bytes.
#ifndef CFGRENUM_REWRITER_LINE_WRITER_H_
#define CFGRENUM_REWRITER_LINE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/env.h"
#include "rewriter/block_size.h"

namespace cfgrenum {

// Hands the bytes to the system in blocks of exactly 128 as soon as a block
// is full, and the rest on Finish. Failures make their code pending. A refused
// block ends the writer: it is not offered again, and nothing after it is
// written. Bytes still in the buffer when the writer is dropped without
// Finish are never written. The file is never closed here: its owner does
// that.
class LineWriter {
 public:
  static constexpr std::string_view kLineEnd = "\r\n";
  // The bytes that Room gives.
  static constexpr std::size_t kRoomSize = kBlockSize;

  LineWriter(Env& env, FileHandle file) : env_(env), file_(file) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Appends `bytes`; does nothing once a block has been refused. Inline for
  // the common case, a piece no longer than a block.
  void Write(std::string_view bytes) {
    if (bytes.size() <= kBlockSize && !refused_) {
      Append(bytes);
      if (used_ >= kBlockSize) PassOnFullBlock();
    } else {
      WriteFillingBlocks(bytes);
    }
  }

  // kRoomSize bytes of room for a line's head behind what has been written,
  // valid until the next call on the writer, so that the head can be made
  // where it is to go.
  char* Room() { return arena_ + block_ + used_; }

  // Writes the first `head_size` bytes made in Room, then `tail`, then CR LF;
  // does nothing once a block has been refused.
  // Requires: `head_size` is at most kRoomSize.
  void WriteLine(std::size_t head_size, std::string_view tail) {
    if (refused_) return;
    used_ += head_size;
    if (used_ >= kBlockSize) PassOnFullBlock();
    if (tail.size() + kLineEnd.size() <= kBlockSize && !refused_) {  // the common case
      Append(tail);
      Append(kLineEnd);
      if (used_ >= kBlockSize) PassOnFullBlock();
    } else {
      Write(tail);
      Write(kLineEnd);
    }
  }

  // Writes what the buffer holds, making the code of a failure pending; does
  // nothing once a block has been refused. The file stays open.
  void Finish();

 private:
  // Copies `bytes`, at most a block of them, behind what the block being
  // filled holds. Copies of a few fixed sizes, which need no call, cover any
  // size.
  void Append(std::string_view bytes) {
    char* to = Room();
    const char* from = bytes.data();
    const std::size_t size = bytes.size();
    used_ += size;
    const auto copy_ends = [to, from, size](auto chunk) {
      constexpr std::size_t kChunk = sizeof(chunk);
      for (std::size_t at = 0; at + kChunk < size; at += kChunk) {
        std::memcpy(&chunk, from + at, kChunk);
        std::memcpy(to + at, &chunk, kChunk);
      }
      std::memcpy(&chunk, from + size - kChunk, kChunk);
      std::memcpy(to + size - kChunk, &chunk, kChunk);
    };
    struct Sixteen {
      char bytes[16];
    };
    if (size >= sizeof(Sixteen)) {
      copy_ends(Sixteen{});
    } else if (size >= sizeof(std::uint64_t)) {
      copy_ends(std::uint64_t{});
    } else if (size >= sizeof(std::uint32_t)) {
      copy_ends(std::uint32_t{});
    } else {
      for (std::size_t at = 0; at < size; ++at) to[at] = from[at];
    }
  }

  void WriteFillingBlocks(std::string_view bytes);

  // Hands the block being filled to the system and goes on with the bytes
  // behind it; refuses the writer when that fails.
  void PassOnFullBlock();

  Env& env_;
  FileHandle file_;
  // Blocks are filled one after the other along the arena, so that what a
  // piece writes past the end of one block is already where the next one
  // begins; only at the arena's end are those bytes moved to its front.
  // Behind every block there is room for one more piece.
  static constexpr std::size_t kArenaBlocks = 16;
  char arena_[(kArenaBlocks + 1) * kBlockSize];
  std::size_t block_ = 0;  // where in the arena the block being filled starts
  std::size_t used_ = 0;   // bytes in that block
  bool refused_ = false;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_WRITER_H_
