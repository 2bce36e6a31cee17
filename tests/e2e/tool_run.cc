/*
 * Starts the tool under test as a forked child whose standard output and error go to files in a
 * private capture folder, and applies the run's options (closed streams, limits, user and groups,
 * umask, environment) before executing it through the configured runner. StartedTool forks the
 * child; when only_mapped_ids is set, two pipes order a handshake: the child unshares a user
 * namespace and writes "u", the parent writes the id maps, then writes "g" so the child goes on.
 * Wait reaps the child, reads both captures and removes the capture folder, and the destructor
 * calls Wait when it has not run. The helpers below also probe user namespaces, make private
 * mounts, mask failure-report addresses and manage scratch folders.
 */
#include "tool_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace cfgrenum::e2e {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both come back as "", so callers such as ToolPath cannot
  // tell them apart.
  return value != nullptr ? value : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened yields no bytes and no error, so it reads as "".
  bytes << in.rdbuf();
  return bytes.str();
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Writes `text` to the file at `path`, as one write: false when it failed.
bool WriteWhole(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A short write counts as failure; the kernel takes an id map only in a single write, so the
  // whole map goes at once.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// Maps each id of `ranges` to itself in the user namespace of process
// `child`; false, with errno set, when refused.
bool MapOnly(int child, const std::vector<std::pair<unsigned, unsigned>>& ranges) {
  std::string map;
  for (const auto& [first, count] : ranges) {
    // Each line is "inside outside count" with inside equal to outside: ranges {{0,1},{1000,2}}
    // give "0 0 1\n1000 1000 2\n".
    map += std::to_string(first) + " " + std::to_string(first) + " " + std::to_string(count) + "\n";
  }
  const std::string process = "/proc/" + std::to_string(child);
  // The gid map is tried only once the uid map was written; errno is left by whichever step
  // failed.
  return WriteWhole(process + "/uid_map", map) && WriteWhole(process + "/gid_map", map);
}

// In the forked child: waits until the parent lets it go on, by a byte on
// `go`; false when the parent went away instead.
bool WaitForGo(int go) {
  char byte;
  // A read of 0 bytes means the parent closed its end without writing, as Wait does, so the child
  // gives up rather than blocking.
  const bool given = read(go, &byte, 1) == 1;
  close(go);
  return given;
}

// In the forked child: becomes the tool, or exits with 127.
[[noreturn]] void ExecTool(const std::string& folder, const RunOptions& options,
                           const std::string& capture) {
  // The capture files are opened before any user switch, so they belong to the caller and the
  // descriptors stay usable after setuid.
  const int out = open((capture + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open((capture + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
    _exit(127);
  close(out);
  close(err);
  // Closing comes after redirection, so a closed standard output or error leaves the tool with
  // that descriptor closed and its capture empty.
  if (options.close_standard_input) close(STDIN_FILENO);
  if (options.close_standard_output) close(STDOUT_FILENO);
  if (options.close_standard_error) close(STDERR_FILENO);
  if (options.standard_error_to_gone_reader) {
    int ends[2];
    // Closing both ends right after dup2 leaves descriptor 2 as the only writer with no reader, so
    // a write to standard error raises SIGPIPE or fails with EPIPE.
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
    // Soft and hard limits are both set to the amount, so the tool cannot raise them; an amount of
    // 0 skips the resource.
    const rlimit limit{static_cast<rlim_t>(amount), static_cast<rlim_t>(amount)};
    if (amount > 0 && setrlimit(resource, &limit) != 0) _exit(127);
  }
  // Dropping CAP_CHOWN from the bounding set keeps the executed tool from holding it even as root;
  // the drop itself needs CAP_SETPCAP, and without it the child exits 127.
  if (options.without_chown_capability && prctl(PR_CAPBSET_DROP, CAP_CHOWN, 0, 0, 0) != 0) {
    _exit(127);
  }
  if (options.user >= 0) {
    const std::vector<gid_t> groups(options.supplementary_groups.begin(),
                                    options.supplementary_groups.end());
    // Without a group the gid equals the uid: user 65534 with group -1 runs as gid 65534.
    const gid_t group = options.group >= 0 ? options.group : options.user;
    // Groups and gid are set before the uid, since once the uid stops being root the other two
    // calls are refused.
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(group) != 0 ||
        setuid(options.user) != 0) {
      _exit(127);
    }
  }
  if (options.file_mode_mask >= 0) umask(static_cast<mode_t>(options.file_mode_mask));
  // The folder is entered after the user switch, so it must be reachable by that user.
  if (chdir(folder.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  ExecByRunner(options.program.empty() ? ToolPath() : options.program, options.arguments);
}

// A copy of the file at `path` that every user may reach and run, made once
// per process in a folder that goes when the process ends.
const std::string& CopyOpenToAnyUser(const std::string& path) {
  // Both statics live until the process ends; the folder's destructor then removes every copy, and
  // the map keys copies by source path so each is copied once.
  static const ScratchFolder folder;
  static std::map<std::string, std::string> copies;
  const auto [at, first] = copies.try_emplace(path);
  if (first) {
    const std::string copy = folder / std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    // mkdtemp makes the folder 0700, so it is opened to 0755 as well as the copy.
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
  // A run as the caller's own user passes through unchanged.
  if (options.user < 0) return options;
  if (options.program.empty()) options.program = CopyOpenToAnyUser(ToolPath());
  for (auto& [name, value] : options.environment) {
    // The whole LD_PRELOAD value is treated as one path and replaced by its copy.
    if (name == "LD_PRELOAD") value = CopyOpenToAnyUser(value);
  }
  return options;
}

}  // namespace

const std::string& ToolPath() {
  static const std::string path = [] {
    const std::string tool = Environment("CFGRENUM_TOOL");
    if (tool.empty()) Fail("CFGRENUM_TOOL names no tool to test");
    // Made absolute against the working folder at the first call and kept, which is why
    // StartedTool calls this before the child changes folder.
    return std::filesystem::absolute(tool).string();
  }();
  return path;
}

const std::vector<std::string>& ToolRunner() {
  static const std::vector<std::string> runner = [] {
    std::vector<std::string> words;
    std::istringstream line(Environment("CFGRENUM_RUNNER"));
    // Split on whitespace with no quoting: "qemu-x86_64 -L /x" gives three words.
    for (std::string word; line >> word;) words.push_back(word);
    return words;
  }();
  return runner;
}

bool ToolIsNative() { return ToolRunner().empty(); }

std::string ToolModuleName() { return std::filesystem::path(ToolPath()).filename().string(); }

RunResult RunTool(const std::string& folder, const RunOptions& options) {
  // Wait sets child_ to -1, so the temporary's destructor does not wait again.
  return StartedTool(folder, options).Wait();
}

StartedTool::StartedTool(const std::string& folder, const RunOptions& given) {
  // Copies for another user are made here in the parent, before the fork.
  const RunOptions options = ReachableByTheRunner(given);
  std::string pattern = (std::filesystem::temp_directory_path() / "cfgrenum-run-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  capture_ = pattern;
  ToolPath();  // made absolute here, before the child changes folder
  // A new user namespace gets its ids from outside, so the child waits for
  // its parent between making one and starting the tool.
  const bool own_namespace = !options.only_mapped_ids.empty();
  int unshared[2] = {-1, -1};
  int go[2] = {-1, -1};
  // The pipes exist only for a run in its own user namespace; otherwise both pairs stay -1.
  if (own_namespace && (pipe(unshared) != 0 || pipe(go) != 0)) Fail("pipe failed");
  child_ = fork();
  if (child_ < 0) Fail("fork failed");
  if (child_ == 0) {
    if (own_namespace) {
      close(unshared[0]);
      close(go[1]);
      // Any failure here ends the child with 127 before the tool starts; the parent then reads
      // end-of-file instead of "u".
      if (unshare(CLONE_NEWUSER) != 0 || write(unshared[1], "u", 1) != 1 || !WaitForGo(go[0])) {
        _exit(127);
      }
    }
    ExecTool(folder, options, capture_);
  }
  if (own_namespace) {
    close(unshared[1]);
    close(go[0]);
    char byte;
    // When the child ended without writing, ready is false and both the mapping and the go byte
    // are skipped.
    const bool ready = read(unshared[0], &byte, 1) == 1;
    close(unshared[0]);
    if (ready && !MapOnly(child_, options.only_mapped_ids)) {
      Fail("cannot map the ids of the child's user namespace");
    }
    // go_ keeps the writing end until Wait closes it, including when ready was false.
    go_ = go[1];
    if (ready && write(go_, "g", 1) != 1) Fail("cannot let the child go on");
  }
}

std::string UserNamespaceRefusal(const std::vector<std::pair<unsigned, unsigned>>& ranges) {
  int unshared[2] = {-1, -1};
  int go[2] = {-1, -1};
  if (pipe(unshared) != 0 || pipe(go) != 0) Fail("pipe failed");
  const pid_t child = fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    close(unshared[0]);
    close(go[1]);
    // The errno of the unshare, or 0, travels as the raw bytes of an int.
    const int error = unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
    if (write(unshared[1], &error, sizeof error) != sizeof error) _exit(127);
    _exit(WaitForGo(go[0]) ? 0 : 127);
  }
  close(unshared[1]);
  close(go[0]);
  int error = 0;
  std::string refusal;
  // A short read means the child ended before reporting.
  if (read(unshared[0], &error, sizeof error) != sizeof error) {
    refusal = "the child that tried a user namespace ended early";
  } else if (error != 0) {
    refusal = std::string("cannot make a user namespace: ") + std::strerror(error);
  } else if (!MapOnly(child, ranges)) {
    // errno here is the one left by the failed open or write in MapOnly.
    refusal = std::string("cannot map ids in a user namespace: ") + std::strerror(errno);
  } else if (write(go[1], "g", 1) != 1) {
    Fail("cannot let the child go on");
  }
  close(unshared[0]);
  close(go[1]);
  // go[1] is closed first, so a child still blocked in WaitForGo reads end-of-file and exits
  // instead of hanging this wait.
  waitpid(child, nullptr, 0);
  return refusal;
}

StartedTool::~StartedTool() {
  if (child_ > 0) Wait();
}

RunResult StartedTool::Wait() {
  // Closing the go pipe first means no child can still be blocked on it while waitpid waits.
  if (go_ >= 0) close(go_);
  go_ = -1;
  int status = 0;
  if (waitpid(child_, &status, 0) != child_) Fail("waitpid failed");
  child_ = -1;
  RunResult result;
  // A child ended by a signal, such as SIGXCPU or SIGKILL from the processor limit, keeps
  // exit_status -1.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.standard_output = ReadFile(capture_ + "/out");
  result.standard_error = ReadFile(capture_ + "/err");
  std::error_code ignored;
  // Removal errors are ignored; the result is already read.
  std::filesystem::remove_all(capture_, ignored);
  return result;
}

bool StartedTool::HasEnded() const {
  siginfo_t info{};
  // WNOWAIT leaves the ended child unreaped for Wait; under WNOHANG a still-running child leaves
  // si_pid at its zero initial value.
  return waitid(P_PID, child_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child_;
}

void ExecByRunner(const std::string& program, const std::vector<std::string>& arguments) {
  // argv is the runner's words, then the program, then its arguments: runner "qemu-x86_64",
  // program /t/tool and {"-x"} give qemu-x86_64 /t/tool -x; with no runner, execvp searches PATH
  // for the program.
  std::vector<std::string> words = ToolRunner();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when execvp failed.
  _exit(127);
}

std::string MaskAddress(const std::string& report) {
  // Only a report starting with this line is masked, and only eight uppercase hex digits before a
  // dot: "...at 0040A1B2." becomes "...at XXXXXXXX.".
  return std::regex_replace(report, std::regex("^(Exception \\w+ in module .* at )[0-9A-F]{8}\\."),
                            "$1XXXXXXXX.");
}

std::string MaskedReport(const std::string& failure_class, const std::string& module,
                         const std::string& message_line) {
  // Lines end in CRLF and the report ends with an empty line.
  return "Exception " + failure_class + " in module " + module + " at XXXXXXXX.\r\n" +
         message_line + "\r\n\r\n";
}

bool RunCommand(const std::string& command, std::string* output) {
  // Standard error is discarded and only the first line, up to 4095 bytes, is read.
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  char line[4096] = "";
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  // The newline is cut off; output stays untouched when nothing was read.
  if (output != nullptr && read) *output = std::string(line, std::strcspn(line, "\n"));
  // True only when the command exited with status 0.
  return pclose(pipe) == 0;
}

bool SetAccessControlList(const std::string& path) {
  return RunCommand("setfacl -m u:nobody:rw,g:adm:r " + path);
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  // A failed stat leaves info zeroed, so a missing file gives 0.
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

bool TakeOwnMountNamespace() {
  // Making every mount under / private stops mounts made here from propagating back to the
  // namespace this process left.
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

PrivateMount::PrivateMount(const std::string& source, const std::string& target, const char* type,
                           unsigned long flags, const std::string& options)
    : target_(target) {
  if (!TakeOwnMountNamespace()) {
    // errno comes from unshare or from the private remount, whichever failed.
    failure_ = std::string("cannot take a mount namespace of its own: ") + std::strerror(errno);
  } else if (mount(source.c_str(), target.c_str(), type, flags,
                   options.empty() ? nullptr : options.c_str()) != 0) {
    // A bind mount passes no type, so its source is named instead.
    failure_ = "cannot mount " + std::string(type != nullptr ? type : source) + " on " + target +
               ": " + std::strerror(errno);
  }
}

PrivateMount::~PrivateMount() {
  // Only a mount that succeeded is taken off; MNT_DETACH takes it off even while something still
  // uses it.
  if (failure_.empty()) umount2(target_.c_str(), MNT_DETACH);
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cfgrenum-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Read-only entries left by a test must not keep the folder alive.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Entries become 0700 so remove_all can enter and delete them; links are skipped because chmod
    // would change their targets.
    if (!entry.is_symlink()) chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  // An existing file is truncated; a name with a slash writes into a subfolder that must already
  // exist.
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + name);
}

std::map<std::string, std::string> ScratchFolder::Contents() const {
  std::map<std::string, std::string> contents;
  // Only the top level is listed; subfolders appear as "<folder>" and the map orders entries by
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "<folder>";
    } else if (entry.is_fifo()) {
      contents[name] = "<fifo>";  // reading it could wait for a writer forever
    } else if (entry.is_socket()) {
      contents[name] = "<socket>";
    } else if (entry.is_block_file() || entry.is_character_file()) {
      contents[name] = "<device>";
    } else {
      contents[name] = ReadFile(entry.path().string());
    }
  }
  return contents;
}

}  // namespace cfgrenum::e2e
