// The Windows backend's decisions, as plain functions of what it reads from
// the system, so that they build and can be checked on any system. The
// numbers are Windows' own.
#ifndef CFGRENUM_PLATFORM_WIN32_FILE_RULES_H_
#define CFGRENUM_PLATFORM_WIN32_FILE_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace cfgrenum::win32 {

// File attributes.
constexpr std::uint32_t kAttributeReadOnly = 0x1;
constexpr std::uint32_t kAttributeHidden = 0x2;
constexpr std::uint32_t kAttributeSystem = 0x4;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kAttributeNormal = 0x80;
constexpr std::uint32_t kAttributeTemporary = 0x100;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;
constexpr std::uint32_t kAttributeNotContentIndexed = 0x2000;

// What GetFileType says of a handle.
constexpr std::uint32_t kFileTypeUnknown = 0;
constexpr std::uint32_t kFileTypeDisk = 1;
constexpr std::uint32_t kFileTypePipe = 3;

// Access rights and security descriptor control flags.
constexpr std::uint32_t kAccessDelete = 0x10000;
constexpr std::uint32_t kAccessReadControl = 0x20000;
constexpr std::uint32_t kAccessWriteDac = 0x40000;
constexpr std::uint32_t kAccessWriteOwner = 0x80000;
constexpr std::uint32_t kAccessSynchronize = 0x100000;
constexpr std::uint32_t kAccessAllFileSpecific = 0x1FF;  // reading, writing, attributes
constexpr std::uint16_t kControlDaclProtected = 0x1000;

// The one entry of the list that lets in the runner alone, which the working
// file has while its text is written and again once it is given up: all
// access to a file, DELETE among it, so that the next run can set aside a
// stale working file, and WRITE_DAC, so that the rights can be given and
// taken back.
std::uint32_t RunnerOnlyAccess();

// The control flags of that list: protected, so that no inheritable entry of
// the folder reaches the working file.
std::uint16_t RunnerOnlyControl();

// The working file's steps, in their order.
enum class WorkingFileStep {
  kGiveRights,
  kSync,
  kCloseInput,
  kRename,  // the checks before it too
  kFlushAfterRename,
  kClose,
};

// Whether `step`, which ended with `error`, leaves the working file to be
// given up: every failure before the rename does.
bool GivesUp(WorkingFileStep step, ErrorCode error);

// What the backend reads of a file it opened as the working file. The facts
// after `type` are read only for a file on a disk.
struct WorkingFileFacts {
  std::uint32_t type = kFileTypeUnknown;
  std::uint32_t attributes = 0;
  std::uint32_t links = 0;
  bool is_input = false;          // the input file, reached by another name
  bool reached_directly = false;  // its final path is its folder's and its own name
};

// Why the tool must not write that file, or kNoError: anything but a plain
// file of one name, reached by its path itself and other than the input,
// would be changed elsewhere too.
ErrorCode WorkingFileRefusal(const WorkingFileFacts& facts);

// What the open of the working file's name gave, after a stale file of that
// name was deleted: `open_error`, and whether that open created the file.
// Windows refuses to open a file that waits to be deleted, and a name
// created by someone else in between is not this run's: both mean that
// another program holds the name.
ErrorCode AfterStaleFileDeleted(ErrorCode open_error, bool created);

// The attributes that the replacement of a file with `replaced_attributes`
// gets: the replaced file's own marks (hidden, system, not indexed,
// temporary), never the working file's, and the archive mark, since the text
// has changed since any backup. Never 0, which a request reads as "leave
// them".
std::uint32_t AttributesOfReplacement(std::uint32_t replaced_attributes);

// The name by which a rename through a handle reaches `full_path`, an
// absolute path as GetFullPathNameW gives it: on a drive (C:\a), on a share
// (\\server\share\a) or already in the system's own form (\\?\C:\a,
// \\.\C:\a).
std::wstring RenameTarget(std::wstring_view full_path);

// The final path of a file named `name` in the folder whose final path is
// `folder`, which ends with a separator only at a drive's root.
std::wstring PathInFolder(std::wstring_view folder, std::wstring_view name);

}  // namespace cfgrenum::win32

#endif  // CFGRENUM_PLATFORM_WIN32_FILE_RULES_H_
