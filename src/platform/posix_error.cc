// The one place where errno becomes the tool's error code.
#include "platform/posix_error.h"

#include <errno.h>

namespace cfgrenum {

ErrorCode ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return kNoError;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return 6;  // ERROR_INVALID_HANDLE
    case ENOMEM:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:  // a lock held by another run
      return 32;       // ERROR_SHARING_VIOLATION
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case EINVAL:
      return 87;  // ERROR_INVALID_PARAMETER
    case ENOSPC:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EFBIG:
      return 223;  // ERROR_FILE_TOO_LARGE
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    case EDQUOT:
      return 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    case ELOOP:
      return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

ErrorCode ErrorFromRace(int error) {
  return error == EEXIST || error == ENOENT ? kErrorSharingViolation : ErrorFromErrno(error);
}

ErrorCode ErrorFromWatchSetup(int error) {
  return error == ENOENT || error == ENOSPC || error == EMFILE ? kErrorWatchUnavailable
                                                               : ErrorFromErrno(error);
}

}  // namespace cfgrenum
