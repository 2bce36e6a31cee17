// Reads a file as lines, 128 bytes at a time.
#ifndef CFGRENUM_REWRITER_LINE_READER_H_
#define CFGRENUM_REWRITER_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "rewriter/block_bits.h"
#include "rewriter/markers.h"

namespace cfgrenum {

// The bytes of one input line without its line end. Never holds LF, CR or the
// end-of-text mark; any other byte, NUL included, is kept as it is.
using Line = std::string;

// A line ends at LF or CR LF; a CR not followed by LF is dropped. The text
// ends at the end of the file or at the first end-of-text mark (0x1A). A failed
// read makes the failure's code pending and ends the current line and the
// text. Each block is read once: when the bytes before it are used up, or
// when the line that they cut needs it.
class LineReader {
 public:
  // The most that one read asks for.
  static constexpr std::size_t kReadSize = kBlockSize;

  LineReader(Env& env, FileHandle file) : env_(env), file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // What one call of NextLines takes, in the order of the text.
  struct Lines {
    enum class Then {
      kLine,  // `line`, whose line end is consumed
      kEnd,   // the end of the text: no line is left
      // The next line waits for the next call: taking it may mean reading
      // on, which would move the buffer under `plain`.
      kNextLineWaits,
    };
    // Whole lines, each ended by CR LF, that go out as they stand: they hold
    // no lone CR, no end-of-text mark and no "cfg", which begins every marker.
    std::string_view plain;
    Then then = Then::kEnd;
    std::string_view line = {};  // without its line end
    LineScan scan = {};          // what `line` holds
  };

  // Takes the run of plain lines that the bytes read so far hold from the
  // reader's position on, then the line after them. A line that the bytes read
  // so far cut is read on for until it stands whole in the buffer, or, when it
  // is too long for that or holds a lone CR, copied into `spill` piece by
  // piece; it then views `spill`. The views are valid until the next call on
  // the reader.
  Lines NextLines(Line& spill);

 private:
  // True when no line is left: at the end of the file, at the end-of-text
  // mark, or when a read fails. Consumes nothing.
  bool AtEnd() { return !HasByte() || buffer_[next_] == kEndOfText; }

  // True when the buffer holds an unread byte, reading the next block once
  // the buffer is used up. False at the end of the file or after a failure.
  bool HasByte() { return next_ < end_ || ReadBlock(); }

  // Reads the next block into the buffer, unless the file has ended or
  // failed; true when that gave at least one byte. The block read before
  // moves to the buffer's first half.
  bool ReadBlock();

  // What the line at the reader's position needs before it can be taken.
  enum class LineNeeds {
    kNothing,    // it stands whole in the buffer
    kMoreBytes,  // it goes on past the bytes read, and fits beside them
    kSpill,      // it holds a lone CR, or is too long to stand whole
  };
  // The one place that decides it.
  // Requires: the buffer holds an unread byte.
  LineNeeds WhatLineNeeds() const;

  // Takes the line that stands whole at the reader's position into `lines`.
  void TakeWholeLine(Lines& lines);
  // Takes the line at the reader's position, piece by piece, into `spill`, and
  // gives it: a view of the buffer instead when it stood in one piece.
  std::string_view TakeLineInPieces(Line& spill);

  static constexpr char kEndOfText = '\x1A';
  // Where the current block starts in the buffer; the bytes before it are
  // the end of the text before the current block.
  static constexpr std::size_t kBlockStart = kBlockSize;

  Env& env_;
  FileHandle file_;
  char buffer_[kWindowSize] = {};
  // Where the bytes that matter stand in the buffer. A CR counts as lone when
  // no LF follows it in the bytes read.
  WindowBits line_breaks_;  // LF, CR and the end-of-text mark
  WindowBits line_stops_;   // LF, the end-of-text mark and a lone CR: a line's text ends there
  // Bytes that keep their line from going out as it stands: the "g" of a
  // "cfg", a lone CR, an LF without CR, the end-of-text mark.
  WindowBits line_changes_;
  WindowBits marker_ends_;  // the "g" of each "cfg"
  std::size_t next_ = kBlockStart;
  std::size_t end_ = kBlockStart;
  bool file_exhausted_ = false;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_REWRITER_LINE_READER_H_
