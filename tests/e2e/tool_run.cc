#include "tool_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace cfgrenum::e2e {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// In the forked child: becomes the tool, or exits with 127.
[[noreturn]] void ExecTool(const std::string& folder, const RunOptions& options,
                           const std::string& capture) {
  const int out = open((capture + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open((capture + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
    _exit(127);
  close(out);
  close(err);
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
  for (const auto& [resource, bytes] : {std::pair{RLIMIT_AS, options.address_space_limit},
                                        std::pair{RLIMIT_FSIZE, options.file_size_limit}}) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (bytes > 0 && setrlimit(resource, &limit) != 0) _exit(127);
  }
  if (options.user >= 0 &&
      (setgroups(0, nullptr) != 0 || setgid(options.user) != 0 || setuid(options.user) != 0)) {
    _exit(127);
  }
  if (chdir(folder.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  ExecByRunner(options.program.empty() ? ToolPath() : options.program, options.arguments);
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

StartedTool::StartedTool(const std::string& folder, const RunOptions& options)
    : kill_after_seconds_(options.kill_after_seconds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "cfgrenum-run-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  capture_ = pattern;
  ToolPath();  // made absolute here, before the child changes folder
  child_ = fork();
  if (child_ < 0) Fail("fork failed");
  if (child_ == 0) ExecTool(folder, options, capture_);
}

StartedTool::~StartedTool() {
  if (child_ > 0) Wait();
}

RunResult StartedTool::Wait() {
  int status = 0;
  pid_t ended = 0;
  if (kill_after_seconds_ > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kill_after_seconds_);
    while ((ended = waitpid(child_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) kill(child_, SIGKILL);
  }
  if (ended == 0) ended = waitpid(child_, &status, 0);
  if (ended != child_) Fail("waitpid failed");
  child_ = -1;
  RunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.standard_output = ReadFile(capture_ + "/out");
  result.standard_error = ReadFile(capture_ + "/err");
  std::error_code ignored;
  std::filesystem::remove_all(capture_, ignored);
  return result;
}

void ExecByRunner(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = ToolRunner();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

std::string MaskAddress(const std::string& report) {
  return std::regex_replace(report, std::regex("^(Exception \\w+ in module .* at )[0-9A-F]{8}\\."),
                            "$1XXXXXXXX.");
}

std::string MaskedReport(const std::string& failure_class, const std::string& module,
                         const std::string& message_line) {
  return "Exception " + failure_class + " in module " + module + " at XXXXXXXX.\r\n" +
         message_line + "\r\n\r\n";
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

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cfgrenum-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Read-only entries left by a test must not keep the folder alive.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (!entry.is_symlink()) chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + name);
}

std::map<std::string, std::string> ScratchFolder::Contents() const {
  std::map<std::string, std::string> contents;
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
