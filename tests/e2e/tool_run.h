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
  int file_mode_mask = -1;                     // the run's umask; -1 for the caller's
  int user = -1;                               // run as this user; -1 for the caller's
  int group = -1;  // with this group; -1 for the one of the same number as `user`
  std::vector<unsigned> supplementary_groups;  // with `user`: its other groups
  bool without_chown_capability = false;       // not even root may give a file away
  // Run in a user namespace of its own that maps only these ranges of ids,
  // each as the first id and how many, each id to itself; every other owner
  // shows as the overflow id there. Empty for none. UserNamespaceRefusal
  // says whether the machine allows it.
  std::vector<std::pair<unsigned, unsigned>> only_mapped_ids;
  long processor_seconds_limit = 0;  // a run that uses them up is killed: exit status -1
  std::string program;               // run in place of the tool, by the same runner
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

// Runs the tool in `folder`. As another user (RunOptions::user), it runs a
// copy of the tool, and of any library it preloads, that every user may
// reach: the build may lie in a folder closed to others, such as a 0700 home.
RunResult RunTool(const std::string& folder, const RunOptions& options = {});

// Why this machine refuses a user namespace that maps only the ranges of ids
// `ranges` (a chroot, a container, a kernel setting may); empty when it
// allows one.
std::string UserNamespaceRefusal(const std::vector<std::pair<unsigned, unsigned>>& ranges);

// The tool started as RunTool starts it, not yet waited for.
class StartedTool {
 public:
  StartedTool(const std::string& folder, const RunOptions& options = {});
  ~StartedTool();  // waits, if Wait has not
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  RunResult Wait();

  // Whether the tool has ended; it is still there for Wait.
  bool HasEnded() const;

 private:
  std::string capture_;
  int child_ = -1;
  int go_ = -1;  // the child waits for a byte here before it becomes the tool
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

// Runs a shell command and gives its first line of output; false when it
// failed.
bool RunCommand(const std::string& command, std::string* output = nullptr);

// Gives the file at `path` an access-control list that names another user and
// another group; false where the file system holds no such lists.
bool SetAccessControlList(const std::string& path);

// The permission bits of the file at `path`.
unsigned ModeOf(const std::string& path);

// Gives this process a mount namespace of its own, so that what it mounts is
// seen by it and its children only; false, with errno set, when refused.
bool TakeOwnMountNamespace();

// A file system, or with MS_BIND a file or folder, mounted on `target` for
// this process and its children only, through TakeOwnMountNamespace, and
// taken off when it goes.
class PrivateMount {
 public:
  PrivateMount(const std::string& source, const std::string& target, const char* type,
               unsigned long flags = 0, const std::string& options = "");
  ~PrivateMount();
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  // Empty once mounted; otherwise why it is not, for a test to skip with.
  const std::string& failure() const { return failure_; }

 private:
  std::string target_;
  std::string failure_;
};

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
