/*
 * Reads a config file for the preview into a ConfigFile, line by line as a run reads it. The Env
 * is wrapped in RawBytesWatch, so each read the LineReader makes also passes every byte to Look,
 * which records lone CRs and an end-of-text mark in the ConfigFile that AddLine fills. Each line
 * is renumbered with one DecimalCounter for the whole file, and its old and new text go to
 * separate lexers, so each keeps the state of its own text.
 */
#include "preview/config_file.h"

#include "failure/io_check.h"
#include "rewriter/line_reader.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum::preview {
namespace {

constexpr char kEndOfText = '\x1A';

// Looks at every byte the reader reads, as it comes, for what the reader
// drops without a trace: a lone CR, and the end-of-text mark with all behind it.
class RawBytesWatch final : public EnvWrapper {
 public:
  RawBytesWatch(Env& target, ConfigFile& file) : EnvWrapper(target), file_(file) {}

  ErrorCode Read(FileHandle handle, char* buffer, std::size_t capacity,
                 std::size_t* count) override {
    const ErrorCode error = EnvWrapper::Read(handle, buffer, capacity, count);
    // line_ and cr_pending_ persist between reads, so a CR at a buffer's end is judged by the next
    // buffer's first byte.
    for (std::size_t i = 0; i < *count; ++i) Look(buffer[i]);
    return error;
  }

  // Reads on to the end of the file, so that every byte behind the mark is
  // counted.
  ErrorCode ReadToEnd(FileHandle handle) {
    char buffer[4096];
    std::size_t count = 0;
    do {
      if (const ErrorCode error = Read(handle, buffer, sizeof buffer, &count)) return error;
    } while (count > 0);
    // A CR as the file's last byte has no byte after it and is recorded here.
    if (cr_pending_) file_.lone_cr_lines.push_back(line_);
    cr_pending_ = false;
    return kNoError;
  }

 private:
  void Look(char byte) {
    if (file_.end_mark_line != 0) {
      ++file_.bytes_cut;
      return;
    }
    if (cr_pending_ && byte != '\n') file_.lone_cr_lines.push_back(line_);
    cr_pending_ = byte == '\r';
    if (byte == '\n') ++line_;
    if (byte == kEndOfText) {
      file_.end_mark_line = line_;
      file_.bytes_cut = 1;
    }
  }

  ConfigFile& file_;
  std::size_t line_ = 1;
  bool cr_pending_ = false;
};

// Adds `old_text`, renumbered as a run does, to `file`.
void AddLine(std::string_view old_text, const LineScan& scan, DecimalCounter& counter,
             CLexer& old_lexer, CLexer& new_lexer, ConfigFile& file) {
  ConfigLine line;
  line.old_text = old_text;
  line.renumbered = scan.header || scan.item;
  if (line.renumbered) {
    char head[RenumberedLine::kHeadCapacity];
    RenumberedLine renumbered{head};
    RenumberLine(old_text, scan, renumbered, counter);
    line.head = renumbered.head_size;
    // dropped counts the old bytes the head replaces; new_text is built as its own string, so
    // nothing refers to the head buffer on the stack after return.
    line.dropped = old_text.size() - renumbered.tail.size();
    line.new_text = std::string(renumbered.Head()) + std::string(renumbered.tail);
  } else {
    line.new_text = line.old_text;
  }
  line.old_lexed = old_lexer.Lex(line.old_text);
  line.new_lexed = new_lexer.Lex(line.new_text);
  file.lines.push_back(std::move(line));
}

}  // namespace

ErrorCode ReadConfigFile(Env& env, const char* path, ConfigFile& file) {
  RawBytesWatch watch(env, file);
  FileHandle handle{};
  if (const ErrorCode error = watch.OpenForReading(path, &handle)) return error;
  LineReader reader(watch, handle);
  DecimalCounter counter;
  CLexer old_lexer;
  CLexer new_lexer;
  Line spill;
  ErrorCode error = kNoError;
  for (;;) {
    const LineReader::Lines lines = reader.NextLines(spill);
    // A read failure comes from pending_io_error, not from NextLines; it is cleared so that it is
    // taken once.
    error = pending_io_error;
    pending_io_error = kNoError;
    if (error != kNoError) break;
    for (std::string_view plain = lines.plain; !plain.empty();) {
      const std::size_t end = plain.find('\n');
      // Each plain line loses its last two bytes, the '\n' and the one before it; the loop relies
      // on plain holding whole lines that each end in '\n'.
      AddLine(plain.substr(0, end - 1), {}, counter, old_lexer, new_lexer, file);
      plain.remove_prefix(end + 1);
    }
    if (lines.then == LineReader::Lines::Then::kLine) {
      AddLine(lines.line, lines.scan, counter, old_lexer, new_lexer, file);
    }
    if (lines.then == LineReader::Lines::Then::kEnd) {
      error = watch.ReadToEnd(handle);
      break;
    }
  }
  const ErrorCode closed = watch.Close(handle);
  // A read error wins over a close error, and the handle is closed either way.
  return error != kNoError ? error : closed;
}

}  // namespace cfgrenum::preview
