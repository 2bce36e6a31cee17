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
  const BlockBits lfs_without_cr = bytes.line_feeds & ~(bytes.carriage_returns << 1);
  line_breaks_ = bytes.line_feeds | bytes.carriage_returns | bytes.ends_of_text;
  line_feeds_ = bytes.line_feeds;
  plain_stops_ = bytes.marker_starts | bytes.ends_of_text | lone_crs | lfs_without_cr;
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

std::string_view LineReader::TakePlainLines() {
  const std::size_t run_end =
      HasByte() ? line_feeds_.PastLast(next_, plain_stops_.First(next_)) : next_;
  const std::string_view run(buffer_ + next_, run_end - next_);
  next_ = run_end;
  return run;
}

void LineReader::ReadLine(Line& line) {
  const std::string_view read = NextLine(line);
  if (read.data() != line.data()) line.assign(read);
}

void LineReader::Close() { SetPendingError(env_.Close(file_)); }

}  // namespace cfgrenum
