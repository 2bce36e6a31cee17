#include "failure/failure_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "failure/compiler.h"
#include "platform/process.h"

namespace cfgrenum {
namespace {

constexpr int kFailureExitStatus = 1;
constexpr int kOutOfMemoryErrorNumber = 203;
constexpr std::size_t kReportCapacity = 1024;
constexpr char kLineEnd[] = "\r\n";

// Reserved at start-up so that reporting it needs no memory.
EOutOfMemory* reserved_out_of_memory = nullptr;

[[noreturn]] void EndWithFailure(const Exception& failure) {
  if (OfferToFailureFilter(failure.Address())) ReportFailure(failure);
  ExitProcess(kFailureExitStatus);
}

void (*last_step_when_memory_runs_out)(void*) = nullptr;
void* last_step_context = nullptr;

// Called by operator new when memory runs out. A C++ exception would itself
// need memory, and the run-time library ends the process when it finds none,
// so the failure is reported from here, without unwinding: that would only
// have released memory.
CFGRENUM_NOINLINE void EndOutOfMemory() {
  reserved_out_of_memory->SetAddress(CFGRENUM_RETURN_ADDRESS());
  if (last_step_when_memory_runs_out != nullptr) {
    // Once only: the step itself must not run out of memory again into here.
    const auto last_step = std::exchange(last_step_when_memory_runs_out, nullptr);
    last_step(last_step_context);
  }
  EndWithFailure(*reserved_out_of_memory);
}

// Writes `value` in the given base, upper case, so that its last digit lands
// just before `end`, moving leftwards over at most `width` characters.
void WriteDigitsBackwards(std::uintmax_t value, unsigned base, char* end, int width) {
  do {
    *--end = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 && --width > 0);
}

}  // namespace

void PrepareFailureReporting() {
  ReportWriteFailuresAsErrors();
  // Not new (std::nothrow): the run-time library makes that from the throwing
  // new, whose exception needs memory too.
  void* place = std::malloc(sizeof(EOutOfMemory));
  if (place == nullptr) StopWithErrorLine(kOutOfMemoryErrorNumber, CFGRENUM_RETURN_ADDRESS());
  reserved_out_of_memory = new (place) EOutOfMemory();
  std::set_new_handler(EndOutOfMemory);
}

void SetLastStepWhenMemoryRunsOut(void (*last_step)(void*), void* context) {
  last_step_when_memory_runs_out = last_step;
  last_step_context = context;
}

void RunReportingFailures(void (*body)()) {
  try {
    body();
  } catch (const Exception& failure) {
    EndWithFailure(failure);
  }
}

std::size_t FormatFailureReport(const Exception& failure, const void* address, char* buffer,
                                std::size_t capacity) {
  Module module{};
  if (!FindModule(address, &module)) module.load_address = 0;
  const std::uintptr_t shown = reinterpret_cast<std::uintptr_t>(address) - module.load_address;
  const char* message = failure.Message();
  const std::size_t message_length = std::strlen(message);
  const char* end_mark = message_length > 0 && message[message_length - 1] != '.' ? "." : "";
  const int length =
      std::snprintf(buffer, capacity, "Exception %s in module %s at %08" PRIXPTR ".\r\n%s%s\r\n",
                    failure.ClassName(), module.file_name, shown, message, end_mark);
  if (length < 0) return 0;
  return std::min(static_cast<std::size_t>(length), capacity - 1);
}

void ReportFailure(const Exception& failure) {
  char report[kReportCapacity];
  const std::size_t length = FormatFailureReport(failure, failure.Address(), report, sizeof report);
  AnsiToOem(report);
  WriteToStandardError(report, length);
  WriteToStandardError(kLineEnd, 2);
  ExitProcess(kFailureExitStatus);
}

void FormatRuntimeErrorLine(int number, std::uintptr_t address,
                            char (&line)[kRuntimeErrorLineSize]) {
  std::memcpy(line, "Runtime error     at 00000000", kRuntimeErrorLineSize);
  WriteDigitsBackwards(static_cast<unsigned>(number), 10, line + 17, 4);
  WriteDigitsBackwards(address & 0xFFFFFFFFu, 16, line + 29, 8);
}

void StopWithErrorLine(int number, const void* address) {
  char line[kRuntimeErrorLineSize];
  FormatRuntimeErrorLine(number, reinterpret_cast<std::uintptr_t>(address), line);
  // The zero byte that ends the line goes out with it, 30 bytes in all: the
  // run-time error line has always been written so, and programs that compare
  // the tool's output byte for byte expect it.
  WriteToStandardOutput(line, sizeof line);
  WriteToStandardOutput(kLineEnd, 2);
  ExitProcess(number);
}

}  // namespace cfgrenum
