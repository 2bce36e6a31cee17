#include "rewriter/line_reader.h"

#include <algorithm>
#include <cstring>

#include "failure/io_check.h"

namespace cfgrenum {
namespace {

constexpr char kLineFeed = '\n';

// `piece` itself when nothing of its line came before it, else `spill` with
// `piece` appended.
inline std::string_view Joined(Line& spill, std::string_view piece) {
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
  std::size_t count = 0;
  const ErrorCode error = env_.Read(file_, buffer_ + kBlockStart, kReadSize, &count);
  SetPendingError(error);
  end_ = kBlockStart + count;
  const BlockBytes bytes = ClassifyBlock(buffer_ + kBlockStart, count);
  // A CR that ends the bytes read so far counts as lone until its LF comes.
  const bool cr_before = buffer_[kBlockStart - 1] == '\r';
  BlockBits lfs_without_cr = bytes.line_feeds & ~(bytes.carriage_returns << 1);
  if (cr_before) lfs_without_cr.Remove(0);
  const BlockBits lone_crs = bytes.carriage_returns & ~(bytes.line_feeds >> 1);
  line_feeds_.MoveOn(moved_by, bytes.line_feeds);
  line_breaks_.MoveOn(moved_by, bytes.line_feeds | bytes.carriage_returns | bytes.ends_of_text);
  ends_of_text_.MoveOn(moved_by, bytes.ends_of_text);
  header_anchors_.MoveOn(moved_by, bytes.header_anchors);
  item_anchors_.MoveOn(moved_by, bytes.item_anchors);
  plain_stops_.MoveOn(moved_by, bytes.marker_ends | lone_crs | bytes.ends_of_text | lfs_without_cr);
  if (cr_before && bytes.line_feeds.Has(0)) {  // the CR before was not lone after all
    plain_stops_.Remove(kBlockStart - 1);
  }
  // Once the file has ended, or failed, it is not read again.
  file_exhausted_ = count == 0;
  return count > 0;
}

std::string_view LineReader::NextLine(Line& spill) {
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
    if (byte == kEndOfText) return Joined(spill, piece);  // left unread: it ends the text too
    ++next_;
    if (byte == kLineFeed) return Joined(spill, piece);
    if (next_ < end_ && buffer_[next_] == kLineFeed) {
      ++next_;
      return Joined(spill, piece);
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

LineReader::Run LineReader::TakeRun() {
  if (!HasByte()) return {.bytes = std::string_view(buffer_ + next_, 0)};
  const std::size_t start = next_;
  const std::size_t stop = plain_stops_.First(start);
  // What stops a run is the "g" of a "cfg", an LF without CR, a CR without
  // LF or the end-of-text mark; the byte itself tells which.
  const char stop_byte = stop < end_ ? buffer_[stop] : '\0';
  if (stop_byte == kLineFeed) {
    next_ = stop + 1;
    return {.bytes = std::string_view(buffer_ + start, stop - start), .then = Run::Then::kLineEnd};
  }
  // The line that holds the stop, or that goes on past the bytes read.
  const std::size_t line_start = line_feeds_.PastLast(start, std::min(stop, end_));
  next_ = line_start;
  Run run = {.bytes = std::string_view(buffer_ + start, line_start - start)};
  if (stop_byte != 'g') return run;
  const std::size_t line_feed = line_feeds_.First(stop);
  if (line_feed >= end_) return run;
  for (std::size_t other = plain_stops_.First(stop + 1); other < line_feed;
       other = plain_stops_.First(other + 1)) {
    if (buffer_[other] != 'g') return run;
  }
  const std::size_t line_end = line_feed - (buffer_[line_feed - 1] == '\r');
  run.then = Run::Then::kMarkedLine;
  run.marked_line = std::string_view(buffer_ + line_start, line_end - line_start);
  next_ = line_end;
  return run;
}

bool LineReader::ReadOnForLine() {
  const bool line_goes_on = (line_feeds_ | ends_of_text_).First(next_) >= end_;
  if (!line_goes_on || end_ - next_ > kBlockSize || file_exhausted_) return false;
  ReadBlock();
  return true;
}

void LineReader::ReadLine(Line& line) {
  const std::string_view read = NextLine(line);
  if (read.data() != line.data()) line.assign(read);
}

void LineReader::Close() { SetPendingError(env_.Close(file_)); }

}  // namespace cfgrenum
