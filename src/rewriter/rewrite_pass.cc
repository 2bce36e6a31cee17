#include "rewriter/rewrite_pass.h"

#include "failure/io_check.h"
#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"
#include "rewriter/rewrite_lines.h"

namespace cfgrenum {
namespace {

constexpr char kInputName[] = "config_data.c";
constexpr char kWorkingName[] = "ecd_temp";

}  // namespace

void RewritePass(Env& env) {
  FileHandle input_file{};
  SetPendingError(env.OpenForReading(kInputName, &input_file));
  IoCheck();
  // What the swap at the end must still find under the input's name, and
  // what the working file must not be.
  FileVersion input_version;
  SetPendingError(env.GetVersion(input_file, &input_version));
  IoCheck();
  FileHandle working_file{};
  SetPendingError(env.CreateForWriting(kWorkingName, input_version, &working_file));
  IoCheck();

  LineReader input(env, input_file);
  LineWriter output(env, working_file);
  RewriteLines(input, output);
  output.Finish();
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
