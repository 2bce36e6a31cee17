// How the POSIX backend turns errno into the tool's error code. Apart from
// env.h, which knows no system, so that tests can check the translation row by
// row, and so that every POSIX unit uses the same one.
#ifndef CFGRENUM_PLATFORM_POSIX_ERROR_H_
#define CFGRENUM_PLATFORM_POSIX_ERROR_H_

#include "platform/env.h"

namespace cfgrenum {

// The Windows system error code of the same meaning as the errno value
// `error`; kNoError for 0.
ErrorCode ErrorFromErrno(int error);

// The same for a call on a name that the run had just found free, or its own:
// EEXIST or ENOENT then means that another program took or removed the name
// in between, which the tool reports as a file in use by another.
ErrorCode ErrorFromRace(int error);

}  // namespace cfgrenum

#endif  // CFGRENUM_PLATFORM_POSIX_ERROR_H_
