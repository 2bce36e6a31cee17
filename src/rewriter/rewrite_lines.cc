#include "rewriter/rewrite_lines.h"

#include <string_view>

#include "failure/io_check.h"
#include "rewriter/line_scan.h"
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
  char head[RenumberedLine::kHeadCapacity];
  RenumberedLine renumbered{head};
  RenumberLine(read, renumbered, counter);
  output.WriteLine(renumbered.Head(), renumbered.tail);
  IoCheck();
  return true;
}

// Brings in the rest of a line that the bytes read so far cut, when the
// line will then stand whole in the input's buffer.
bool ReadOnForLine(LineReader& input) {
  if (!input.ReadOnForLine()) return false;
  IoCheck();
  return true;
}

// Writes a run and what follows it; false when no line is left.
bool RewriteRun(LineReader& input, LineWriter& output, Line& line, DecimalCounter& counter) {
  const LineReader::Run run = input.TakeRun();
  output.Write(run.bytes);
  IoCheck();
  switch (run.then) {
    case LineReader::Run::Then::kLineEnd:
      output.Write(LineWriter::kLineEnd);
      IoCheck();
      return true;
    case LineReader::Run::Then::kMarkedLine: {
      // The head is made in the output's own buffer.
      RenumberedLine renumbered{output.Room()};
      RenumberLine(run.marked_line, input.ScanMarkedLine(run.marked_line), renumbered, counter);
      output.Commit(renumbered.head_size);
      output.Write(renumbered.tail);
      IoCheck();
      return true;
    }
    case LineReader::Run::Then::kOther:
      break;
  }
  return ReadOnForLine(input) || RewriteNextLine(input, output, line, counter);
}

}  // namespace

void RewriteLines(LineReader& input, LineWriter& output) {
  DecimalCounter counter;
  Line line;
  while (RewriteRun(input, output, line, counter)) {
  }
}

void RewriteLinesOneByOne(LineReader& input, LineWriter& output) {
  DecimalCounter counter;
  Line line;
  while (RewriteNextLine(input, output, line, counter)) {
  }
}

}  // namespace cfgrenum
