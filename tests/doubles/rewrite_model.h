// The whole rewrite modelled on the whole text at once, apart from the tool's
// reader and writer: split the text into lines, renumber each line on its own,
// join them with CR LF. Tests and fuzzers compare the pass with it.
#ifndef CFGRENUM_TESTS_REWRITE_MODEL_H_
#define CFGRENUM_TESTS_REWRITE_MODEL_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rewriter/block_size.h"
#include "rewriter/line_reader.h"
#include "rewriter/markers.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum {

// The lines of `text` by the tool's rules: a line ends at LF or CR LF, a lone
// CR is dropped, the text ends at the first 0x1A, and a line end just before
// the end of the text opens no further line.
inline std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\n' || crlf) {
      lines.push_back(line);
      line.clear();
      open = false;
      i += crlf;
    } else {
      if (text[i] != '\r') line += text[i];
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// `line` renumbered on its own, as a string.
inline std::string Renumbered(std::string_view line, DecimalCounter& counter) {
  char head[RenumberedLine::kHeadCapacity];
  RenumberedLine renumbered{head};
  RenumberLine(line, ScanLine(line), renumbered, counter);
  return std::string(renumbered.Head()) + std::string(renumbered.tail);
}

// What the pass must write for `text`.
inline std::string RewrittenText(std::string_view text) {
  DecimalCounter counter;
  std::string written;
  for (const std::string& line : SplitLines(text)) written += Renumbered(line, counter) + "\r\n";
  return written;
}

// How many reads reading `text` byte by byte takes when the reads give at most
// the next of `read_sizes`, round and round: every byte up to the end of the
// text, then one more that finds the end of the file unless an end-of-text
// mark ended the text first.
inline std::size_t LeastReads(std::string_view text, const std::vector<std::size_t>& read_sizes) {
  const std::size_t end_of_text = text.find('\x1A');
  const std::size_t needed = end_of_text == text.npos ? text.size() : end_of_text + 1;
  std::size_t reads = 0;
  for (std::size_t got = 0; got < needed; ++reads) {
    got += std::min(read_sizes[reads % read_sizes.size()], LineReader::kReadSize);
  }
  return reads + (end_of_text == text.npos);
}

// The sizes of the writes that hand `size` bytes on in blocks of 128, then
// the rest.
inline std::vector<std::size_t> LeastWrites(std::size_t size) {
  std::vector<std::size_t> writes(size / kBlockSize, kBlockSize);
  if (size % kBlockSize != 0) writes.push_back(size % kBlockSize);
  return writes;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_REWRITE_MODEL_H_
