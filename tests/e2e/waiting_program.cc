/*
 * Starts a program with pipes for its standard input and output and its standard error sent to a
 * file in a scratch folder. It reads the output until the program has said the word, and keeps the
 * input's write end so the program stays held. Finish closes that end, waits for the program, and
 * gathers its exit status and standard error; the destructor calls Finish.
 */
#include "waiting_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cfgrenum::e2e {

WaitingProgram::WaitingProgram(const std::string& folder, const std::string& program,
                               const std::vector<std::string>& arguments, const std::string& word) {
  int to_program[2];
  int from_program[2];
  if (pipe(to_program) != 0) return;
  if (pipe(from_program) != 0) {
    close(to_program[0]);
    close(to_program[1]);
    return;
  }
  program_ = fork();
  if (program_ == 0) {
    const int err = open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(to_program[0], STDIN_FILENO) < 0 ||
        dup2(from_program[1], STDOUT_FILENO) < 0 || chdir(folder.c_str()) != 0) {
      // A failed setup ends the child without the word, so the parent reads end of file and
      // waiting_ stays false.
      _exit(127);
    }
    close(to_program[1]);
    close(from_program[0]);
    ExecByRunner(program, arguments);
  }
  // Without closing from_program[1] here, a child that ended silently would never give end of
  // file.
  close(to_program[0]);
  close(from_program[1]);
  go_on_ = to_program[1];
  std::string said;
  char buffer[64];
  ssize_t got = 0;
  // Reads no more than the word's remaining bytes, so for "held\r\n" at most six bytes are taken.
  while (said.size() < word.size() &&
         (got = read(from_program[0], buffer, std::min(sizeof buffer, word.size() - said.size()))) >
             0) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  close(from_program[0]);
  // A failed fork leaves program_ at -1, so waiting_ is false.
  waiting_ = program_ > 0 && said == word;
}

std::string ProgramBesideTheTool(const std::string& name) {
  return (std::filesystem::path(ToolPath()).parent_path() / name).string();
}

RunResult WaitingProgram::Finish() {
  // Closing the input's write end gives the program end of file, which lets it go on.
  if (go_on_ >= 0) close(go_on_);
  go_on_ = -1;
  int status = 0;
  if (program_ > 0 && waitpid(program_, &status, 0) == program_) {
    // A program ended by a signal leaves exit_status as result_ already held it.
    if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
    std::ifstream err(capture_ / "err", std::ios::binary);
    std::ostringstream bytes;
    bytes << err.rdbuf();
    result_.standard_error = bytes.str();
  }
  program_ = -1;
  return result_;
}

WaitingProgram::~WaitingProgram() { Finish(); }

}  // namespace cfgrenum::e2e
