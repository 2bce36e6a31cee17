#include "rewriter/line_reader.h"

#include <algorithm>
#include <cstring>

#include "failure/io_check.h"
#include "rewriter/block_classifier.h"

namespace cfgrenum {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// The line that `piece` ends: `piece` itself when nothing of its line came
// before it, else `spill` with `piece` appended.
inline std::string_view LineEndedBy(Line& spill, std::string_view piece) {
  return spill.empty() ? piece : std::string_view(spill.append(piece));
}

}  // namespace

bool LineReader::ReadBlock() {
  if (file_exhausted_) return false;
  // The current block, however short, becomes the one before: it moves so
  // that it ends where the next one starts.
  const std::size_t moved_by = end_ - kBlockStart;
  if (moved_by == kBlockSize) {  // a whole block: a copy of fixed size, made inline
    std::memcpy(buffer_, buffer_ + kBlockStart, kBlockSize);
  } else {
    std::memmove(buffer_, buffer_ + moved_by, kBlockStart);
  }
  next_ -= moved_by;
  static_assert(kClassifierLookbehind <= kBlockStart && kBlockStart + kBlockSize <= kWindowSize,
                "the classifier reads the bytes before the block and the whole block");
  std::size_t count = 0;
  const ErrorCode error = env_.Read(file_, buffer_ + kBlockStart, kReadSize, &count);
  SetPendingError(error);
  end_ = kBlockStart + count;
  const BlockPositions found = ClassifyBlock(buffer_ + kBlockStart, count);
  // A CR that ends the bytes read counts as lone, and the LF after it in the
  // next block as one without CR: the line that holds that CR is taken piece
  // by piece, which reads on to see what follows it, and takes that LF too.
  const BlockBits lfs_without_cr = found.line_feeds & ~(found.carriage_returns << 1);
  const BlockBits lone_crs = found.carriage_returns & ~(found.line_feeds >> 1);
  line_breaks_.MoveOn(moved_by, found.line_feeds | found.carriage_returns | found.ends_of_text);
  line_stops_.MoveOn(moved_by, found.line_feeds | found.ends_of_text | lone_crs);
  line_changes_.MoveOn(moved_by,
                       found.marker_ends | lone_crs | found.ends_of_text | lfs_without_cr);
  marker_ends_.MoveOn(moved_by, found.marker_ends);
  // Once the file has ended, or failed, it is not read again.
  file_exhausted_ = count == 0;
  return count > 0;
}

LineReader::Lines LineReader::NextLines(Line& spill) {
  using Then = Lines::Then;
  for (;;) {
    if (AtEnd()) return {.plain = {}, .then = Then::kEnd};
    const std::size_t start = next_;
    // Before the first change, a line stops only at its LF.
    next_ = line_stops_.PastLast(start, std::min(line_changes_.First(start), end_));
    Lines lines = {.plain = std::string_view(buffer_ + start, next_ - start)};
    if (next_ < end_ && buffer_[next_] == kEndOfText) return lines;
    const LineNeeds needs = next_ < end_ ? WhatLineNeeds() : LineNeeds::kMoreBytes;
    if (needs == LineNeeds::kNothing) {
      lines.then = Then::kLine;
      TakeWholeLine(lines);
      return lines;
    }
    if (!lines.plain.empty()) {
      lines.then = Then::kNextLineWaits;
      return lines;
    }
    if (needs == LineNeeds::kSpill) {
      lines.then = Then::kLine;
      lines.line = TakeLineInPieces(spill);
      lines.scan = ScanLine(lines.line);
      return lines;
    }
    // The line that the bytes read so far cut, and the lines after it, are
    // looked at anew with the next block.
    ReadBlock();
  }
}

LineReader::LineNeeds LineReader::WhatLineNeeds() const {
  const std::size_t stop = line_stops_.First(next_);
  if (stop < end_) {
    return buffer_[stop] == kCarriageReturn ? LineNeeds::kSpill : LineNeeds::kNothing;
  }
  if (file_exhausted_) return LineNeeds::kNothing;  // the end of the file ends it
  // Reading on moves the buffer by the bytes of the current block.
  return end_ - next_ <= kBlockSize ? LineNeeds::kMoreBytes : LineNeeds::kSpill;
}

void LineReader::TakeWholeLine(Lines& lines) {
  const std::size_t begin = next_;
  // An LF, the end-of-text mark, or the end of the file.
  const std::size_t stop = std::min(line_stops_.First(begin), end_);
  std::size_t end = stop;
  if (stop < end_ && buffer_[stop] == kLineFeed) {
    next_ = stop + 1;
    if (stop > begin && buffer_[stop - 1] == kCarriageReturn) --end;
  } else {
    next_ = stop;  // an end-of-text mark stays unread: it ends the text too
  }
  lines.line = std::string_view(buffer_ + begin, end - begin);
  // The classifier has found every "cfg" already.
  lines.scan = ScanLineWith(lines.line, [this, begin](std::size_t from) {
    return marker_ends_.First(begin + from) - begin;
  });
}

std::string_view LineReader::TakeLineInPieces(Line& spill) {
  spill.clear();
  while (HasByte()) {
    const char* begin = buffer_ + next_;
    const char* stop = buffer_ + std::min(line_breaks_.First(next_), end_);
    const std::string_view piece(begin, stop - begin);
    next_ = stop - buffer_;
    if (next_ == end_) {
      spill.append(piece);  // the line goes on in the next block
      continue;
    }
    const char byte = buffer_[next_];
    if (byte == kEndOfText) return LineEndedBy(spill, piece);  // left unread: it ends the text too
    ++next_;
    if (byte == kLineFeed) return LineEndedBy(spill, piece);
    if (next_ < end_ && buffer_[next_] == kLineFeed) {
      ++next_;
      return LineEndedBy(spill, piece);
    }
    // A lone CR, or one whose LF may be in the next block: either way the
    // buffer may be refilled before the line is complete.
    spill.append(piece);
    if (HasByte() && buffer_[next_] == kLineFeed) {
      ++next_;
      return spill;
    }
  }
  return spill;
}

}  // namespace cfgrenum
