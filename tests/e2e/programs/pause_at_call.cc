// Preloaded into the tool by tests that act at a chosen moment of a run. It
// stands between the tool and each C library call by which the tool opens,
// changes, locks, flushes, renames, removes or closes a file, and counts the
// calls of each function: "write:3" is the third write. Those are the calls
// the tool makes by name: open, write, flock, fchown, fchmod, fsetxattr,
// flistxattr, fgetxattr, fremovexattr, fsync, rename, unlink, close and
// inotify_add_watch.
//   CFGRENUM_CALL_LOG       a file to which "name:N" and a line feed are added
//                           as each call is reached, before it is made
//   CFGRENUM_KILL_AT        "name:N": that call is not made; the process is
//                           ended by SIGKILL instead
//   CFGRENUM_PAUSE_AT       "name:N": that call waits until the test lets it
//                           go on
//   CFGRENUM_PAUSE_FOLDER   where "paused" is created on arrival, and where
//                           the test creates "resume" to let the call go on
// The wait also ends when the test is gone (the tool then has another
// parent), so that a test killed for taking too long leaves no tool behind;
// and after ten minutes, far beyond any test's time-out, so that a failed
// test run by hand does not hang for ever.
// It can also play another program that changes the input meanwhile:
//   CFGRENUM_GROW_ATTRIBUTE "name=value": right after the tool first asks for
//                           the size of that extended attribute, it is set to
//                           value
//   CFGRENUM_GONE_ATTRIBUTE "name": reading that extended attribute's value
//                           fails with ENODATA, as when another program
//                           removed it after it was listed
// and answer as a failing device would:
//   CFGRENUM_FAIL_FOLDER_SYNC an errno value: fsync of a folder fails with it
//   CFGRENUM_FAIL_FILE_SYNC an errno value: fsync of a regular file fails
//                           with it, as on a full file system
//   CFGRENUM_FAIL_INPUT_CLOSE an errno value: close of a file open for reading
//                           only closes it and then fails with it
//   CFGRENUM_FAIL_WATCH     "function=errno": inotify_init1 or
//                           inotify_add_watch, as named, fails with that errno,
//                           as when /proc is missing (ENOENT) or the watches
//                           (ENOSPC) or instances (EMFILE) are used up
//   CFGRENUM_FAIL_FCHOWN    an errno value: the first fchown fails with it
//   CFGRENUM_FAIL_INPUT_ATTRIBUTES "function=errno": flistxattr or fgetxattr,
//                           as named, fails with that errno on a file open
//                           for reading only, as the input is
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether `setting`, as "name:N", names the call-th call of `function`.
bool Names(const char* setting, const char* function, int call) {
  if (setting == nullptr) return false;
  const std::size_t length = std::strlen(function);
  return std::strncmp(setting, function, length) == 0 && setting[length] == ':' &&
         std::atoi(setting + length + 1) == call;
}

// Raw system calls, so that the log and the pause do not pass through the
// functions this library stands in for.
void Log(const char* function, int call) {
  static const char* const path = std::getenv("CFGRENUM_CALL_LOG");
  if (path == nullptr) return;
  static const int log = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s:%d\n", function, call);
  syscall(SYS_write, log, line, static_cast<std::size_t>(length));
}

void Pause() {
  const char* folder = std::getenv("CFGRENUM_PAUSE_FOLDER");
  if (folder == nullptr) return;
  char paused[4096];
  char resume[4096];
  std::snprintf(paused, sizeof paused, "%s/paused", folder);
  std::snprintf(resume, sizeof resume, "%s/resume", folder);
  syscall(SYS_close, syscall(SYS_openat, AT_FDCWD, paused, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const pid_t test = getppid();
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec tick{0, 1000000};
  for (timespec now = start;
       access(resume, F_OK) != 0 && getppid() == test && now.tv_sec - start.tv_sec < 600;
       clock_gettime(CLOCK_MONOTONIC, &now)) {
    nanosleep(&tick, nullptr);
  }
}

void Arrive(const char* function, int call) {
  Log(function, call);
  static const char* const kill_at = std::getenv("CFGRENUM_KILL_AT");
  if (Names(kill_at, function, call)) {
    for (;;) kill(getpid(), SIGKILL);
  }
  static const char* const pause_at = std::getenv("CFGRENUM_PAUSE_AT");
  if (Names(pause_at, function, call)) Pause();
}

// The C library's own `Function`, counted and made to arrive first.
template <typename Function>
class Intercepted {
 public:
  explicit Intercepted(const char* name)
      : name_(name), real_(reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name))) {}

  template <typename... Arguments>
  auto operator()(Arguments... arguments) {
    Arrive(name_, ++calls_);
    return real_(arguments...);
  }

 private:
  const char* name_;
  Function* real_;
  int calls_ = 0;
};

// The errno that fsync of `fd` is to fail with, or 0.
int SyncFailure(int fd) {
  static const char* const folder_error = std::getenv("CFGRENUM_FAIL_FOLDER_SYNC");
  static const char* const file_error = std::getenv("CFGRENUM_FAIL_FILE_SYNC");
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  const char* error = S_ISDIR(info.st_mode) ? folder_error : file_error;
  return error != nullptr ? std::atoi(error) : 0;
}

// The errno with which `function` is to fail as `setting`, "function=errno",
// names it; 0 when it names another or is missing.
int NamedFailure(const char* setting, const char* function) {
  const std::size_t length = std::strlen(function);
  if (setting == nullptr || std::strncmp(setting, function, length) != 0 ||
      setting[length] != '=') {
    return 0;
  }
  return std::atoi(setting + length + 1);
}

int WatchFailure(const char* function) {
  static const char* const setting = std::getenv("CFGRENUM_FAIL_WATCH");
  return NamedFailure(setting, function);
}

// The errno that `function`, reading the extended attributes of `fd`, is to
// fail with, or 0.
int InputAttributeFailure(const char* function, int fd) {
  static const char* const setting = std::getenv("CFGRENUM_FAIL_INPUT_ATTRIBUTES");
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return 0;
  return NamedFailure(setting, function);
}

bool IsGone(const char* attribute) {
  static const char* const gone = std::getenv("CFGRENUM_GONE_ATTRIBUTE");
  return gone != nullptr && std::strcmp(gone, attribute) == 0;
}

// The mode argument of open, which is there only when a file may be created.
mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static Intercepted<int(const char*, int, ...)> call("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return call(path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  static Intercepted<ssize_t(int, const void*, size_t)> call("write");
  return call(fd, data, size);
}

int flock(int fd, int operation) {
  static Intercepted<int(int, int)> call("flock");
  return call(fd, operation);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static Intercepted<int(int, uid_t, gid_t)> call("fchown");
  static const char* const error = std::getenv("CFGRENUM_FAIL_FCHOWN");
  static bool failed = false;
  if (error != nullptr && !failed) {
    failed = true;
    errno = std::atoi(error);
    return -1;
  }
  return call(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  static Intercepted<int(int, mode_t)> call("fchmod");
  return call(fd, mode);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static Intercepted<int(int, const char*, const void*, size_t, int)> call("fsetxattr");
  return call(fd, name, value, size, flags);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  static Intercepted<ssize_t(int, const char*, void*, size_t)> call("fgetxattr");
  static const char* const grow = std::getenv("CFGRENUM_GROW_ATTRIBUTE");
  static bool grown = false;
  if (const int error = InputAttributeFailure("fgetxattr", fd)) {
    errno = error;
    return -1;
  }
  if (IsGone(name)) {
    errno = ENODATA;
    return -1;
  }
  const ssize_t result = call(fd, name, value, size);
  const char* equals = grow != nullptr ? std::strchr(grow, '=') : nullptr;
  const std::size_t name_length = equals != nullptr ? static_cast<std::size_t>(equals - grow) : 0;
  if (size == 0 && !grown && equals != nullptr && std::strncmp(grow, name, name_length) == 0 &&
      name[name_length] == '\0') {
    grown = true;
    fsetxattr(fd, name, equals + 1, std::strlen(equals + 1), 0);
  }
  return result;
}

ssize_t flistxattr(int fd, char* names, size_t size) {
  static Intercepted<ssize_t(int, char*, size_t)> call("flistxattr");
  if (const int error = InputAttributeFailure("flistxattr", fd)) {
    errno = error;
    return -1;
  }
  return call(fd, names, size);
}

int fremovexattr(int fd, const char* name) {
  static Intercepted<int(int, const char*)> call("fremovexattr");
  return call(fd, name);
}

int fsync(int fd) {
  static Intercepted<int(int)> call("fsync");
  if (const int error = SyncFailure(fd)) {
    errno = error;
    return -1;
  }
  return call(fd);
}

int rename(const char* from, const char* to) {
  static Intercepted<int(const char*, const char*)> call("rename");
  return call(from, to);
}

int unlink(const char* path) {
  static Intercepted<int(const char*)> call("unlink");
  return call(path);
}

int close(int fd) {
  static Intercepted<int(int)> call("close");
  static const char* const error = std::getenv("CFGRENUM_FAIL_INPUT_CLOSE");
  struct stat info;
  const bool failing = error != nullptr && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
  const int result = call(fd);
  if (!failing) return result;
  errno = std::atoi(error);
  return -1;
}

int inotify_init1(int flags) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "inotify_init1"));
  if (const int error = WatchFailure("inotify_init1")) {
    errno = error;
    return -1;
  }
  return real(flags);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  static Intercepted<int(int, const char*, uint32_t)> call("inotify_add_watch");
  if (const int error = WatchFailure("inotify_add_watch")) {
    errno = error;
    return -1;
  }
  return call(fd, path, mask);
}

}  // extern "C"
