// Shell commands that tests run to set up what the tool meets (setfacl, git,
// a disk image) or to ask whether the machine has a program.
#ifndef CFGRENUM_TESTS_SHELL_H_
#define CFGRENUM_TESTS_SHELL_H_

#include <string>

#include "child_process.h"

namespace cfgrenum {

// Runs `command` with sh and gives the first line of its output; false when
// it failed. What it prints on standard error is dropped.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
  const RunResult result = ChildProcess({"sh", "-c", command}).Wait();
  if (output != nullptr)
    *output = result.standard_output.substr(0, result.standard_output.find('\n'));
  return result.exit_status == 0;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_SHELL_H_
