// What cfgrenum needs from the operating system's files, in its own terms.
//
// One backend per operating system implements this header and process.h; the build picks
// the file. Nothing outside src/platform/ knows which system it runs on.
#ifndef CFGRENUM_PLATFORM_ENV_H_
#define CFGRENUM_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cfgrenum {

// A Windows system error code, on every platform, so that every build reports
// one situation with the same words. kNoError means success.
using ErrorCode = std::int32_t;
constexpr ErrorCode kNoError = 0;
constexpr ErrorCode kErrorFileNotFound = 2;
constexpr ErrorCode kErrorAccessDenied = 5;
constexpr ErrorCode kErrorSharingViolation = 32;
constexpr ErrorCode kErrorDiskFull = 112;
// The tool's own code for a working file of no known type.
constexpr ErrorCode kErrorUnknownFileType = 105;
// ERROR_NOT_SUPPORTED, for a working file that the system gives no way to
// watch: no /proc, or the system's inotify watches or instances used up.
constexpr ErrorCode kErrorWatchUnavailable = 50;

// An open file as the backend knows it; only the Env that opened it may use it.
using FileHandle = std::intptr_t;

// Which file a handle or name leads to and how it stood: equal versions mean
// the same file, unchanged in between. Only the Env that made it can read it.
struct FileVersion {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  bool operator==(const FileVersion&) const = default;
  bool IsSameFileAs(const FileVersion& other) const {
    return volume == other.volume && file == other.file;
  }
};

class WorkingFile;

// File operations. Every method returns kNoError on success and the error code
// of the failure otherwise; a failed call changes nothing that it does not say.
// Tests substitute their own Env to inject faults.
class Env {
 public:
  virtual ~Env() = default;

  // The operating system's files.
  static Env& Default();

  // Opens an existing regular file for reading, following links; others may
  // read it meanwhile but, where the system can forbid it, not write, rename
  // or delete it. Never creates or changes the file and never waits for a
  // writer: a folder, FIFO, socket or device fails with kErrorAccessDenied.
  virtual ErrorCode OpenForReading(const char* path, FileHandle* file) = 0;

  // Creates `path` anew as this run's working file, open to its creator
  // alone: on POSIX mode 0600 with any inherited access list granting nothing,
  // on Windows a list that lets in only the creator. It stays so while the
  // text is written; WorkingFile::GiveRights opens it to others. No other run
  // of the tool can take it until it is closed.
  // On success *file owns the working file and the input open as `input`,
  // which it closes; on failure `input` stays the caller's.
  // A stale file of that name is set aside first, so that whoever holds it
  // open never sees the new text; it is never followed as a link, and one
  // that has another name, or that is the input under a second name (a link
  // or mount that leads to it), a folder, FIFO, socket or device fails with
  // kErrorAccessDenied, one taken by another run with
  // kErrorSharingViolation, all before anything is removed. A handle of no
  // known type is closed again: kErrorUnknownFileType.
  // Requires: `input` is the open input file.
  virtual ErrorCode CreateForWriting(const char* path, FileHandle input,
                                     std::unique_ptr<WorkingFile>* file) = 0;

  // Sets *version to how the open file stands now.
  virtual ErrorCode GetVersion(FileHandle file, FileVersion* version) = 0;

  // Reads at most `capacity` bytes into `buffer` and sets *count to the number
  // read, 0 at the end of the file. On failure *count is 0.
  virtual ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity,
                         std::size_t* count) = 0;

  // Hands all `size` bytes to the system. On failure an unknown prefix of them
  // may have been written.
  virtual ErrorCode Write(FileHandle file, const char* data, std::size_t size) = 0;

  // Releases the handle. After a failure the handle must not be used again.
  virtual ErrorCode Close(FileHandle file) = 0;
};

// The working file of one run, from its creation until it has taken the
// input's name, as a pending file with one way out: the text is written
// through handle(), then the steps below come in their order. Every failure
// of a step before the rename gives the file up (GiveUp), and so does the
// destructor of one that was never renamed; the failure report then finds
// the working file open to its creator alone, or gone.
class WorkingFile {
 public:
  // Gives the file up unless it was renamed, and releases every handle that
  // is still open, the input's among them.
  virtual ~WorkingFile() = default;

  // Where Env::Write puts the text.
  virtual FileHandle handle() const = 0;

  // Gives the file, whose text is complete, what the input has now: its
  // owner and group where the system lets them be kept, its extended
  // attributes and access list, and its permissions with their set-id bits,
  // less any right or mark that would pass to another owner or group or let
  // anyone gain. The marks that a write clears go on in the same step that
  // first lets anyone but the runner write, so they never stand on bytes
  // that someone else wrote. Where the file passes to another owner, it is
  // watched from before that change until the rename: any open or write by
  // anyone else fails the run.
  // On success the file is ready to replace the input. Fails with
  // kErrorSharingViolation when the watch saw anyone else open or change
  // it, or with the system's error, kErrorWatchUnavailable among them when
  // the file cannot be watched; the file has then been given up.
  // Requires: every byte of the text has been written, and nothing is written
  // after.
  virtual ErrorCode GiveRights() = 0;

  // Puts the file's bytes on the storage device. On failure the file has
  // been given up.
  // Requires: GiveRights succeeded.
  virtual ErrorCode Sync() = 0;

  // Closes the input. The handle is released even when that fails; the file
  // has then been given up.
  // Requires: GiveRights succeeded.
  virtual ErrorCode CloseInput() = 0;

  // Checks and renames: gives the file the name `to` in one atomic step,
  // replacing the file there, then puts the new name on the storage device
  // where the system lets the folder be opened. Where the system has them,
  // the replacement takes the replaced file's marks such as hidden and
  // system, never the working file's own; its rights it has from GiveRights.
  // Fails before the rename, with the file given up and nothing renamed:
  // with kErrorSharingViolation when the watch saw anyone else open or change
  // the file, when `to` no longer names the file that `expected` describes,
  // unchanged, or the working file's own name no longer leads to it; with
  // kErrorAccessDenied when `to` is read-only. Fails after the rename only
  // when the folder could not be put on the storage device: the replacement
  // is then done but perhaps not yet lasting.
  // Requires: Sync and CloseInput succeeded.
  virtual ErrorCode Commit(const char* to, const FileVersion& expected) = 0;

  // Releases the renamed file's handle, which is released even when that
  // fails; the replacement stands either way.
  // Requires: Commit renamed the file.
  virtual ErrorCode Close() = 0;

  // Leaves the file to its creator alone, as CreateForWriting made it, as far
  // as the system allows: the owner taken back first, so that no one else
  // can change the mode any more, then the mode, then the access list. The
  // file is removed when anyone else opened or changed it since it was
  // watched, since its text can no longer be trusted and the descriptor they
  // hold must reach nothing that the runner keeps, and when its owner could
  // not be taken back. Does nothing once the file is renamed or given up.
  // Allocates nothing, so that it can run when memory has run out.
  virtual void GiveUp() = 0;
};

// An Env that hands every call to another, for an Env that changes only a
// few of them.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  Env& target() const { return target_; }

  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    return target_.OpenForReading(path, file);
  }
  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    return target_.CreateForWriting(path, input, file);
  }
  ErrorCode GetVersion(FileHandle file, FileVersion* version) override {
    return target_.GetVersion(file, version);
  }
  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    return target_.Read(file, buffer, capacity, count);
  }
  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    return target_.Write(file, data, size);
  }
  ErrorCode Close(FileHandle file) override { return target_.Close(file); }

 private:
  Env& target_;
};

}  // namespace cfgrenum

#endif  // CFGRENUM_PLATFORM_ENV_H_
