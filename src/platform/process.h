// What cfgrenum needs from its process and console, in its own terms.
//
// The backend that implements env.h implements these too. None of them
// allocates memory, so the failure report can use them when memory has run
// out.
#ifndef CFGRENUM_PLATFORM_PROCESS_H_
#define CFGRENUM_PLATFORM_PROCESS_H_

#include <cstddef>
#include <cstdint>

namespace cfgrenum {

// Makes every failed write reach the tool as an error code: one to a pipe
// whose reader has gone, or past the process's file-size limit, then fails
// instead of ending the process. Call once, before the first write.
void ReportWriteFailuresAsErrors();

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

#endif  // CFGRENUM_PLATFORM_PROCESS_H_
