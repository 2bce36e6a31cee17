// The one way the tests start another program: the tool, a shell command, a
// Windows helper under Wine. It tells an exit from a death by signal.
#ifndef CFGRENUM_TESTS_CHILD_PROCESS_H_
#define CFGRENUM_TESTS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scratch_folder.h"

namespace cfgrenum {

// How a program ended and what it printed.
struct RunResult {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;        // the signal that ended it; 0 when it exited
  std::string standard_output;
  std::string standard_error;
};

// "exit status N" or "killed by signal N", for failure messages.
std::string EndingOf(const RunResult& result);

struct ChildOptions {
  std::string folder = ".";                                           // where it runs
  std::vector<std::pair<std::string, std::string>> environment = {};  // set for it
  // Standard input and output are pipes held by the test, for a program that
  // says when it has got somewhere and waits for its input to end; otherwise
  // its input is empty and its output is captured.
  bool talks_to_the_test = false;
  // Run in the child last before the program, after its standard streams are
  // set and before it changes folder; it ends the child with _exit to fail.
  std::function<void()> before_exec = {};
};

class ChildProcess {
 public:
  // Starts `command` (a program, looked up on PATH, and its arguments).
  ChildProcess(const std::vector<std::string>& command, ChildOptions options = {});
  ~ChildProcess();  // waits, if Wait has not
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return child_; }

  // With talks_to_the_test, once: reads its output until it has said `word`;
  // false when it ended or said something else first.
  bool WaitForWord(const std::string& word);

  // Whether it has ended; it is still there for Wait.
  bool HasEnded() const;

  // Ends its input, waits for its end and gives how it ended and what it
  // printed (with talks_to_the_test, its standard error alone). Once.
  RunResult Wait();

 private:
  ScratchFolder capture_;
  pid_t child_ = -1;
  int input_ = -1;   // with talks_to_the_test: its standard input
  int output_ = -1;  // with talks_to_the_test: its standard output
  bool talks_to_the_test_ = false;
  std::string said_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_CHILD_PROCESS_H_
