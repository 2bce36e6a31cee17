// The platform layer on POSIX systems.
#include <dlfcn.h>
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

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

int Fd(FileHandle file) { return static_cast<int>(file); }

bool IsReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t Nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

FileVersion VersionOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim),
          Nanoseconds(info.st_ctim)};
}

using StatusByName = int (*)(const char*, struct stat*);

// Why opening `path` failed. Whatever the system said, something that is not a
// regular file is refused: a FIFO without a writer, a socket, a link that
// was not followed.
ErrorCode OpenFailure(const char* path, StatusByName status) {
  const int error = errno;
  struct stat info;
  if (status(path, &info) == 0 && !S_ISREG(info.st_mode)) return kErrorAccessDenied;
  return ErrorFromErrno(error);
}

// Why the tool must not use the file open as `fd`, or kNoError; *info is
// then its status. Only a regular file is read or written; the working file
// must also have no other name, which it would cut and overwrite too.
ErrorCode Refusal(int fd, bool sole_name_required, struct stat* info) {
  if (fstat(fd, info) != 0) return LastError();
  if (!S_ISREG(info->st_mode)) return kErrorAccessDenied;
  if (sole_name_required && info->st_nlink != 1) return kErrorAccessDenied;
  return kNoError;
}

// Makes the working file open as `fd`, whose status is `opened`, this run's:
// an exclusive lock binds every other run, and the name must still lead to
// the locked file, which the run that held the lock before may have renamed
// meanwhile.
ErrorCode TakeOver(int fd, const struct stat& opened, const char* path) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return LastError();
  struct stat named;
  if (lstat(path, &named) != 0 || !SameFile(opened, named)) return kErrorSharingViolation;
  return kNoError;
}

// Keeps `fd` as *file when `error` is kNoError; otherwise closes it.
ErrorCode Kept(int fd, ErrorCode error, FileHandle* file) {
  if (error != kNoError) {
    close(fd);
    return error;
  }
  *file = fd;
  return kNoError;
}

#ifdef O_NOATIME
constexpr int kKeepAccessTime = O_NOATIME;
#else
constexpr int kKeepAccessTime = 0;
#endif

// Leaves the access time alone where the system allows it: a successful run
// replaces the file anyway, a failed one should leave it as it was, and the
// kernel then skips an access-time check on each of the many small reads.
// Only the owner may ask for that; anyone else gets an ordinary open. Opening
// without blocking keeps a FIFO from holding the run until it is refused.
int OpenUnchanged(const char* path) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = open(path, kFlags | kKeepAccessTime);
  if (fd < 0 && errno == EPERM && kKeepAccessTime != 0) return open(path, kFlags);
  return fd;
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

// Puts the folder that holds `path` on the storage device, and with it the
// names in it. A folder that cannot be opened is left as it is.
ErrorCode SyncFolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash == nullptr ? "." : std::string(path, slash - path + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that its user may write but not read cannot be opened, and so
  // cannot be flushed: the rename's lasting then rests on the file system.
  if (fd < 0) return kNoError;
  ErrorCode error = fsync(fd) == 0 ? kNoError : LastError();
  if (close(fd) != 0 && error == kNoError) error = LastError();
  return error;
}

// A file's extended attributes by name, its access-control list among them.
using ExtendedAttributes = std::map<std::string, std::string>;

// Fills *text by `call(buffer, capacity)`, which gives the length of what it
// wrote, or of what it would write when `buffer` is null; false with errno
// set when it fails.
template <typename Call>
bool ReadSized(Call call, std::string* text) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    // One byte more than asked for: with no room at all the call would only
    // tell the size again, of a text that may have grown from nothing.
    text->resize(static_cast<std::size_t>(size) + 1);
    const ssize_t got = call(text->data(), text->size());
    if (got >= 0) {
      text->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew in between: ask again
  }
}

// Whether an extended attribute is one that this caller may not read, set or
// remove (trusted.*, or security.* without the privilege), or that the file
// system cannot hold, or that has just gone: such an attribute is passed over.
bool IsOutOfReach(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == ENODATA;
}

// Reads every extended attribute of a file with `list` and `get`, the calls
// by path or by descriptor. A file system without them gives none.
template <typename List, typename Get>
ErrorCode ReadExtendedAttributes(List list, Get get, ExtendedAttributes* attributes) {
  std::string names;
  if (!ReadSized(list, &names)) return errno == ENOTSUP ? kNoError : LastError();
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value;
    const auto get_value = [&](char* buffer, std::size_t capacity) {
      return get(name, buffer, capacity);
    };
    if (ReadSized(get_value, &value)) {
      attributes->emplace(name, std::move(value));
    } else if (!IsOutOfReach(errno)) {
      return LastError();
    }
  }
  return kNoError;
}

// Gives the file open as `fd` the extended attributes `wanted` and no other,
// as far as they are within reach.
ErrorCode GiveExtendedAttributes(int fd, const ExtendedAttributes& wanted) {
  ExtendedAttributes present;
  const ErrorCode error = ReadExtendedAttributes(
      [fd](char* names, std::size_t capacity) { return flistxattr(fd, names, capacity); },
      [fd](const char* name, char* value, std::size_t capacity) {
        return fgetxattr(fd, name, value, capacity);
      },
      &present);
  if (error != kNoError) return error;
  for (const auto& [name, value] : present) {
    if (!wanted.contains(name) && fremovexattr(fd, name.c_str()) != 0 && !IsOutOfReach(errno)) {
      return LastError();
    }
  }
  for (const auto& [name, value] : wanted) {
    const auto found = present.find(name);
    if (found != present.end() && found->second == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && !IsOutOfReach(errno)) {
      return LastError();
    }
  }
  return kNoError;
}

// Reads the start of a small system file such as /proc/self/uid_map into
// `text`, zero-ended; false when it cannot be read.
template <std::size_t kCapacity>
bool ReadSystemFile(const char* path, char (&text)[kCapacity]) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, text, kCapacity - 1);
  close(fd);
  text[got > 0 ? got : 0] = '\0';
  return got > 0;
}

// The number in a one-line system setting such as /proc/sys/fs/overflowuid,
// or `fallback` when it cannot be read.
unsigned long SettingOr(const char* path, unsigned long fallback) {
  char text[32];
  unsigned long value;
  return ReadSystemFile(path, text) && std::sscanf(text, "%lu", &value) == 1 ? value : fallback;
}

// Whether this process's user namespace maps every id, as the first one does,
// by its id map (/proc/self/uid_map or gid_map).
bool MapsEveryId(const char* id_map) {
  char text[64];
  unsigned long inside, outside, count;
  return ReadSystemFile(id_map, text) &&
         std::sscanf(text, "%lu %lu %lu", &inside, &outside, &count) == 3 && inside == 0 &&
         outside == 0 && count == 0xFFFFFFFFul;
}

// Whether `id`, a file's owner or group as this process sees it, may stand for
// an id that the process's user namespace does not map. The system shows all
// of those as one overflow id, which must then not be given to a file: it
// names someone else.
bool MayStandForUnmappedId(unsigned long id, const char* overflow_setting, const char* id_map) {
  constexpr unsigned long kUsualOverflowId = 65534;
  return id == SettingOr(overflow_setting, kUsualOverflowId) && !MapsEveryId(id_map);
}

// The mode bits for a copy of a file with `original` status that ended up
// with the owner and group of `copy`. A set-id bit goes with an owner or group
// that was not kept, and a group that was not kept gets no right that
// everyone else lacks: nobody gains anything through the copy.
mode_t ModeForCopy(const struct stat& original, const struct stat& copy) {
  mode_t mode = original.st_mode & 07777;
  if (copy.st_uid != original.st_uid) mode &= ~S_ISUID;
  if (copy.st_gid != original.st_gid) {
    mode &= ~S_ISGID;
    mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  }
  return mode;
}

// Gives the file open as `fd` the owner and group of the file with status
// `original`, or at least its group, as far as the system allows: only root
// may give a file away, and only to ids that its namespace maps.
void GiveOwnerAndGroup(int fd, const struct stat& original) {
  const uid_t owner =
      MayStandForUnmappedId(original.st_uid, "/proc/sys/fs/overflowuid", "/proc/self/uid_map")
          ? static_cast<uid_t>(-1)
          : original.st_uid;
  const gid_t group =
      MayStandForUnmappedId(original.st_gid, "/proc/sys/fs/overflowgid", "/proc/self/gid_map")
          ? static_cast<gid_t>(-1)
          : original.st_gid;
  // A refusal is no failure: the file then stays the caller's, as with any
  // editor's save, and its mode bits take account of that.
  if (fchown(fd, owner, group) != 0) (void)fchown(fd, static_cast<uid_t>(-1), group);
}

constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// Limits the group class of the access-control list in `attributes`, if
// there is one, to what the others may do. Its mask bounds every entry but
// the owner's and the others', as the group bits of the mode do without a
// list; setting the list sets those bits from it, so a group that was not
// kept would otherwise hold the old group's rights until the mode follows.
void LimitAccessListGroupClassToOthers(ExtendedAttributes* attributes) {
  const auto list = attributes->find("system.posix_acl_access");
  if (list == attributes->end()) return;
  std::string& text = list->second;
  std::uint16_t others = 0;
  std::size_t mask_at = 0;
  for (std::size_t at = sizeof(posix_acl_xattr_header);
       at + sizeof(posix_acl_xattr_entry) <= text.size(); at += sizeof(posix_acl_xattr_entry)) {
    posix_acl_xattr_entry entry;
    std::memcpy(&entry, text.data() + at, sizeof entry);
    if (le16toh(entry.e_tag) == ACL_OTHER) others = le16toh(entry.e_perm);
    if (le16toh(entry.e_tag) == ACL_MASK) mask_at = at;
  }
  if (mask_at == 0) return;
  posix_acl_xattr_entry mask;
  std::memcpy(&mask, text.data() + mask_at, sizeof mask);
  mask.e_perm = htole16(le16toh(mask.e_perm) & others);
  std::memcpy(text.data() + mask_at, &mask, sizeof mask);
}

// Gives the new file open as `fd` what the file open as `original_fd`, whose
// status is `original`, has: its owner and group (first, since a change of
// owner clears set-id bits), its extended attributes with its access-control
// list, and last its permission bits, whatever a list changed. The set-id
// bits wait for GiveSetIdBitsOf: any write but root's would clear them.
ErrorCode GiveRightsOf(int original_fd, const struct stat& original, int fd) {
  GiveOwnerAndGroup(fd, original);
  struct stat copy;
  if (fstat(fd, &copy) != 0) return LastError();
  ExtendedAttributes attributes;
  ErrorCode error = ReadExtendedAttributes(
      [original_fd](char* names, std::size_t capacity) {
        return flistxattr(original_fd, names, capacity);
      },
      [original_fd](const char* name, char* value, std::size_t capacity) {
        return fgetxattr(original_fd, name, value, capacity);
      },
      &attributes);
  if (copy.st_gid != original.st_gid) LimitAccessListGroupClassToOthers(&attributes);
  if (error == kNoError) error = GiveExtendedAttributes(fd, attributes);
  if (error != kNoError) return error;
  return fchmod(fd, ModeForCopy(original, copy) & ~kSetIdBits) == 0 ? kNoError : LastError();
}

// Gives the written file open as `fd`, whose status is `copy` and which
// GiveRightsOf gave the rights of the file with status `original`, the set-id
// bits that go with them.
ErrorCode GiveSetIdBitsOf(const struct stat& original, const struct stat& copy, int fd) {
  const mode_t mode = ModeForCopy(original, copy);
  if ((mode & kSetIdBits) == 0) return kNoError;
  return fchmod(fd, mode) == 0 ? kNoError : LastError();
}

// Sets aside a stale working file at `path`, if there is one: it is checked
// as the working file itself would be, locked against any other run, and
// removed. Whoever still holds it open keeps a file that has no name.
ErrorCode RemoveStaleWorkingFile(const char* path, const struct stat& input) {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = open(path, kFlags);
  if (fd < 0) return errno == ENOENT ? kNoError : OpenFailure(path, lstat);
  struct stat info;
  ErrorCode error = Refusal(fd, true, &info);
  if (error == kNoError && SameFile(info, input)) error = kErrorAccessDenied;
  if (error == kNoError) error = TakeOver(fd, info, path);
  if (error == kNoError && unlink(path) != 0) error = LastError();
  close(fd);
  return error;
}

class PosixEnv final : public Env {
 public:
  // POSIX has no share modes: other programs can still write, rename or
  // delete a file that the tool reads. Replace finds out if they did.
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    const int fd = OpenUnchanged(path);
    if (fd < 0) return OpenFailure(path, stat);
    struct stat info;
    return Kept(fd, Refusal(fd, false, &info), file);
  }

  // Created where no file of the name is left, readable and writable by its
  // creator alone until it has the input's rights. Another run that creates
  // it in between, or takes the lock first, makes this one fail as taken.
  ErrorCode CreateForWriting(const char* path, FileHandle input, FileHandle* file) override {
    struct stat input_info;
    if (fstat(Fd(input), &input_info) != 0) return LastError();
    if (const ErrorCode error = RemoveStaleWorkingFile(path, input_info)) return error;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    const int fd = open(path, kFlags, S_IRUSR | S_IWUSR);
    if (fd < 0) return errno == EEXIST ? kErrorSharingViolation : OpenFailure(path, lstat);
    struct stat info;
    ErrorCode error = fstat(fd, &info) == 0 ? kNoError : LastError();
    if (error == kNoError) error = TakeOver(fd, info, path);
    return Kept(fd, error, file);
  }

  ErrorCode GiveRights(FileHandle file, FileHandle input) override {
    struct stat input_info;
    if (fstat(Fd(input), &input_info) != 0) return LastError();
    if (const ErrorCode error = GiveRightsOf(Fd(input), input_info, Fd(file))) return error;
    struct stat own;
    if (fstat(Fd(file), &own) != 0) return LastError();
    return GiveSetIdBitsOf(input_info, own, Fd(file));
  }

  ErrorCode GetVersion(FileHandle file, FileVersion* version) override {
    struct stat info;
    if (fstat(Fd(file), &info) != 0) return LastError();
    *version = VersionOf(info);
    return kNoError;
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

  // Between the checks and the rename there is no way on POSIX to keep
  // another program from changing `to`; the window is a few system calls.
  ErrorCode Replace(FileHandle file, const char* from, const char* to,
                    const FileVersion& expected) override {
    struct stat target;
    if (stat(to, &target) != 0) {
      return errno == ENOENT ? kErrorSharingViolation : LastError();
    }
    if (VersionOf(target) != expected) return kErrorSharingViolation;
    // Decided by the mode bits, not by access(), so that root is bound too.
    if (IsReadOnly(target.st_mode)) return kErrorAccessDenied;
    struct stat own;
    struct stat named;
    if (fstat(Fd(file), &own) != 0) return LastError();
    if (lstat(from, &named) != 0 || !SameFile(own, named)) return kErrorSharingViolation;
    if (rename(from, to) != 0) return LastError();
    return SyncFolderOf(to);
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

void ReportWriteFailuresAsErrors() {
  signal(SIGPIPE, SIG_IGN);  // write() then fails with EPIPE
  signal(SIGXFSZ, SIG_IGN);  // and with EFBIG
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
