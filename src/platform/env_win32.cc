// The platform layer on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// <windows.h> keeps AnsiToOem as an old macro name of CharToOemA; here the
// name is the tool's own.
#undef AnsiToOem

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/win32_file_rules.h"

namespace cfgrenum {
namespace {

static_assert(win32::kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(win32::kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(win32::kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(win32::kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(win32::kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(win32::kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(win32::kAttributeTemporary == FILE_ATTRIBUTE_TEMPORARY);
static_assert(win32::kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(win32::kAttributeNotContentIndexed == FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
static_assert(win32::kFileTypeUnknown == FILE_TYPE_UNKNOWN);
static_assert(win32::kFileTypeDisk == FILE_TYPE_DISK);
static_assert(win32::kFileTypePipe == FILE_TYPE_PIPE);
static_assert(win32::kAccessDelete == DELETE);
static_assert(win32::kAccessReadControl == READ_CONTROL);
static_assert(win32::kAccessWriteDac == WRITE_DAC);
static_assert(win32::kAccessWriteOwner == WRITE_OWNER);
static_assert(win32::kAccessSynchronize == SYNCHRONIZE);
static_assert(win32::kControlDaclProtected == SE_DACL_PROTECTED);

// The one place where the system's error becomes the tool's error code: they
// are the same numbers. A call that failed without saying why must still not
// pass for a success.
ErrorCode LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<ErrorCode>(error) : ERROR_GEN_FAILURE;
}

ErrorCode Result(BOOL succeeded) { return succeeded ? kNoError : LastError(); }

// Why opening a file by name failed. A name that leads to no file but to a
// device that is not there, as a Unix socket does under Wine, is refused as
// anything else is that is not a file.
ErrorCode OpenFailure() {
  constexpr ErrorCode kErrorNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE; MinGW lacks the name
  const ErrorCode error = LastError();
  return error == kErrorNoSuchDevice ? kErrorAccessDenied : error;
}

// Where the file name begins in `path`, behind its last folder separator.
// Walks by characters: in a double-byte code page a trail byte can be 0x5C,
// the backslash.
const char* FileNameIn(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; at = CharNextA(at)) {
    if (*at == '\\' || *at == '/') name = at + 1;
  }
  return name;
}

// `text` in UTF-16, as the system's wide-character calls take it. The tool's
// own file names are plain ASCII; every path it builds around them is made by
// the wide-character calls, since the ANSI code page cannot hold every folder
// name and maps some characters to others.
ErrorCode Widened(const char* text, std::wstring* wide) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size == 0) return LastError();
  wide->assign(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide->data(), size) == 0) return LastError();
  wide->pop_back();
  return kNoError;
}

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

ErrorCode WriteFully(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return kNoError;
}

// What Windows has in place of permission bits: a file's discretionary
// access-control list.
constexpr SECURITY_INFORMATION kPermissions = DACL_SECURITY_INFORMATION;

// Fills *descriptor with the permissions of the file open as `handle`, which
// needs READ_CONTROL access.
ErrorCode ReadPermissions(HANDLE handle, std::vector<char>* descriptor) {
  DWORD size = 0;
  GetKernelObjectSecurity(handle, kPermissions, nullptr, 0, &size);
  if (size == 0) return LastError();
  descriptor->resize(size);
  return Result(GetKernelObjectSecurity(handle, kPermissions, descriptor->data(), size, &size));
}

// Permissions that let in only the user this process runs as, and nothing
// inherited from the folder: the working file's until the text is complete.
class RunnerOnlyPermissions {
 public:
  RunnerOnlyPermissions() { error_ = Build(); }
  RunnerOnlyPermissions(const RunnerOnlyPermissions&) = delete;
  RunnerOnlyPermissions& operator=(const RunnerOnlyPermissions&) = delete;

  // kNoError when descriptor() can be used.
  ErrorCode error() const { return error_; }
  SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }

 private:
  ErrorCode Build() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return LastError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const BOOL read = size != 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    const ErrorCode error = Result(read);
    CloseHandle(token);
    if (error != kNoError) return error;
    const PSID runner = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(runner));
    const auto list = reinterpret_cast<ACL*>(list_.data());
    return Result(
        InitializeAcl(list, static_cast<DWORD>(list_.size()), ACL_REVISION) &&
        AddAccessAllowedAce(list, ACL_REVISION, win32::RunnerOnlyAccess(), runner) &&
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
        SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, win32::RunnerOnlyControl()));
  }

  std::vector<char> user_;  // a TOKEN_USER
  std::vector<char> list_;  // an ACL
  SECURITY_DESCRIPTOR descriptor_{};
  ErrorCode error_;
};

RunnerOnlyPermissions& RunnerOnly() {
  static RunnerOnlyPermissions permissions;
  return permissions;
}

// Gives the file open as `handle`, with WRITE_DAC access, the permissions in
// `descriptor`.
ErrorCode SetPermissions(HANDLE handle, PSECURITY_DESCRIPTOR descriptor) {
  return Result(SetKernelObjectSecurity(handle, kPermissions, descriptor));
}

std::uint64_t FromHighAndLow(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>(FromHighAndLow(time.dwHighDateTime, time.dwLowDateTime));
}

// What the tool looks at in an open file.
struct FileFacts {
  FileVersion version;
  DWORD attributes = 0;
  DWORD links = 0;
};

ErrorCode ReadFacts(HANDLE handle, FileFacts* facts) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return LastError();
  }
  facts->version = {info.dwVolumeSerialNumber,
                    FromHighAndLow(info.nFileIndexHigh, info.nFileIndexLow),
                    FromHighAndLow(info.nFileSizeHigh, info.nFileSizeLow),
                    Ticks(info.ftLastWriteTime), basic.ChangeTime.QuadPart};
  facts->attributes = info.dwFileAttributes;
  facts->links = info.nNumberOfLinks;
  return kNoError;
}

// Opens `path` only to look at it: any access that others hold or share is
// left alone, and a folder opens too.
HANDLE OpenToLookAt(const char* path) {
  return CreateFileA(path, FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether `path` leads to the file that `version` describes.
bool IsFile(const char* path, const FileVersion& version) {
  const HANDLE handle = OpenToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FileFacts facts;
  const bool same = ReadFacts(handle, &facts) == kNoError && facts.version.IsSameFileAs(version);
  CloseHandle(handle);
  return same;
}

// The longest path that the wide-character calls can give, in characters.
constexpr std::size_t kLongestPath = 32767;

// Fills *text by `call(buffer, capacity)`, which gives the length it wrote, or
// the capacity it needs when that is too small, or 0 on failure. An answer
// that is not below the capacity did not fit, whatever it says: the buffer
// grows at least by one each time, up to the longest path there can be.
template <typename Call>
ErrorCode CallWithGrowingBuffer(Call call, std::wstring* text) {
  text->resize(MAX_PATH);
  for (;;) {
    const DWORD size = call(text->data(), static_cast<DWORD>(text->size()));
    if (size == 0) return LastError();
    if (size < text->size()) {
      text->resize(size);
      return kNoError;
    }
    if (text->size() > kLongestPath) return ERROR_FILENAME_EXCED_RANGE;
    text->resize(std::max<std::size_t>(size, text->size() + 1));
  }
}

// The path by which the system reaches the open file, every link on the way
// resolved.
ErrorCode FinalPath(HANDLE handle, std::wstring* path) {
  return CallWithGrowingBuffer(
      [handle](wchar_t* buffer, DWORD capacity) {
        return GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED);
      },
      path);
}

// Whether the open file is reached by `path` itself and not through a link to
// somewhere else. Windows opens a link itself when asked to, and says so in
// its attributes; Wine follows a Unix symbolic link whatever it is asked and
// shows the file at its end as a plain one, so the file's final path must be
// the folder's followed by the file's own name, in any case, as Windows
// matches names.
ErrorCode ReachedDirectly(HANDLE handle, const char* path, bool* directly) {
  const char* name = FileNameIn(path);
  const std::string folder = name == path ? "." : std::string(path, name);
  const HANDLE folder_handle = OpenToLookAt(folder.c_str());
  if (folder_handle == INVALID_HANDLE_VALUE) return LastError();
  std::wstring expected;
  ErrorCode error = FinalPath(folder_handle, &expected);
  CloseHandle(folder_handle);
  std::wstring wide_name;
  std::wstring reached;
  if (error == kNoError) error = Widened(name, &wide_name);
  if (error == kNoError) error = FinalPath(handle, &reached);
  if (error != kNoError) return error;
  expected = win32::PathInFolder(expected, wide_name);
  *directly = CompareStringOrdinal(expected.c_str(), -1, reached.c_str(), -1, TRUE) == CSTR_EQUAL;
  return kNoError;
}

// Why the tool must not write the working file open as `handle` by `path`,
// or kNoError.
ErrorCode WorkingFileRefusal(HANDLE handle, const char* path, const FileVersion& input) {
  win32::WorkingFileFacts facts;
  facts.type = GetFileType(handle);
  if (facts.type == FILE_TYPE_DISK) {
    FileFacts file;
    if (const ErrorCode error = ReadFacts(handle, &file)) return error;
    facts.attributes = file.attributes;
    facts.links = file.links;
    facts.is_input = file.version.IsSameFileAs(input);
    if (const ErrorCode error = ReachedDirectly(handle, path, &facts.reached_directly)) {
      return error;
    }
  }
  return win32::WorkingFileRefusal(facts);
}

// Opens the working file without cutting it, as the link itself where there
// is one, with DELETE access for the rename through the handle, or for
// setting a stale one aside, and WRITE_DAC for giving and taking back its
// rights. Sharing nothing but reading keeps any other run, and any writer,
// out until the handle is closed, which comes after that rename. A file that
// this call creates has `permissions` from its first moment.
HANDLE OpenWorkingFile(const char* path, DWORD disposition, PSECURITY_DESCRIPTOR permissions) {
  SECURITY_ATTRIBUTES security{sizeof security, permissions, FALSE};
  return CreateFileA(path, GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_READ, &security,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// OPEN_ALWAYS in steps. Wine follows a Unix symbolic link that leads nowhere
// and would create the file at its far end; creating only where nothing at
// all bears the name keeps that from happening. When the name was free but
// then taken, another run may just have created the file: it is opened after
// all. A name that is neither there to open nor free to create is such a link.
// Sets *created when this call made the file.
ErrorCode OpenOrCreateWorkingFile(const char* path, PSECURITY_DESCRIPTOR permissions,
                                  HANDLE* handle, bool* created) {
  struct Step {
    DWORD disposition;
    ErrorCode go_on_after;
  };
  constexpr Step kSteps[] = {{OPEN_EXISTING, kErrorFileNotFound},
                             {CREATE_NEW, ERROR_FILE_EXISTS},
                             {OPEN_EXISTING, kErrorFileNotFound}};
  for (const Step& step : kSteps) {
    *handle = OpenWorkingFile(path, step.disposition, permissions);
    if (*handle != INVALID_HANDLE_VALUE) {
      *created = step.disposition == CREATE_NEW;
      return kNoError;
    }
    const ErrorCode error = OpenFailure();
    if (error != step.go_on_after) return error;
  }
  return kErrorAccessDenied;
}

// Deletes the file open as `handle` and closes the handle. The file goes once
// the last program that holds it lets go; until then its name cannot be
// taken anew.
ErrorCode DeleteAndClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  const ErrorCode error = Result(
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition));
  CloseHandle(handle);
  return error;
}

// Keeps `handle` as *file when `error` is kNoError; otherwise closes it.
ErrorCode KeepOpenOrClose(HANDLE handle, ErrorCode error, FileHandle* file) {
  if (error != kNoError) {
    CloseHandle(handle);
    return error;
  }
  *file = reinterpret_cast<FileHandle>(handle);
  return kNoError;
}

// `path` as a rename through a handle takes it.
ErrorCode RenameTarget(const char* path, std::wstring* target) {
  std::wstring name;
  if (const ErrorCode error = Widened(path, &name)) return error;
  std::wstring full;
  if (const ErrorCode error = CallWithGrowingBuffer(
          [&name](wchar_t* buffer, DWORD capacity) {
            return GetFullPathNameW(name.c_str(), capacity, buffer, nullptr);
          },
          &full)) {
    return error;
  }
  *target = win32::RenameTarget(full);
  return kNoError;
}

// Gives the working file open as `handle` the attributes of the replacement
// of a file with `replaced_attributes`. Zero times in the request leave the
// file's times as they are.
ErrorCode SetAttributesOfReplacement(HANDLE handle, DWORD replaced_attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = win32::AttributesOfReplacement(replaced_attributes);
  return Result(SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic));
}

// Gives the file open as `handle` the name `to`, replacing the file there.
ErrorCode RenameOpenFile(HANDLE handle, const char* to) {
  std::wstring target;
  if (const ErrorCode error = RenameTarget(to, &target)) return error;
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<char> request(offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, target.c_str(), name_bytes + sizeof(wchar_t));
  return Result(SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                           static_cast<DWORD>(request.size())));
}

// Replace up to and including the rename. The working file is renamed
// through its handle, which no other program can rename or delete meanwhile,
// so its own name needs no check. `to` is looked at without disturbing anyone
// who has it open; between that look and the rename lie a few calls in which
// another program could still change it.
ErrorCode RenameOver(HANDLE handle, const char* to, const FileVersion& expected) {
  const HANDLE target = OpenToLookAt(to);
  if (target == INVALID_HANDLE_VALUE) {
    const ErrorCode error = LastError();
    return error == kErrorFileNotFound ? kErrorSharingViolation : error;
  }
  FileFacts facts;
  ErrorCode error = ReadFacts(target, &facts);
  CloseHandle(target);
  if (error != kNoError) return error;
  if (facts.version != expected) return kErrorSharingViolation;
  // Windows itself refuses to replace a read-only file, but not every
  // system that runs Windows programs does (Wine replaces it): asking
  // first gives one answer everywhere.
  if (facts.attributes & FILE_ATTRIBUTE_READONLY) return kErrorAccessDenied;
  if ((error = SetAttributesOfReplacement(handle, facts.attributes))) return error;
  return RenameOpenFile(handle, to);
}

// Its share mode lets others only read the working file while the tool
// holds it, and only once it has its rights; so no one else can change it,
// and giving it up takes the rights back and keeps it.
class Win32WorkingFile final : public WorkingFile {
 public:
  Win32WorkingFile(HANDLE handle, HANDLE input) : handle_(handle), input_(input) {}
  Win32WorkingFile(const Win32WorkingFile&) = delete;
  Win32WorkingFile& operator=(const Win32WorkingFile&) = delete;

  ~Win32WorkingFile() override {
    GiveUp();
    if (input_ != nullptr) CloseHandle(input_);
    if (handle_ != nullptr) CloseHandle(handle_);
  }

  FileHandle handle() const override { return reinterpret_cast<FileHandle>(handle_); }

  // The input's list as it stands now, so that a change made to it during
  // the run is never undone. The marks that Windows keeps as attributes go
  // on at the rename.
  ErrorCode GiveRights() override {
    rights_given_ = true;
    std::vector<char> permissions;
    ErrorCode error = ReadPermissions(input_, &permissions);
    if (error == kNoError) error = SetPermissions(handle_, permissions.data());
    return Ended(win32::WorkingFileStep::kGiveRights, error);
  }

  ErrorCode Sync() override {
    return Ended(win32::WorkingFileStep::kSync, Result(FlushFileBuffers(handle_)));
  }

  // The input's share mode keeps it from being replaced while it is open.
  ErrorCode CloseInput() override {
    return Ended(win32::WorkingFileStep::kCloseInput,
                 Result(CloseHandle(std::exchange(input_, nullptr))));
  }

  ErrorCode Commit(const char* to, const FileVersion& expected) override {
    const ErrorCode error = RenameOver(handle_, to, expected);
    if (Ended(win32::WorkingFileStep::kRename, error) != kNoError) return error;
    renamed_ = true;
    // Puts the new name on the storage device, as MOVEFILE_WRITE_THROUGH does
    // for a rename by name.
    return Ended(win32::WorkingFileStep::kFlushAfterRename, Result(FlushFileBuffers(handle_)));
  }

  ErrorCode Close() override {
    return Ended(win32::WorkingFileStep::kClose,
                 Result(CloseHandle(std::exchange(handle_, nullptr))));
  }

  // A failure here cannot be reported in place of the one that led here.
  void GiveUp() override {
    if (renamed_ || given_up_) return;
    given_up_ = true;
    if (rights_given_ && RunnerOnly().error() == kNoError) {
      SetPermissions(handle_, RunnerOnly().descriptor());
    }
  }

 private:
  ErrorCode Ended(win32::WorkingFileStep step, ErrorCode error) {
    if (win32::GivesUp(step, error)) GiveUp();
    return error;
  }

  HANDLE handle_;
  HANDLE input_;
  bool rights_given_ = false;
  bool renamed_ = false;
  bool given_up_ = false;
};

class Win32Env final : public Env {
 public:
  // While the tool holds the file, others may read it but not write, rename
  // or delete it. Only a file on a disk is read: Wine opens a Unix FIFO
  // without waiting and shows it as a pipe.
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenFailure();
    const bool on_disk = GetFileType(handle) == FILE_TYPE_DISK;
    return KeepOpenOrClose(handle, on_disk ? kNoError : kErrorAccessDenied, file);
  }

  // A stale working file that passes the checks is deleted and made anew, so
  // that a program that holds it open never sees the new text: while one
  // does, its name cannot be taken anew, and the run meets a sharing
  // violation, as it does when another run takes the name in between.
  ErrorCode CreateForWriting(const char* path, FileHandle input,
                             std::unique_ptr<WorkingFile>* file) override {
    FileFacts input_facts;
    ErrorCode error = ReadFacts(Handle(input), &input_facts);
    if (error == kNoError) error = RunnerOnly().error();
    if (error != kNoError) return error;
    const PSECURITY_DESCRIPTOR permissions = RunnerOnly().descriptor();
    HANDLE handle;
    bool created = false;
    error = OpenOrCreateWorkingFile(path, permissions, &handle, &created);
    // The input's own share mode keeps the name from being opened for writing
    // when it leads to the input; that is a refusal, not another run.
    if (error == kErrorSharingViolation && IsFile(path, input_facts.version)) {
      return kErrorAccessDenied;
    }
    if (error != kNoError) return error;
    error = WorkingFileRefusal(handle, path, input_facts.version);
    if (error == kNoError && !created) {
      if ((error = DeleteAndClose(handle))) return error;
      const ErrorCode open_error = OpenOrCreateWorkingFile(path, permissions, &handle, &created);
      error = win32::AfterStaleFileDeleted(open_error, created);
      if (open_error != kNoError) return error;
      if (error == kNoError) error = WorkingFileRefusal(handle, path, input_facts.version);
    }
    if (error != kNoError) {
      CloseHandle(handle);
      return error;
    }
    *file = std::make_unique<Win32WorkingFile>(handle, Handle(input));
    return kNoError;
  }

  ErrorCode GetVersion(FileHandle file, FileVersion* version) override {
    FileFacts facts;
    if (const ErrorCode error = ReadFacts(Handle(file), &facts)) return error;
    *version = facts.version;
    return kNoError;
  }

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
    if (!ReadFile(Handle(file), buffer, asked, &got, nullptr)) return LastError();
    *count = got;
    return kNoError;
  }

  ErrorCode Write(FileHandle file, const char* data, std::size_t size) override {
    return WriteFully(Handle(file), data, size);
  }

  ErrorCode Close(FileHandle file) override { return Result(CloseHandle(Handle(file))); }
};

// Decided once at start-up, before the tool opens any file: the value of a
// standard handle that was not open then may later name one of the tool's own
// files.
HANDLE StandardHandleIfOpen(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  SetLastError(ERROR_SUCCESS);
  if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return nullptr;
  return handle;
}

const HANDLE kStandardOutput = StandardHandleIfOpen(STD_OUTPUT_HANDLE);
const HANDLE kStandardError = StandardHandleIfOpen(STD_ERROR_HANDLE);

void WriteIfOpen(HANDLE handle, const char* data, std::size_t size) {
  if (handle != nullptr) WriteFully(handle, data, size);
}

// The exception code under which a failure is shown to the system's filter
// and to debuggers; bit 29 marks it as the application's own.
constexpr DWORD kFailureExceptionCode = 0xE0434647;

// The tool's answer when the system's filter asks the process what to do: the
// tool reports the failure itself. With no debugger attached the filter then
// neither shows a crash dialog nor starts a just-in-time debugger.
LONG WINAPI LetTheToolReport(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

}  // namespace

Env& Env::Default() {
  static Win32Env env;
  return env;
}

bool FindModule(const void* address, Module* module) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) == 0 || region.AllocationBase == nullptr) {
    return false;
  }
  const HMODULE base = static_cast<HMODULE>(region.AllocationBase);
  char path[Module::kFileNameCapacity];
  if (GetModuleFileNameA(base, path, sizeof path) == 0) return false;
  path[sizeof path - 1] = '\0';  // a longer path comes cut, and not always zero-ended
  std::snprintf(module->file_name, sizeof module->file_name, "%s", FileNameIn(path));
  module->load_address = reinterpret_cast<std::uintptr_t>(base);
  return true;
}

void ReportWriteFailuresAsErrors() {}  // Windows reports them as errors anyway.

void AnsiToOem(char* text) { CharToOemA(text, text); }

void WriteToStandardError(const char* data, std::size_t size) {
  WriteIfOpen(kStandardError, data, size);
}

void WriteToStandardOutput(const char* data, std::size_t size) {
  WriteIfOpen(kStandardOutput, data, size);
}

bool OfferToFailureFilter(const void* address) {
  SetUnhandledExceptionFilter(LetTheToolReport);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = kFailureExceptionCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = const_cast<void*>(address);
  CONTEXT context{};
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS failure{&record, &context};
  return UnhandledExceptionFilter(&failure) != EXCEPTION_CONTINUE_SEARCH;
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace cfgrenum
