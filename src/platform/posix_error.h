// How the Linux backend turns errno into the tool's error code: apart from
// the backend, so that tests can check the translation row by row.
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

// The same for a failed inotify_init1 or inotify_add_watch, the setting up of
// a watch on the working file: ENOENT there means no /proc, ENOSPC and EMFILE
// that the system's watches or instances are used up, and none of them what
// it means for a file.
ErrorCode ErrorFromWatchSetup(int error);

}  // namespace cfgrenum

#endif  // CFGRENUM_PLATFORM_POSIX_ERROR_H_
