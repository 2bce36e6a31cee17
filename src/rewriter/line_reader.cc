#include "rewriter/line_reader.h"

#include <algorithm>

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
  std::size_t count = 0;
  const ErrorCode error = env_.Read(file_, buffer_, kBufferSize, &count);
  SetPendingError(error);
  next_ = 0;
  end_ = count;
  const BlockBytes bytes = ClassifyBlock(buffer_, count);
  const BlockBits lone_crs = bytes.carriage_returns & ~(bytes.line_feeds >> 1);
  line_breaks_ = bytes.line_feeds | bytes.carriage_returns | bytes.ends_of_text;
  line_feeds_ = bytes.line_feeds;
  lfs_without_cr_ = bytes.line_feeds & ~(bytes.carriage_returns << 1);
  plain_stops_ = bytes.marker_starts | bytes.ends_of_text | lone_crs | lfs_without_cr_;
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

LineReader::PlainLines LineReader::TakePlainLines() {
  if (!HasByte()) return {std::string_view(buffer_ + next_, 0)};
  const std::size_t start = next_;
  const std::size_t stop = plain_stops_.First(start);
  if (stop < kBufferSize && lfs_without_cr_.Has(stop)) {
    next_ = stop + 1;
    return {std::string_view(buffer_ + start, stop - start), true};
  }
  next_ = line_feeds_.PastLast(start, stop);
  return {std::string_view(buffer_ + start, next_ - start)};
}

void LineReader::ReadLine(Line& line) {
  const std::string_view read = NextLine(line);
  if (read.data() != line.data()) line.assign(read);
}

void LineReader::Close() { SetPendingError(env_.Close(file_)); }

}  // namespace cfgrenum
