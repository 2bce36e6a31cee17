// Runs the built tool as a user would: in a folder of its own, as a separate
// process, with its output captured.
#ifndef CFGRENUM_TESTS_E2E_TOOL_RUN_H_
#define CFGRENUM_TESTS_E2E_TOOL_RUN_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace cfgrenum::e2e {

// Ranges of ids, each as the first id and how many.
using IdRanges = std::vector<std::pair<unsigned, unsigned>>;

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
  bool without_fowner_capability = false;      // root may change another's file's mode no more
  bool without_fsetid_capability = false;      // root's mode call is bound as anyone's
  // Run in a user namespace of its own that maps only these ranges of ids,
  // each id to itself; every other owner shows as the overflow id there.
  // Empty for none. UserNamespaceRefusal says whether the machine allows it.
  IdRanges only_mapped_ids;
  IdRanges only_mapped_group_ids;    // the groups that it maps, when not the same
  long processor_seconds_limit = 0;  // a run that uses them up ends by a signal
  std::string program;               // run in place of the tool, by the same runner
  std::vector<std::pair<std::string, std::string>> environment;  // set for the run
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

// Why this machine refuses a user namespace that maps only the user ids
// `users` and the group ids `groups`, or `users` when it is empty (a chroot,
// a container, a kernel setting may); empty when it allows one.
std::string UserNamespaceRefusal(const IdRanges& users, const IdRanges& groups = {});

// The tool started as RunTool starts it, not yet waited for.
class StartedTool {
 public:
  StartedTool(const std::string& folder, const RunOptions& options = {});
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  RunResult Wait() { return process_->Wait(); }

  // Whether the tool has ended; it is still there for Wait.
  bool HasEnded() const { return process_->HasEnded(); }

 private:
  std::optional<ChildProcess> process_;
};

// The command that runs `program` with `arguments` by the tool's runner.
std::vector<std::string> ByRunner(const std::string& program,
                                  const std::vector<std::string>& arguments = {});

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

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_TOOL_RUN_H_
