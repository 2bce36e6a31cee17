/*
 * Starts a program in a forked child and later reaps it. The child's standard input and output go
 * either to pipes held by the test, or to /dev/null and a capture file. The constructor forks, and
 * BecomeChild prepares the child and executes the command. WaitForWord reads the child's output
 * until a given word. Wait closes the test's pipe ends, reaps the child and collects what it
 * printed. Standard error always goes to the capture folder's err file.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace cfgrenum {
namespace {

// In the forked child: sets up what `options` ask for and becomes `command`,
// or exits with 127.
[[noreturn]] void BecomeChild(const std::vector<std::string>& command, const ChildOptions& options,
                              const ScratchFolder& capture, int input, int output) {
  const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (!options.talks_to_the_test) {
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    output = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  // Any failure before exec exits with 127, the same status as a command that could not be
  // started.
  if (err < 0 || input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    _exit(127);
  }
  // dup2 onto the same number keeps the close-on-exec mark.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_SETFD, 0) != 0) _exit(127);
  }
  if (options.before_exec) options.before_exec();
  if (chdir(options.folder.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  // execvp needs mutable char pointers, so the words are first copied into a local vector.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

std::string EndingOf(const RunResult& result) {
  return result.signal != 0 ? "killed by signal " + std::to_string(result.signal)
                            : "exit status " + std::to_string(result.exit_status);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, ChildOptions options) {
  if (command.empty()) throw std::invalid_argument("no program to start");
  // Each end the child keeps is made its standard stream, without O_CLOEXEC;
  // the test's ends close on exec.
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  if (options.talks_to_the_test &&
      (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  // Without talks_to_the_test both pipe arrays stay -1, and BecomeChild opens /dev/null and the
  // out file in their place.
  if (child_ == 0) BecomeChild(command, options, capture_, to_child[0], from_child[1]);
  if (options.talks_to_the_test) {
    close(to_child[0]);
    close(from_child[1]);
    talks_to_the_test_ = true;
    input_ = to_child[1];
    output_ = from_child[0];
  }
}

ChildProcess::~ChildProcess() {
  if (child_ > 0) Wait();
}

bool ChildProcess::WaitForWord(const std::string& word) {
  while (output_ >= 0 && said_.size() < word.size() && word.compare(0, said_.size(), said_) == 0) {
    char buffer[64];
    // Reads at most what is left of the word. With the word "ready" and "re" already said, it
    // reads at most 3 bytes, so nothing past the word is consumed.
    const ssize_t got = read(output_, buffer, std::min(sizeof buffer, word.size() - said_.size()));
    if (got <= 0) break;
    said_.append(buffer, static_cast<std::size_t>(got));
  }
  // Nothing it says later is read: a full pipe must not hold it.
  if (output_ >= 0) close(output_);
  output_ = -1;
  return said_ == word;
}

bool ChildProcess::HasEnded() const {
  siginfo_t info{};
  // WNOWAIT leaves an ended child waitable so that Wait can still reap it. si_pid stays 0 while
  // the child runs, because info starts zeroed.
  return waitid(P_PID, child_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child_;
}

RunResult ChildProcess::Wait() {
  RunResult result;
  // Closing its input first lets a child that waits for the end of its input finish, so waitpid
  // does not block forever.
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (output_ >= 0) close(output_);
  output_ = -1;
  if (child_ <= 0) throw std::logic_error("waited for twice");
  int status = 0;
  if (waitpid(child_, &status, 0) != child_) throw std::runtime_error("waitpid failed");
  child_ = -1;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (!talks_to_the_test_) result.standard_output = capture_.Read("out");
  result.standard_error = capture_.Read("err");
  return result;
}

}  // namespace cfgrenum
