// The platform layer on POSIX systems.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/env.h"
#include "platform/posix_error.h"

namespace cfgrenum {

// The one place where errno becomes the tool's error code: the Windows system
// error code of the same meaning.
ErrorCode ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return kNoError;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return 6;  // ERROR_INVALID_HANDLE
    case ENOMEM:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:  // a lock held by another run
      return 32;       // ERROR_SHARING_VIOLATION
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case EINVAL:
      return 87;  // ERROR_INVALID_PARAMETER
    case ENOSPC:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EFBIG:
      return 223;  // ERROR_FILE_TOO_LARGE
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    case EDQUOT:
      return 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    case ELOOP:
      return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

namespace {

ErrorCode LastError() { return ErrorFromErrno(errno); }

bool HasKnownFileType(mode_t mode) {
  return S_ISREG(mode) || S_ISBLK(mode) || S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

bool IsNotDirectory(mode_t mode) { return !S_ISDIR(mode); }

bool IsReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

int Fd(FileHandle file) { return static_cast<int>(file); }

#ifdef O_NOATIME
constexpr int kKeepAccessTime = O_NOATIME;
#else
constexpr int kKeepAccessTime = 0;
#endif

// Leaves the access time alone where the system allows it: a successful run
// replaces the file anyway, a failed one should leave it as it was, and the
// kernel then skips an access-time check on each of the many small reads.
// Only the owner may ask for that; anyone else gets an ordinary open.
int OpenUnchanged(const char* path) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  const int fd = open(path, kFlags | kKeepAccessTime);
  if (fd < 0 && errno == EPERM && kKeepAccessTime != 0) return open(path, kFlags);
  return fd;
}

// Keeps the descriptor that open() gave when its file type passes `accept`;
// otherwise closes it again and fails with `rejection`.
ErrorCode Opened(int fd, bool (*accept)(mode_t), ErrorCode rejection, FileHandle* file) {
  if (fd < 0) return LastError();
  struct stat info;
  ErrorCode error = kNoError;
  if (fstat(fd, &info) != 0) {
    error = LastError();
  } else if (!accept(info.st_mode)) {
    error = rejection;
  }
  if (error != kNoError) {
    close(fd);
    return error;
  }
  *file = fd;
  return kNoError;
}

ErrorCode WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return kNoError;
}

class PosixEnv final : public Env {
 public:
  // POSIX has no share modes: other processes can still write, rename or
  // delete a file that the tool holds open. Advisory locks would bind only
  // programs that ask for them, so none are taken.
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    return Opened(OpenUnchanged(path), IsNotDirectory, kErrorAccessDenied, file);
  }

  ErrorCode CreateForWriting(const char* path, FileHandle* file) override {
    return Opened(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666),
                  HasKnownFileType, kErrorUnknownFileType, file);
  }

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    ssize_t got;
    do {
      got = read(Fd(file), buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return LastError();
    *count = static_cast<std::size_t>(got);
    return kNoError;
  }

  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    return WriteFully(Fd(file), data, size);
  }

  ErrorCode Sync(FileHandle file) override { return fsync(Fd(file)) == 0 ? kNoError : LastError(); }

  ErrorCode Close(FileHandle file) override {
    return close(Fd(file)) == 0 ? kNoError : LastError();
  }

  ErrorCode Replace(const char* from, const char* to) override {
    struct stat target;
    if (stat(to, &target) == 0) {
      // Decided by the mode bits, not by access(), so that root is bound too.
      if (IsReadOnly(target.st_mode)) return kErrorAccessDenied;
      if (chmod(from, target.st_mode & 07777) != 0) return LastError();
    } else if (errno != ENOENT) {
      return LastError();
    }
    return rename(from, to) == 0 ? kNoError : LastError();
  }
};

// Decided once at start-up, before the tool opens any file: a descriptor that
// was closed then may later be reused for one of the tool's own files.
const bool kStandardOutputOpen = fcntl(STDOUT_FILENO, F_GETFD) != -1;
const bool kStandardErrorOpen = fcntl(STDERR_FILENO, F_GETFD) != -1;

void WriteIfOpen(bool open, int fd, const char* data, std::size_t size) {
  if (open) WriteFully(fd, data, size);
}

}  // namespace

Env& Env::Default() {
  static PosixEnv env;
  return env;
}

bool FindModule(const void* address, Module* module) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* name = slash != nullptr ? slash + 1 : info.dli_fname;
  std::snprintf(module->file_name, sizeof module->file_name, "%s", name);
  module->load_address = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return true;
}

void AnsiToOem(char*) {}  // POSIX has one code page for files and the console.

void WriteToStandardError(const char* data, std::size_t size) {
  WriteIfOpen(kStandardErrorOpen, STDERR_FILENO, data, size);
}

void WriteToStandardOutput(const char* data, std::size_t size) {
  WriteIfOpen(kStandardOutputOpen, STDOUT_FILENO, data, size);
}

bool OfferToFailureFilter(const void*) { return true; }  // POSIX has no such filter.

void ExitProcess(int status) { _exit(status); }

}  // namespace cfgrenum
