// The platform layer on Linux: the lifecycle of the files. Open the input,
// lock and create the working file, write it, give it its rights
// (posix_rights.h decides which), flush it, check the input, rename, flush
// the folder; or, on any failure before the rename, give the working file up.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/xattr.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/posix_error.h"
#include "platform/posix_rights.h"
#include "platform/process.h"

namespace cfgrenum {

namespace {

ErrorCode LastError() { return ErrorFromErrno(errno); }

int Fd(FileHandle file) { return static_cast<int>(file); }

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

// Why the tool must not read the file open as `fd`, or kNoError; *info is
// then its status. Only a regular file is read or written.
ErrorCode CheckRegularFile(int fd, struct stat* info) {
  if (fstat(fd, info) != 0) return LastError();
  if (!S_ISREG(info->st_mode)) return kErrorAccessDenied;
  return kNoError;
}

// Why the tool must not write the file open as `fd`, or kNoError; *info is
// then its status. A working file must also have no other name, which it
// would cut and overwrite too.
ErrorCode CheckWorkingFile(int fd, struct stat* info) {
  if (const ErrorCode error = CheckRegularFile(fd, info)) return error;
  if (info->st_nlink != 1) return kErrorAccessDenied;
  return kNoError;
}

// Why the file `opened` through the name `path` must not be read, or
// kNoError: a symbolic link that led to it must be the runner's own, and the
// name must still lead to it.
ErrorCode LinkRefusal(const char* path, const struct stat& opened) {
  struct stat named;
  if (lstat(path, &named) != 0) return ErrorFromRace(errno);
  if (S_ISLNK(named.st_mode)) {
    if (!MayReadThroughLink(named.st_uid, geteuid())) return kErrorAccessDenied;
    if (stat(path, &named) != 0) return ErrorFromRace(errno);
  }
  return SameFile(named, opened) ? kNoError : kErrorSharingViolation;
}

// Makes the working file open as `fd`, whose status is `opened`, this run's:
// an exclusive lock binds every other run, and the name must still lead to
// the locked file, which the run that held the lock before may have renamed
// meanwhile.
ErrorCode LockWorkingFile(int fd, const struct stat& opened, const char* path) {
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
ErrorCode KeepOpenOrClose(int fd, ErrorCode error, FileHandle* file) {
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
int OpenKeepingAccessTime(const char* path) {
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

// Reads a small system file such as /proc/self/uid_map whole into *text;
// false, with *text empty, when it cannot be read. A map may hold hundreds of
// lines, and one cut short would hide the ids of its last ones.
bool ReadSystemFile(const char* path, std::string* text) {
  text->clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got > 0) {
      text->append(block, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      text->clear();
      break;
    }
  }
  close(fd);
  return !text->empty();
}

// How this process's user namespace shows one kind of id, read from its
// overflow-id setting and, when `id` is the overflow id, its id map: the rules
// need the map for no other id.
class NamespaceIdMapping {
 public:
  NamespaceIdMapping(const char* overflow_setting, const char* id_map, unsigned long id) {
    constexpr unsigned long kUsualOverflowId = 65534;
    std::string setting;
    unsigned long overflow_id;
    mapping_.overflow_id = ReadSystemFile(overflow_setting, &setting) &&
                                   std::sscanf(setting.c_str(), "%lu", &overflow_id) == 1
                               ? overflow_id
                               : kUsualOverflowId;
    // An unreadable map maps nothing, which keeps the overflow id ungiven.
    if (id == mapping_.overflow_id) ReadSystemFile(id_map, &id_map_);
    mapping_.id_map = id_map_;
  }

  NamespaceIdMapping(const NamespaceIdMapping&) = delete;  // mapping_ points into it
  NamespaceIdMapping& operator=(const NamespaceIdMapping&) = delete;

  const IdMapping& mapping() const { return mapping_; }

 private:
  std::string id_map_;
  IdMapping mapping_;
};

// Whether the kernel let this process open the input with O_NOATIME, which
// only its owner, or someone privileged over its owner and group, may ask.
bool OwnerOnlyRequestGranted(int input_fd) {
  const int flags = fcntl(input_fd, F_GETFL);
  return kKeepAccessTime != 0 && flags != -1 && (flags & kKeepAccessTime) != 0;
}

// Gives the file open as `fd` the owner and group `wanted`, or what of them
// the system allows.
ErrorCode GiveOwnership(int fd, Ownership wanted) {
  while (wanted != Ownership{kSameOwner, kSameGroup}) {
    if (fchown(fd, wanted.owner, wanted.group) == 0) return kNoError;
    switch (AnswerToFailedChown(errno, wanted)) {
      case ChownAnswer::kAskAgain:
        break;
      case ChownAnswer::kAskForGroupOnly:
        wanted.owner = kSameOwner;
        break;
      case ChownAnswer::kLeaveAsIs:
        return kNoError;
      case ChownAnswer::kFail:
        return LastError();
    }
  }
  return kNoError;
}

// Tells whether anyone opened or wrote to a file after the watch began. Set
// before root gives the working file to another owner: from that call until
// the rename, that owner may open it, and a descriptor opened then outlives
// every later change of rights. A write through a shared mapping, or one
// that the kernel does not report as such, is never seen, nor does it clear
// a set-id bit, so the open is what counts; the writes are watched too, for
// a descriptor that the watch did not see opened. A check of size and times
// would not do, since the owner may set the times back. An event that comes
// just as the mode call does is told only a moment later, so the watch is
// asked again just before the rename.
class AccessWatch {
 public:
  AccessWatch() = default;
  AccessWatch(const AccessWatch&) = delete;
  AccessWatch& operator=(const AccessWatch&) = delete;
  ~AccessWatch() {
    if (watch_ >= 0) close(watch_);
  }

  // Reached through /proc: inotify takes only a name, and the working file's
  // own could be given to another file meanwhile.
  ErrorCode Begin(int fd) {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) return ErrorFromWatchSetup(errno);
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (inotify_add_watch(watch_, path, IN_OPEN | IN_MODIFY) < 0) return ErrorFromWatchSetup(errno);
    return kNoError;
  }

  // kErrorSharingViolation once anything was seen, even a lost event.
  ErrorCode Verdict() {
    if (watch_ < 0 || seen_) return seen_ ? kErrorSharingViolation : kNoError;
    alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
    ssize_t got;
    do {
      got = read(watch_, events, sizeof events);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) return kNoError;
    // A watch that cannot be read can no longer vouch for anything.
    seen_ = true;
    return got >= 0 ? kErrorSharingViolation : LastError();
  }

  // Whether anyone else has opened or written to the file.
  bool SawAnyone() { return Verdict() != kNoError; }

 private:
  int watch_ = -1;
  bool seen_ = false;
};

// The input's access list, made ready for the copy as AccessListForCopy
// says; an attribute that is no list fails as an invalid parameter.
ErrorCode PrepareAccessList(ExtendedAttributes* attributes, uid_t old_owner, bool owner_kept,
                            bool group_kept) {
  const auto list = attributes->find(XATTR_NAME_POSIX_ACL_ACCESS);
  if (list == attributes->end()) return kNoError;
  std::string copy;
  if (!AccessListForCopy(list->second, old_owner, owner_kept, group_kept, &copy)) {
    return ErrorFromErrno(EINVAL);
  }
  list->second = std::move(copy);
  return kNoError;
}

// Gives the written file open as `fd` what the input open as `input_fd` has,
// with `watch` on it from before it passes to another owner,
// in the order that keeps every mark: the owner and group first, since a
// change of owner clears the set-id bits and security.capability; then the
// extended attributes with the access list, whose mask still grants nothing;
// last the whole mode in one call, which opens the file to others and marks
// it at the same moment, so that the kernel clears the marks on any later
// write by someone else.
ErrorCode GiveInputRights(int input_fd, int fd, AccessWatch& watch) {
  struct stat input;
  if (fstat(input_fd, &input) != 0) return LastError();
  const NamespaceIdMapping users("/proc/sys/fs/overflowuid", "/proc/self/uid_map", input.st_uid);
  const NamespaceIdMapping groups("/proc/sys/fs/overflowgid", "/proc/self/gid_map", input.st_gid);
  const Ownership wanted =
      OwnershipToAsk({input.st_uid, input.st_gid}, OwnerOnlyRequestGranted(input_fd),
                     users.mapping(), groups.mapping());
  if (wanted.owner != kSameOwner && wanted.owner != geteuid()) {
    if (const ErrorCode error = watch.Begin(fd)) return error;
  }
  if (const ErrorCode error = GiveOwnership(fd, wanted)) return error;
  struct stat copy;
  if (fstat(fd, &copy) != 0) return LastError();
  const bool owner_kept = copy.st_uid == input.st_uid;
  const bool group_kept = copy.st_gid == input.st_gid;
  ExtendedAttributes attributes;
  ErrorCode error = ReadExtendedAttributes(
      [input_fd](char* names, std::size_t capacity) {
        return flistxattr(input_fd, names, capacity);
      },
      [input_fd](const char* name, char* value, std::size_t capacity) {
        return fgetxattr(input_fd, name, value, capacity);
      },
      &attributes);
  const auto list = attributes.find(XATTR_NAME_POSIX_ACL_ACCESS);
  const mode_t owning_group_rights =
      OwningGroupRights(input.st_mode, list != attributes.end() ? list->second : "");
  if (error == kNoError) {
    error = PrepareAccessList(&attributes, input.st_uid, owner_kept, group_kept);
  }
  if (error == kNoError) error = GiveExtendedAttributes(fd, attributes);
  if (error != kNoError) return error;
  // A file system without access lists, or one that refuses this list, leaves
  // the copy without it.
  const bool list_carried = fgetxattr(fd, XATTR_NAME_POSIX_ACL_ACCESS, nullptr, 0) >= 0;
  const mode_t mode =
      ModeForCopy(input.st_mode, owner_kept, group_kept, list_carried, owning_group_rights);
  if (fchmod(fd, mode) != 0) return LastError();
  return watch.Verdict();
}

// Leaves the working file open as `fd` to the runner alone, as
// CreateForWriting made it, as far as the system allows: mode 0600, which also
// makes any access list's mask grant nothing, no list, and the runner as its
// owner and group. The owner comes first, so that another owner can no longer
// change the mode. False when the file is still someone else's.
bool TakeRightsBack(int fd) {
  const uid_t runner = geteuid();
  struct stat info;
  const bool owner_back =
      fchown(fd, runner, getegid()) == 0 || (fstat(fd, &info) == 0 && info.st_uid == runner);
  (void)fchmod(fd, S_IRUSR | S_IWUSR);
  (void)fremovexattr(fd, XATTR_NAME_POSIX_ACL_ACCESS);
  return owner_back;
}

// Removes the name `path` when it still leads to the file open as `fd`.
void RemoveIfNamed(int fd, const char* path) {
  struct stat own;
  struct stat named;
  if (fstat(fd, &own) == 0 && lstat(path, &named) == 0 && SameFile(own, named)) unlink(path);
}

// Sets aside a stale working file at `path`, if there is one: it is checked
// as the working file itself would be, locked against any other run, and
// removed. Whoever still holds it open keeps a file that has no name.
ErrorCode RemoveStaleWorkingFile(const char* path, const struct stat& input) {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = open(path, kFlags);
  if (fd < 0) return errno == ENOENT ? kNoError : OpenFailure(path, lstat);
  struct stat info;
  ErrorCode error = CheckWorkingFile(fd, &info);
  if (error == kNoError && SameFile(info, input)) error = kErrorAccessDenied;
  if (error == kNoError) error = LockWorkingFile(fd, info, path);
  if (error == kNoError && unlink(path) != 0) error = LastError();
  close(fd);
  return error;
}

// Why `fd`, named `from`, must not replace `to`, or kNoError. Between these
// checks and the rename there is no way on POSIX to keep another program from
// changing `to`; the window is a few system calls.
ErrorCode ReplacementRefusal(int fd, const char* from, const char* to,
                             const FileVersion& expected) {
  struct stat target;
  if (stat(to, &target) != 0) return ErrorFromRace(errno);
  if (VersionOf(target) != expected) return kErrorSharingViolation;
  // Anyone who may write the folder may rename over the file; only one who
  // may write the file may replace it.
  const uid_t runner = geteuid();
  const bool runner_is_root = runner == 0;
  const bool runner_is_owner = target.st_uid == runner;
  const bool write_access_granted = faccessat(AT_FDCWD, to, W_OK, AT_EACCESS) == 0;
  if (!MayReplace(target.st_mode, runner_is_root, runner_is_owner, write_access_granted)) {
    return kErrorAccessDenied;
  }
  struct stat own;
  struct stat named;
  if (fstat(fd, &own) != 0) return LastError();
  if (lstat(from, &named) != 0 || !SameFile(own, named)) return kErrorSharingViolation;
  return kNoError;
}

ErrorCode Result(int call_result) { return call_result == 0 ? kNoError : LastError(); }

class PosixWorkingFile final : public WorkingFile {
 public:
  PosixWorkingFile(int fd, int input_fd, const char* path)
      : fd_(fd), input_fd_(input_fd), path_(path) {}
  PosixWorkingFile(const PosixWorkingFile&) = delete;
  PosixWorkingFile& operator=(const PosixWorkingFile&) = delete;

  ~PosixWorkingFile() override {
    GiveUp();
    if (input_fd_ >= 0) close(input_fd_);
    if (fd_ >= 0) close(fd_);
  }

  FileHandle handle() const override { return fd_; }

  ErrorCode GiveRights() override {
    rights_given_ = true;
    return GivenUpIfFailed(GiveInputRights(input_fd_, fd_, watch_));
  }

  ErrorCode Sync() override { return GivenUpIfFailed(Result(fsync(fd_))); }

  ErrorCode CloseInput() override {
    return GivenUpIfFailed(Result(close(std::exchange(input_fd_, -1))));
  }

  ErrorCode Commit(const char* to, const FileVersion& expected) override {
    ErrorCode error = watch_.Verdict();
    if (error == kNoError) error = ReplacementRefusal(fd_, path_.c_str(), to, expected);
    if (error == kNoError) error = Result(rename(path_.c_str(), to));
    if (error != kNoError) return GivenUpIfFailed(error);
    renamed_ = true;
    return SyncFolderOf(to);
  }

  ErrorCode Close() override { return Result(close(std::exchange(fd_, -1))); }

  void GiveUp() override {
    if (renamed_ || given_up_) return;
    given_up_ = true;
    // Before the rights, the file is still as CreateForWriting made it.
    if (!rights_given_) return;
    const bool runners_alone = TakeRightsBack(fd_);
    if (!runners_alone || watch_.SawAnyone()) RemoveIfNamed(fd_, path_.c_str());
  }

 private:
  ErrorCode GivenUpIfFailed(ErrorCode error) {
    if (error != kNoError) GiveUp();
    return error;
  }

  int fd_;
  int input_fd_;
  std::string path_;
  // From before the file passes to another owner until the rename.
  AccessWatch watch_;
  bool rights_given_ = false;
  bool renamed_ = false;
  bool given_up_ = false;
};

class PosixEnv final : public Env {
 public:
  // POSIX has no share modes: other programs can still write, rename or
  // delete a file that the tool reads. Replace finds out if they did.
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    const int fd = OpenKeepingAccessTime(path);
    if (fd < 0) return OpenFailure(path, stat);
    struct stat info;
    ErrorCode error = CheckRegularFile(fd, &info);
    if (error == kNoError) error = LinkRefusal(path, info);
    return KeepOpenOrClose(fd, error, file);
  }

  // Created where no file of the name is left, readable and writable by its
  // creator alone until it has the input's rights. Another run that creates
  // it in between, or takes the lock first, makes this one fail as taken.
  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    struct stat input_info;
    if (fstat(Fd(input), &input_info) != 0) return LastError();
    if (const ErrorCode error = RemoveStaleWorkingFile(path, input_info)) return error;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    const int fd = open(path, kFlags, S_IRUSR | S_IWUSR);
    // Another run took the name since the stale file was set aside.
    if (fd < 0) return errno == EEXIST ? ErrorFromRace(errno) : OpenFailure(path, lstat);
    struct stat info;
    ErrorCode error = fstat(fd, &info) == 0 ? kNoError : LastError();
    if (error == kNoError) error = LockWorkingFile(fd, info, path);
    if (error != kNoError) {
      close(fd);
      return error;
    }
    *file = std::make_unique<PosixWorkingFile>(fd, Fd(input), path);
    return kNoError;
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

  ErrorCode Close(FileHandle file) override { return Result(close(Fd(file))); }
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
