#include "rewriter/line_reader.h"

#include "failure/io_check.h"
#include "rewriter/byte_scan.h"

namespace cfgrenum {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = LineReader::kEndOfText;

bool EndsOrBreaksLine(char byte) {
  return byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfText;
}

// The three bytes are below 0x1B, as are only tab and a few other controls
// besides, so one cheap test clears most words.
const char* FindLineBreak(const char* begin, const char* end) {
  const auto mark = [](ScanWord word) {
    if (BytesBelow(word, kEndOfText + 1) == 0) return ScanWord{0};
    return BytesEqual(word, kLineFeed) | BytesEqual(word, kCarriageReturn) |
           BytesEqual(word, kEndOfText);
  };
  return FindByte(begin, end, mark, EndsOrBreaksLine);
}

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
  // Once the file has ended, or failed, it is not read again.
  file_exhausted_ = count == 0;
  return count > 0;
}

std::string_view LineReader::NextLine(Line& spill) {
  spill.clear();
  while (HasByte()) {
    const char* begin = buffer_ + next_;
    const char* stop = FindLineBreak(begin, buffer_ + end_);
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

void LineReader::ReadLine(Line& line) {
  const std::string_view read = NextLine(line);
  if (read.data() != line.data()) line.assign(read);
}

void LineReader::Close() { SetPendingError(env_.Close(file_)); }

}  // namespace cfgrenum
