// Another program that a test starts beside the tool and holds at a moment of
// its choosing: started by the tool's runner in a folder, it says a word on
// standard output once it has got there, and goes on when its standard input
// ends.
#ifndef CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_
#define CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_

#include <string>
#include <vector>

#include "child_process.h"
#include "tool_run.h"

namespace cfgrenum::e2e {

// A program built beside the tool under test.
std::string ProgramBesideTheTool(const std::string& name);

class WaitingProgram {
 public:
  // Starts `program` with `arguments` in `folder` and waits until it has said
  // `word` or ended.
  WaitingProgram(const std::string& folder, const std::string& program,
                 const std::vector<std::string>& arguments, const std::string& word)
      : program_(ByRunner(program, arguments), {.folder = folder, .talks_to_the_test = true}),
        waiting_(program_.WaitForWord(word)) {}

  // True once it has said its word.
  bool waiting() const { return waiting_; }

  // Lets it go on and waits for its end: how it ended and its standard error.
  RunResult Finish() { return program_.Wait(); }

 private:
  ChildProcess program_;
  bool waiting_;
};

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_WAITING_PROGRAM_H_
