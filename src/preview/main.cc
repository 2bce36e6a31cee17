// cfgrenum-preview: tells, before the first run, every line of a project that
// a run of cfgrenum would break. Reads config_data.c in the current folder and
// the project's other source files; writes nothing.
//
//   cfgrenum-preview [FOLDER]   FOLDER holds the other files (default: the current folder)
#include <string>

#include "platform/env.h"
#include "platform/process.h"
#include "preview/preview.h"

int main(int argc, char** argv) {
  using namespace cfgrenum;
  if (argc > 2) {
    const std::string usage = "usage: cfgrenum-preview [FOLDER]\n";
    WriteToStandardError(usage.data(), usage.size());
    return preview::kCannotRead;
  }
  const preview::PreviewResult result = preview::Preview(Env::Default(), argc == 2 ? argv[1] : ".");
  WriteToStandardOutput(result.output.data(), result.output.size());
  WriteToStandardError(result.error.data(), result.error.size());
  return result.exit_status;
}
