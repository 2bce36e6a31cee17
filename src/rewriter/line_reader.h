// Reads a file as lines through a buffer of 128 bytes.
#ifndef CFGRENUM_REWRITER_LINE_READER_H_
#define CFGRENUM_REWRITER_LINE_READER_H_

#include <cstddef>
#include <string_view>

#include "platform/env.h"
#include "rewriter/block_classifier.h"
#include "rewriter/line.h"

namespace cfgrenum {

// A line ends at LF or CR LF; a CR not followed by LF is dropped. The text
// ends at the end of the file or at the first end-of-text mark (0x1A). A failed
// read makes the failure's code pending and ends the current line.
class LineReader {
 public:
  static constexpr std::size_t kBufferSize = kBlockSize;
  static constexpr char kEndOfText = '\x1A';

  LineReader(Env& env, FileHandle file) : env_(env), file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // True when no line is left: at the end of the file, at the end-of-text
  // mark, or when a read fails. Consumes nothing.
  bool AtEnd() { return !HasByte() || buffer_[next_] == kEndOfText; }

  // The next line; consumes its line end. The bytes stay valid until the next
  // call on the reader: they are the reader's own when the whole line stood in
  // one block, otherwise `spill`'s, which then holds the line.
  std::string_view NextLine(Line& spill);

  // Lines that need no change but perhaps the end of the last one: `bytes`
  // as the output holds them, except that when the last line ended in an LF
  // without CR, `bytes` holds neither and `ends_without_cr` is set.
  struct PlainLines {
    std::string_view bytes;
    bool ends_without_cr = false;
  };

  // Call only at the start of a line. The longest run of whole lines from
  // there that stand in the buffer, each ended by CR LF, with no other CR, no
  // marker and no end-of-text mark, up to and with the first line ended by an
  // LF alone. Consumes them. Reads the next block first when the buffer is
  // used up.
  PlainLines TakePlainLines();

  // Replaces `line` with the next line and consumes its line end.
  void ReadLine(Line& line);

  // Closes the file; a failure makes its code pending.
  void Close();

 private:
  // True when the buffer holds an unread byte, reading the next block once
  // the buffer is used up. False at the end of the file or after a failure.
  bool HasByte() { return next_ < end_ || ReadBlock(); }

  // Reads the next block into the buffer, unless the file has ended or
  // failed; true when that gave at least one byte.
  bool ReadBlock();

  Env& env_;
  FileHandle file_;
  char buffer_[kBufferSize + kClassifierLookahead] = {};
  // Where in the buffer lines break (at LF, CR or the end-of-text mark), and
  // where a run of plain lines stops (at a byte that keeps its line from
  // being plain, such as a CR without its LF, or at the LF of a line without
  // CR, which ends the run with that line).
  BlockBits line_breaks_;
  BlockBits line_feeds_;
  BlockBits lfs_without_cr_;
  BlockBits plain_stops_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool file_exhausted_ = false;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_READER_H_
