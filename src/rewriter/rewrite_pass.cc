#include "rewriter/rewrite_pass.h"

#include "failure/io_check.h"
#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum {
namespace {

constexpr char kInputName[] = "config_data.c";
constexpr char kWorkingName[] = "ecd_temp";

static_assert(RenumberedLine::kHeadCapacity <= LineWriter::kRoomSize,
              "a declaration's head is made in the writer's room");

// Writes every line that `input` has left, renumbered from 0 and ended by CR
// LF, to `output`. Runs of plain lines go over as they stand in the input's
// buffer; only the other lines are renumbered, each with its head made in the
// output's own buffer. The first failed file operation raises an EInOutError.
void RewriteLines(LineReader& input, LineWriter& output) {
  DecimalCounter counter;
  Line spill;  // keeps its storage from one long line to the next
  for (;;) {
    const LineReader::Lines lines = input.NextLines(spill);
    IoCheck();
    output.Write(lines.plain);
    if (lines.then == LineReader::Lines::Then::kLine) {
      RenumberedLine renumbered{output.Room()};
      RenumberLine(lines.line, lines.scan, renumbered, counter);
      output.WriteLine(renumbered.head_size, renumbered.tail);
    }
    IoCheck();
    if (lines.then == LineReader::Lines::Then::kEnd) return;
  }
}

}  // namespace

void RewritePass(Env& env) {
  FileHandle input_file{};
  SetPendingError(env.OpenForReading(kInputName, &input_file));
  IoCheck();
  // What the swap at the end must still find under the input's name.
  FileVersion input_version;
  SetPendingError(env.GetVersion(input_file, &input_version));
  IoCheck();
  FileHandle working_file{};
  SetPendingError(env.CreateForWriting(kWorkingName, input_file, &working_file));
  IoCheck();

  LineReader input(env, input_file);
  LineWriter output(env, working_file);
  RewriteLines(input, output);
  output.Finish();
  IoCheck();
  // Only now that no byte is left to write may anyone else get in.
  SetPendingError(env.GiveRights(working_file, input_file));
  IoCheck();
  SetPendingError(env.Sync(working_file));
  IoCheck();
  input.Close();
  IoCheck();
  // One atomic step: at every moment "config_data.c" is the old or the new
  // text. The working file is closed only once it has taken that name, so
  // that no other run can take it over in between.
  SetPendingError(env.Replace(working_file, kWorkingName, kInputName, input_version));
  IoCheck();
  SetPendingError(env.Close(working_file));
  IoCheck();
}

void RewritePass() { RewritePass(Env::Default()); }

}  // namespace cfgrenum
