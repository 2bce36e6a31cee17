// The pending error code of the file operations, and the check that turns it
// into a failure.
#ifndef CFGRENUM_FAILURE_IO_CHECK_H_
#define CFGRENUM_FAILURE_IO_CHECK_H_

#include "failure/failure.h"
#include "platform/env.h"

namespace cfgrenum {

// Makes `error` the pending error code of this thread, in place of any code
// still pending. kNoError leaves the pending code as it is.
void SetPendingError(ErrorCode error);

// Takes and clears the pending error code and builds the failure it stands
// for, with the message of the I/O message table.
EInOutError MakeIoFailure();

// Raises the failure that MakeIoFailure builds, as raised just after the call
// of RaisePendingIoFailure. Not marked [[noreturn]], so that code follows the
// call and its return address stays inside the caller.
void RaisePendingIoFailure();

// The pending error code of this thread. Constant-initialized, so that reading
// it from other files needs no call of an initialization wrapper.
extern constinit thread_local ErrorCode pending_io_error;

// Returns when no error is pending. Otherwise raises the failure that
// MakeIoFailure builds, as raised at the call that IoCheck inlines into its
// caller. Inline because the rewrite pass checks after every line.
inline void IoCheck() {
  if (pending_io_error != kNoError) RaisePendingIoFailure();
}

}  // namespace cfgrenum

#endif  // CFGRENUM_FAILURE_IO_CHECK_H_
