// Reads a file as lines, 128 bytes at a time.
#ifndef CFGRENUM_REWRITER_LINE_READER_H_
#define CFGRENUM_REWRITER_LINE_READER_H_

#include <cstddef>
#include <string_view>

#include "platform/env.h"
#include "rewriter/block_classifier.h"
#include "rewriter/line.h"
#include "rewriter/line_scan.h"

namespace cfgrenum {

// A line ends at LF or CR LF; a CR not followed by LF is dropped. The text
// ends at the end of the file or at the first end-of-text mark (0x1A). A failed
// read makes the failure's code pending and ends the current line.
class LineReader {
 public:
  // The most that one read asks for.
  static constexpr std::size_t kReadSize = kBlockSize;
  static constexpr char kEndOfText = '\x1A';

  LineReader(Env& env, FileHandle file) : env_(env), file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // True when no line is left: at the end of the file, at the end-of-text
  // mark, or when a read fails. Consumes nothing.
  bool AtEnd() { return !HasByte() || buffer_[next_] == kEndOfText; }

  // The next line; consumes its line end. The bytes stay valid until the next
  // call on the reader: they are the reader's own when the whole line stood in
  // its buffer, otherwise `spill`'s, which then holds the line.
  std::string_view NextLine(Line& spill);

  // What the reader found from its position on: bytes that go to the output
  // as they stand, and then what comes after them.
  struct Run {
    enum class Then {
      kLineEnd,     // an LF without CR, consumed: the output's line end
      kMarkedLine,  // `marked_line`, which holds a "cfg", consumed but for its line end
      kOther,       // the start of a line to be read by NextLine or ReadOnForLine
    };
    std::string_view bytes;
    Then then = Then::kOther;
    std::string_view marked_line = {};  // without its line end
  };

  // Call at the start of a line, or at the line end of a marked line. Takes
  // the longest run of whole lines that stand in the buffer, each ended by CR
  // LF, with no other CR, no marker and no end-of-text mark; then, when the
  // next line is ended by an LF alone, its text and that LF; or else, when
  // the next line holds a "cfg", which begins every marker, but no CR or
  // end-of-text mark, and stands whole in the buffer, that line. Reads the next block first when
  // the buffer is used up. The views are valid until the next call on the reader.
  Run TakeRun();

  // What the marked line that TakeRun gave last holds.
  LineScan ScanMarkedLine(std::string_view marked_line) const {
    // All that stops a run in a marked line is the end of a "cfg".
    return ScanLine(marked_line, {plain_stops_, header_anchors_, item_anchors_,
                                  static_cast<std::size_t>(marked_line.data() - buffer_)});
  }

  // Call only at the start of a line. When the line goes on past the bytes
  // read so far, and would still stand whole in the buffer with the next
  // block, reads that block and gives true.
  bool ReadOnForLine();

  // Replaces `line` with the next line and consumes its line end.
  void ReadLine(Line& line);

  // Closes the file; a failure makes its code pending.
  void Close();

 private:
  // True when the buffer holds an unread byte, reading the next block once
  // the buffer is used up. False at the end of the file or after a failure.
  bool HasByte() { return next_ < end_ || ReadBlock(); }

  // Reads the next block into the buffer, unless the file has ended or
  // failed; true when that gave at least one byte. The block read before
  // moves to the buffer's first half.
  bool ReadBlock();

  // Where the current block starts in the buffer; the bytes before it are
  // the end of the text before the current block.
  static constexpr std::size_t kBlockStart = kBlockSize;

  Env& env_;
  FileHandle file_;
  char buffer_[kWindowSize] = {};
  // What the classifier found in the buffer; then where a run of plain lines
  // stops: at a byte that keeps its line from being plain (the "g" of a
  // "cfg", a CR without its LF, the end-of-text mark), or at the LF of a
  // line without CR, which ends the run with that line.
  WindowBits line_feeds_;
  WindowBits line_breaks_;  // LF, CR and the end-of-text mark
  WindowBits ends_of_text_;
  WindowBits header_anchors_;
  WindowBits item_anchors_;
  WindowBits plain_stops_;
  std::size_t next_ = kBlockStart;
  std::size_t end_ = kBlockStart;
  bool file_exhausted_ = false;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_READER_H_
