// Preloaded into the tool by tests that must act while it stands at a chosen
// moment: the N-th call of fsync or flock waits until the test lets it go on.
//   CFGRENUM_PAUSE_AT       the call and N, as "fsync:2" or "flock:1"
//   CFGRENUM_PAUSE_FOLDER   where "paused" is created on arrival, and where
//                           the test creates "resume" to let the call go on
// The wait gives up after 30 seconds, so that a failed test cannot hang.
// It can also play another program that changes the input meanwhile:
//   CFGRENUM_GROW_ATTRIBUTE "name=value": right after the tool first asks for
//                           the size of that extended attribute, it is set to
//                           value
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void WaitIfDue(const char* function, int call) {
  const char* at = std::getenv("CFGRENUM_PAUSE_AT");
  const char* folder = std::getenv("CFGRENUM_PAUSE_FOLDER");
  if (at == nullptr || folder == nullptr) return;
  const std::size_t length = std::strlen(function);
  if (std::strncmp(at, function, length) != 0 || at[length] != ':' ||
      std::atoi(at + length + 1) != call) {
    return;
  }
  char paused[4096];
  char resume[4096];
  std::snprintf(paused, sizeof paused, "%s/paused", folder);
  std::snprintf(resume, sizeof resume, "%s/resume", folder);
  close(open(paused, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const timespec tick{0, 1000000};
  for (int waited = 0; waited < 30000 && access(resume, F_OK) != 0; ++waited) {
    nanosleep(&tick, nullptr);
  }
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  static int calls = 0;
  WaitIfDue("fsync", ++calls);
  return real(fd);
}

extern "C" int flock(int fd, int operation) {
  static const auto real = Real<int (*)(int, int)>("flock");
  static int calls = 0;
  WaitIfDue("flock", ++calls);
  return real(fd, operation);
}

extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  static const auto real = Real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
  static bool grown = false;
  const ssize_t result = real(fd, name, value, size);
  const char* grow = std::getenv("CFGRENUM_GROW_ATTRIBUTE");
  const char* equals = grow != nullptr ? std::strchr(grow, '=') : nullptr;
  if (size == 0 && !grown && equals != nullptr &&
      std::strncmp(grow, name, static_cast<std::size_t>(equals - grow)) == 0 &&
      name[equals - grow] == '\0') {
    grown = true;
    fsetxattr(fd, name, equals + 1, std::strlen(equals + 1), 0);
  }
  return result;
}
