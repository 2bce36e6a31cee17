// The platform layer on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// <windows.h> keeps AnsiToOem as an old macro name of CharToOemA; here the
// name is the tool's own.
#undef AnsiToOem

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/env.h"

namespace cfgrenum {
namespace {

// The one place where the system's error becomes the tool's error code: they
// are the same numbers. A call that failed without saying why must still not
// pass for a success.
ErrorCode LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<ErrorCode>(error) : ERROR_GEN_FAILURE;
}

ErrorCode Result(BOOL succeeded) { return succeeded ? kNoError : LastError(); }

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Keeps the handle that CreateFileA gave, or fails with the system's error.
ErrorCode Opened(HANDLE handle, FileHandle* file) {
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = reinterpret_cast<FileHandle>(handle);
  return kNoError;
}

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

ErrorCode ReadPermissions(const char* path, std::vector<char>* descriptor) {
  DWORD size = 0;
  GetFileSecurityA(path, kPermissions, nullptr, 0, &size);
  if (size == 0) return LastError();
  descriptor->resize(size);
  return Result(GetFileSecurityA(path, kPermissions, descriptor->data(), size, &size));
}

// Gives `to` the permissions of `from` unless it has them already. Setting
// them only where they differ matters under Wine, which keeps them as Unix
// mode bits and cannot store every list exactly.
ErrorCode CopyPermissions(const char* from, const char* to) {
  std::vector<char> wanted;
  std::vector<char> present;
  ErrorCode error = ReadPermissions(from, &wanted);
  if (error == kNoError) error = ReadPermissions(to, &present);
  if (error != kNoError || wanted == present) return error;
  return Result(SetFileSecurityA(to, kPermissions, wanted.data()));
}

class Win32Env final : public Env {
 public:
  // While the tool holds the file, others may read it but not write, rename
  // or delete it.
  ErrorCode OpenForReading(const char* path, FileHandle* file) override {
    return Opened(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
  }

  ErrorCode CreateForWriting(const char* path, FileHandle* file) override {
    const ErrorCode error = Opened(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                                   file);
    if (error != kNoError) return error;
    if (GetFileType(Handle(*file)) == FILE_TYPE_UNKNOWN) {
      CloseHandle(Handle(*file));
      return kErrorUnknownFileType;
    }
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

  ErrorCode Sync(FileHandle file) override { return Result(FlushFileBuffers(Handle(file))); }

  ErrorCode Close(FileHandle file) override { return Result(CloseHandle(Handle(file))); }

  ErrorCode Replace(const char* from, const char* to) override {
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const ErrorCode error = LastError();
      if (error != kErrorFileNotFound) return error;
    } else {
      // Windows itself refuses to replace a read-only file, but not every
      // system that runs Windows programs does (Wine replaces it): asking
      // first gives one answer everywhere.
      if (attributes & FILE_ATTRIBUTE_READONLY) return kErrorAccessDenied;
      const ErrorCode copied = CopyPermissions(to, from);
      if (copied != kNoError) return copied;
    }
    return Result(MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }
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
  // Walks by characters: in a double-byte code page a trail byte can be 0x5C,
  // the backslash.
  const char* name = path;
  for (const char* at = path; *at != '\0'; at = CharNextA(at)) {
    if (*at == '\\') name = at + 1;
  }
  std::snprintf(module->file_name, sizeof module->file_name, "%s", name);
  module->load_address = reinterpret_cast<std::uintptr_t>(base);
  return true;
}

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
