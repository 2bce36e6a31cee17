// Runs the built tool as a user would: in a folder of its own, as a separate
// process, with its output captured.
#ifndef CFGRENUM_TESTS_E2E_TOOL_RUN_H_
#define CFGRENUM_TESTS_E2E_TOOL_RUN_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cfgrenum::e2e {

struct RunOptions {
  std::vector<std::string> arguments;
  bool close_standard_input = false;
  bool close_standard_output = false;
  bool close_standard_error = false;
  bool standard_error_to_gone_reader = false;  // a pipe whose reading end is closed
  long address_space_limit = 0;                // bytes; 0 for none
  long file_size_limit = 0;                    // bytes; 0 for none
  int kill_after_seconds = 0;  // a run still going then is killed, its exit status -1; 0: none
  int user = -1;        // run as this user, with the group of the same number; -1 for the caller's
  std::string program;  // run in place of the tool, by the same runner
  std::vector<std::pair<std::string, std::string>> environment;  // set for the run
};

struct RunResult {
  int exit_status = -1;  // -1 when the tool did not exit normally
  std::string standard_output;
  std::string standard_error;
};

// The tool under test and the command that runs it (empty for native), from
// the environment that the test registration sets.
const std::string& ToolPath();
const std::vector<std::string>& ToolRunner();
bool ToolIsNative();

// The tool's file name without folder, as its failure reports name it.
std::string ToolModuleName();

RunResult RunTool(const std::string& folder, const RunOptions& options = {});

class ScratchFolder;

// The tool started as RunTool starts it, not yet waited for.
class StartedTool {
 public:
  StartedTool(const std::string& folder, const RunOptions& options = {});
  ~StartedTool();  // waits, if Wait has not
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  RunResult Wait();

 private:
  std::string capture_;
  int child_ = -1;
  int kill_after_seconds_ = 0;
};

// In a forked child: becomes `program` started by the tool's runner, or exits
// with 127.
[[noreturn]] void ExecByRunner(const std::string& program,
                               const std::vector<std::string>& arguments);

// A failure report with its eight address digits masked as XXXXXXXX.
std::string MaskAddress(const std::string& report);

// The report of a failure of `failure_class` in `module`, its address masked
// as MaskAddress masks it.
std::string MaskedReport(const std::string& failure_class, const std::string& module,
                         const std::string& message_line);

// The permission bits of the file at `path`.
unsigned ModeOf(const std::string& path);

// Gives this process a mount namespace of its own, so that what it mounts is
// seen by it and its children only; false, with errno set, when refused.
bool TakeOwnMountNamespace();

// A fresh, empty folder that is removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;

  // Every entry of the folder: a file's bytes, "-> target" for a link, or
  // "<folder>", "<fifo>", "<socket>" or "<device>".
  std::map<std::string, std::string> Contents() const;

 private:
  std::string path_;
};

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_TOOL_RUN_H_
