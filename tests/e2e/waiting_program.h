// Another program that a test starts beside the tool and holds at a moment of
// its choosing: started by the tool's runner in a folder, it says a word on
// standard output once it has got there, and goes on when its standard input
// ends.
#ifndef CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_
#define CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "tool_run.h"

namespace cfgrenum::e2e {

// A program built beside the tool under test.
std::string ProgramBesideTheTool(const std::string& name);

class WaitingProgram {
 public:
  // Starts `program` with `arguments` in `folder` and waits until it has said
  // `word` or ended.
  WaitingProgram(const std::string& folder, const std::string& program,
                 const std::vector<std::string>& arguments, const std::string& word);
  ~WaitingProgram();
  WaitingProgram(const WaitingProgram&) = delete;
  WaitingProgram& operator=(const WaitingProgram&) = delete;

  // True once it has said its word.
  bool waiting() const { return waiting_; }

  // Lets it go on and waits for its end: its exit status and standard error.
  RunResult Finish();

 private:
  ScratchFolder capture_;
  pid_t program_ = -1;
  int go_on_ = -1;
  bool waiting_ = false;
  RunResult result_;
};

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_
