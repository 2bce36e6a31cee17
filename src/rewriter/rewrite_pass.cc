#include "rewriter/rewrite_pass.h"

#include <memory>

#include "failure/failure_report.h"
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

// Raises the failure of `error`, if it is one.
void Check(ErrorCode error) {
  SetPendingError(error);
  IoCheck();
}

// Running out of memory ends the process without unwinding, so that no
// destructor gives the working file up: this does it on that way out too.
class GivenUpWhenMemoryRunsOut {
 public:
  explicit GivenUpWhenMemoryRunsOut(WorkingFile& file) {
    SetLastStepWhenMemoryRunsOut(&GiveUp, &file);
  }
  ~GivenUpWhenMemoryRunsOut() { SetLastStepWhenMemoryRunsOut(nullptr, nullptr); }
  GivenUpWhenMemoryRunsOut(const GivenUpWhenMemoryRunsOut&) = delete;
  GivenUpWhenMemoryRunsOut& operator=(const GivenUpWhenMemoryRunsOut&) = delete;

 private:
  static void GiveUp(void* file) { static_cast<WorkingFile*>(file)->GiveUp(); }
};

}  // namespace

void RewritePass(Env& env) {
  FileHandle input_file{};
  Check(env.OpenForReading(kInputName, &input_file));
  // What the swap at the end must still find under the input's name.
  FileVersion input_version;
  Check(env.GetVersion(input_file, &input_version));
  std::unique_ptr<WorkingFile> working;
  Check(env.CreateForWriting(kWorkingName, input_file, &working));
  const GivenUpWhenMemoryRunsOut given_up(*working);

  LineReader input(env, input_file);
  LineWriter output(env, working->handle());
  RewriteLines(input, output);
  output.Finish();
  IoCheck();
  // Only now that no byte is left to write may anyone else get in.
  Check(working->GiveRights());
  Check(working->Sync());
  Check(working->CloseInput());
  // One atomic step: at every moment "config_data.c" is the old or the new
  // text. The working file is closed only once it has taken that name, so
  // that no other run can take it over in between.
  Check(working->Commit(kInputName, input_version));
  Check(working->Close());
}

void RewritePass() { RewritePass(Env::Default()); }

}  // namespace cfgrenum
