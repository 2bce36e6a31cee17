#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "shell.h"

namespace cfgrenum::e2e {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Writes `text` to the file at `path`, as one write: false when it failed.
bool WriteWhole(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// The text of an id map that maps each id of `ranges` to itself.
std::string IdMap(const IdRanges& ranges) {
  std::string map;
  for (const auto& [first, count] : ranges) {
    map += std::to_string(first) + " " + std::to_string(first) + " " + std::to_string(count) + "\n";
  }
  return map;
}

// Maps each user id of `users` and each group id of `groups`, or of `users`
// when it is empty, to itself in the user namespace of process `child`;
// false, with errno set, when refused.
bool MapOnly(int child, const IdRanges& users, const IdRanges& groups) {
  const std::string process = "/proc/" + std::to_string(child);
  return WriteWhole(process + "/uid_map", IdMap(users)) &&
         WriteWhole(process + "/gid_map", IdMap(groups.empty() ? users : groups));
}

// The meeting of a child that makes a user namespace of its own with its
// parent, which alone may map the new namespace's ids: the child makes it and
// says so, then waits until the parent has mapped them.
class NamespaceHandshake {
 public:
  NamespaceHandshake() {
    if (pipe2(made_, O_CLOEXEC) != 0 || pipe2(go_, O_CLOEXEC) != 0) Fail("pipe failed");
  }
  ~NamespaceHandshake() {
    for (const int fd : {made_[0], made_[1], go_[0], go_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  NamespaceHandshake(const NamespaceHandshake&) = delete;
  NamespaceHandshake& operator=(const NamespaceHandshake&) = delete;

  // In the child: makes the namespace and waits until its ids are mapped;
  // false when either failed.
  bool InChild() const {
    const int error = unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
    char byte;
    return write(made_[1], &error, sizeof error) == sizeof error && error == 0 &&
           read(go_[0], &byte, 1) == 1;
  }

  // In the parent: maps `users` and `groups` in the namespace of `child`, as
  // MapOnly does, and lets it go on. Empty when done, otherwise why not.
  std::string InParent(pid_t child, const IdRanges& users, const IdRanges& groups) {
    close(made_[1]);
    close(go_[0]);
    made_[1] = go_[0] = -1;
    const std::string refusal = MapChild(child, users, groups);
    // A child not let go on reads the end of the pipe and exits.
    close(go_[1]);
    go_[1] = -1;
    return refusal;
  }

 private:
  std::string MapChild(pid_t child, const IdRanges& users, const IdRanges& groups) {
    int error = 0;
    if (read(made_[0], &error, sizeof error) != sizeof error) {
      return "the child that tried a user namespace ended early";
    }
    if (error != 0) return std::string("cannot make a user namespace: ") + std::strerror(error);
    if (!MapOnly(child, users, groups)) {
      return std::string("cannot map ids in a user namespace: ") + std::strerror(errno);
    }
    if (write(go_[1], "g", 1) != 1) Fail("cannot let the child go on");
    return "";
  }

  int made_[2] = {-1, -1};
  int go_[2] = {-1, -1};
};

// In the forked child, before it becomes the tool: what `options` ask of the
// run, or exit with 127.
void PrepareRun(const RunOptions& options) {
  if (options.close_standard_input) close(STDIN_FILENO);
  if (options.close_standard_output) close(STDOUT_FILENO);
  if (options.close_standard_error) close(STDERR_FILENO);
  if (options.standard_error_to_gone_reader) {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0) _exit(127);
    close(ends[0]);
    close(ends[1]);
  }
  // As a shell starts a program: the signals that end it on a failed write
  // are not ignored.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  // Processor time, unlike time on the clock, does not grow with the load of
  // the machine.
  for (const auto& [resource, amount] : {std::pair{RLIMIT_AS, options.address_space_limit},
                                         std::pair{RLIMIT_FSIZE, options.file_size_limit},
                                         std::pair{RLIMIT_CPU, options.processor_seconds_limit}}) {
    const rlimit limit{static_cast<rlim_t>(amount), static_cast<rlim_t>(amount)};
    if (amount > 0 && setrlimit(resource, &limit) != 0) _exit(127);
  }
  for (const auto& [dropped, capability] :
       {std::pair{options.without_chown_capability, CAP_CHOWN},
        std::pair{options.without_fsetid_capability, CAP_FSETID}}) {
    if (dropped && prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(127);
  }
  if (options.without_fowner_capability && prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) != 0) {
    _exit(127);
  }
  if (options.user >= 0) {
    const std::vector<gid_t> groups(options.supplementary_groups.begin(),
                                    options.supplementary_groups.end());
    const gid_t group = options.group >= 0 ? options.group : options.user;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(group) != 0 ||
        setuid(options.user) != 0) {
      _exit(127);
    }
  }
  if (options.file_mode_mask >= 0) umask(static_cast<mode_t>(options.file_mode_mask));
}

// A copy of the file at `path` that every user may reach and run, made once
// per process in a folder that goes when the process ends.
const std::string& CopyOpenToAnyUser(const std::string& path) {
  static const ScratchFolder folder;
  static std::map<std::string, std::string> copies;
  const auto [at, first] = copies.try_emplace(path);
  if (first) {
    const std::string copy = folder / std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    if (chmod(folder.path().c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
      Fail("cannot open " + copy + " to other users");
    }
    at->second = copy;
  }
  return at->second;
}

// The options of a run as another user, who must reach the tool and what it
// preloads wherever the build lies.
RunOptions ReachableByTheRunner(RunOptions options) {
  if (options.user < 0) return options;
  if (options.program.empty()) options.program = CopyOpenToAnyUser(ToolPath());
  for (auto& [name, value] : options.environment) {
    if (name == "LD_PRELOAD") value = CopyOpenToAnyUser(value);
  }
  return options;
}

}  // namespace

const std::string& ToolPath() {
  static const std::string path = [] {
    const std::string tool = Environment("CFGRENUM_TOOL");
    if (tool.empty()) Fail("CFGRENUM_TOOL names no tool to test");
    return std::filesystem::absolute(tool).string();
  }();
  return path;
}

const std::vector<std::string>& ToolRunner() {
  static const std::vector<std::string> runner = [] {
    std::vector<std::string> words;
    std::istringstream line(Environment("CFGRENUM_RUNNER"));
    for (std::string word; line >> word;) words.push_back(word);
    return words;
  }();
  return runner;
}

bool ToolIsNative() { return ToolRunner().empty(); }

std::string ToolModuleName() { return std::filesystem::path(ToolPath()).filename().string(); }

RunResult RunTool(const std::string& folder, const RunOptions& options) {
  return StartedTool(folder, options).Wait();
}

StartedTool::StartedTool(const std::string& folder, const RunOptions& given) {
  const RunOptions options = ReachableByTheRunner(given);
  const bool own_namespace = !options.only_mapped_ids.empty();
  std::optional<NamespaceHandshake> handshake;
  if (own_namespace) handshake.emplace();
  process_.emplace(
      ByRunner(options.program.empty() ? ToolPath() : options.program, options.arguments),
      ChildOptions{.folder = folder, .environment = options.environment, .before_exec = [&] {
                     if (handshake && !handshake->InChild()) _exit(127);
                     PrepareRun(options);
                   }});
  if (handshake) {
    const std::string refusal = handshake->InParent(process_->pid(), options.only_mapped_ids,
                                                    options.only_mapped_group_ids);
    // A refused namespace ends the child with 127; a refused map is a fault
    // of the test, which asked UserNamespaceRefusal first.
    if (refusal.find("cannot map") == 0) Fail(refusal);
  }
}

std::string UserNamespaceRefusal(const IdRanges& users, const IdRanges& groups) {
  NamespaceHandshake handshake;
  ChildProcess child({"true"}, {.before_exec = [&] {
                       if (!handshake.InChild()) _exit(127);
                     }});
  return handshake.InParent(child.pid(), users, groups);
}

std::vector<std::string> ByRunner(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> words = ToolRunner();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

bool SetAccessControlList(const std::string& path) {
  return RunCommand("setfacl -m u:nobody:rw,g:adm:r " + path);
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

bool TakeOwnMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

PrivateMount::PrivateMount(const std::string& source, const std::string& target, const char* type,
                           unsigned long flags, const std::string& options)
    : target_(target) {
  if (!TakeOwnMountNamespace()) {
    failure_ = std::string("cannot take a mount namespace of its own: ") + std::strerror(errno);
  } else if (mount(source.c_str(), target.c_str(), type, flags,
                   options.empty() ? nullptr : options.c_str()) != 0) {
    failure_ = "cannot mount " + std::string(type != nullptr ? type : source) + " on " + target +
               ": " + std::strerror(errno);
  }
}

PrivateMount::~PrivateMount() {
  if (failure_.empty()) umount2(target_.c_str(), MNT_DETACH);
}

}  // namespace cfgrenum::e2e
