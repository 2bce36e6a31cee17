// The top-level handler: how a failure that nothing caught is reported and
// how it ends the process.
#ifndef CFGRENUM_FAILURE_FAILURE_REPORT_H_
#define CFGRENUM_FAILURE_FAILURE_REPORT_H_

#include <cstddef>
#include <cstdint>

#include "failure/failure.h"

namespace cfgrenum {

// Creates the failure reserved for exhausted memory, and from then on reports
// it, ending the process with exit status 1, whenever memory runs out. Call
// once at start-up, before anything else; when even that memory is missing,
// the process ends with the run-time error line and exit status 203.
void PrepareFailureReporting();

// Has `last_step(context)` run when memory runs out, before the report: that
// failure ends the process without unwinding, so no destructor runs on its
// way. A null `last_step` takes the step away again.
// Requires: `last_step` allocates nothing.
void SetLastStepWhenMemoryRunsOut(void (*last_step)(void*), void* context);

// Runs `body` under the top-level handler. Returns when `body` returns; a
// failure that escapes it is reported and ends the process with exit status 1.
void RunReportingFailures(void (*body)());

// Composes the three-line report of `failure`, raised at `address`, into
// `buffer`, cut to fit `capacity` bytes with its zero byte. Returns the length
// of the text without the zero byte.
std::size_t FormatFailureReport(const Exception& failure, const void* address, char* buffer,
                                std::size_t capacity);

// Writes the report of `failure`, as raised at its address, to standard error
// and ends the process with exit status 1.
[[noreturn]] void ReportFailure(const Exception& failure);

// The run-time error line, with the zero byte that ends it.
constexpr std::size_t kRuntimeErrorLineSize = 30;

// Fills `line` with "Runtime error NNN at XXXXXXXX" for `number` and the low
// 32 bits of `address`.
void FormatRuntimeErrorLine(int number, std::uintptr_t address,
                            char (&line)[kRuntimeErrorLineSize]);

// Writes the run-time error line to standard output and ends the process with
// exit status `number`.
[[noreturn]] void StopWithErrorLine(int number, const void* address);

}  // namespace cfgrenum

#endif  // CFGRENUM_FAILURE_FAILURE_REPORT_H_
