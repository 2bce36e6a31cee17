// What cfgrenum needs from the operating system, in its own terms.
//
// One backend per operating system implements this header; the build picks
// the file. Nothing outside src/platform/ knows which system it runs on.
#ifndef CFGRENUM_PLATFORM_ENV_H_
#define CFGRENUM_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>

namespace cfgrenum {

// A Windows system error code, on every platform, so that every build reports
// one situation with the same words. kNoError means success.
using ErrorCode = std::int32_t;
constexpr ErrorCode kNoError = 0;
constexpr ErrorCode kErrorFileNotFound = 2;
constexpr ErrorCode kErrorAccessDenied = 5;
constexpr ErrorCode kErrorDiskFull = 112;
// The text-file layer's own code for a file of no known type.
constexpr ErrorCode kErrorUnknownFileType = 105;

// An open file as the backend knows it; only the Env that opened it may use it.
using FileHandle = std::intptr_t;

// File operations. Every method returns kNoError on success and the error code
// of the failure otherwise; a failed call changes nothing that it does not say.
// Tests substitute their own Env to inject faults.
class Env {
 public:
  virtual ~Env() = default;

  // The operating system's files.
  static Env& Default();

  // Opens an existing file for reading; others may read it meanwhile but, where
  // the system can forbid it, not write, rename or delete it. Never creates or
  // changes the file. A directory fails with kErrorAccessDenied.
  virtual ErrorCode OpenForReading(const char* path, FileHandle* file) = 0;

  // Creates `path`, or empties an existing file, for writing; others may read
  // it meanwhile. A handle of no known type is closed again and the call fails
  // with kErrorUnknownFileType, leaving the file empty.
  virtual ErrorCode CreateForWriting(const char* path, FileHandle* file) = 0;

  // Reads at most `capacity` bytes into `buffer` and sets *count to the number
  // read, 0 at the end of the file. On failure *count is 0.
  virtual ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity,
                         std::size_t* count) = 0;

  // Hands all `size` bytes to the system. On failure an unknown prefix of them
  // may have been written.
  virtual ErrorCode Write(FileHandle file, const char* data, std::size_t size) = 0;

  // Asks the system to put the file's bytes on the storage device.
  virtual ErrorCode Sync(FileHandle file) = 0;

  // Releases the handle. After a failure the handle must not be used again.
  virtual ErrorCode Close(FileHandle file) = 0;

  // Gives `from` the name `to` in one atomic step, replacing the file `to`
  // and keeping its permissions (mode bits, or access-control list). A
  // read-only `to` is not replaced: kErrorAccessDenied. On failure `to` stays
  // as it was.
  virtual ErrorCode Replace(const char* from, const char* to) = 0;
};

// The process and its console. None of these allocates memory.

// Where the code at an address was loaded from.
struct Module {
  static constexpr std::size_t kFileNameCapacity = 261;
  char file_name[kFileNameCapacity];  // file name without folder, zero-ended
  std::uintptr_t load_address;
};

// Fills *module for the module whose code holds `address`; false when no
// module holds it.
bool FindModule(const void* address, Module* module);

// Converts zero-ended text in place from the ANSI to the OEM code page.
void AnsiToOem(char* text);

// Write straight to the process's standard error or output, with no buffering
// layer. Nothing happens when the stream was missing at start-up; a failed
// write is ignored.
void WriteToStandardError(const char* data, std::size_t size);
void WriteToStandardOutput(const char* data, std::size_t size);

// Offers a failure that nothing caught, raised at code address `address`, to
// the system's unhandled-failure filter. True when the tool should report it
// itself; false when the system takes it over (as for a debugger).
bool OfferToFailureFilter(const void* address);

// Ends the process at once with `status`: nothing is flushed or closed.
[[noreturn]] void ExitProcess(int status);

}  // namespace cfgrenum

#endif  // CFGRENUM_PLATFORM_ENV_H_
