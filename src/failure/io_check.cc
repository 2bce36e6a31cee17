/*
 * Keeps one pending I/O error code per thread and turns it into an EInOutError. SetPendingError
 * records any nonzero code. MakeIoFailure takes and clears that code, then picks a message from a
 * fixed table or a numbered fallback. RaisePendingIoFailure raises the result at its caller's
 * return address.
 */
#include "failure/io_check.h"

#include <cstdio>

#include "failure/compiler.h"

namespace cfgrenum {
namespace {

struct TErrorRec {
  ErrorCode code;
  const char* message;
};

constexpr TErrorRec kIoMessages[] = {
    {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
    {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
    {106, "Invalid numeric input"},
};

}  // namespace

constinit thread_local ErrorCode pending_io_error = kNoError;

void SetPendingError(ErrorCode error) {
  if (error != kNoError) pending_io_error = error;
}

EInOutError MakeIoFailure() {
  const ErrorCode code = pending_io_error;
  // Cleared before the failure is built, so a later IoCheck does not raise the same code again.
  pending_io_error = kNoError;
  for (const TErrorRec& row : kIoMessages) {
    if (row.code == code) return EInOutError(row.message, code);
  }
  char message[32];
  // A code with no table row gets a numbered message, e.g. 112 gives "I/O error 112"; 32 bytes fit
  // any int.
  std::snprintf(message, sizeof message, "I/O error %d", static_cast<int>(code));
  return EInOutError(message, code);
}

CFGRENUM_NOINLINE void RaisePendingIoFailure() {
  Raise(MakeIoFailure(), CFGRENUM_RETURN_ADDRESS());
}

}  // namespace cfgrenum
