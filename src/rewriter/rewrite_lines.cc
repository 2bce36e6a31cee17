#include "rewriter/rewrite_lines.h"

#include <string_view>

#include "failure/io_check.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum {
namespace {

// Renumbers and writes the next line; false when no line is left. `line`
// holds a line that spans blocks, and keeps its storage for the next one.
bool RewriteNextLine(LineReader& input, LineWriter& output, Line& line, DecimalCounter& counter) {
  const bool at_end = input.AtEnd();
  IoCheck();
  if (at_end) return false;
  const std::string_view read = input.NextLine(line);
  IoCheck();
  RenumberedLine renumbered;
  RenumberLine(read, renumbered, counter);
  output.WriteLine(renumbered.Head(), renumbered.tail);
  IoCheck();
  return true;
}

// Writes the lines at the reader's position that need no change but their
// line end, for as long as there are such lines in the buffer.
void WritePlainLines(LineReader& input, LineWriter& output) {
  for (;;) {
    const LineReader::PlainLines plain = input.TakePlainLines();
    output.Write(plain.bytes);
    if (plain.ends_without_cr) output.Write(LineWriter::kLineEnd);
    IoCheck();
    if (!plain.ends_without_cr) return;
  }
}

}  // namespace

void RewriteLines(LineReader& input, LineWriter& output) {
  DecimalCounter counter;
  Line line;
  do {
    WritePlainLines(input, output);
  } while (RewriteNextLine(input, output, line, counter));
}

void RewriteLinesOneByOne(LineReader& input, LineWriter& output) {
  DecimalCounter counter;
  Line line;
  while (RewriteNextLine(input, output, line, counter)) {
  }
}

}  // namespace cfgrenum
