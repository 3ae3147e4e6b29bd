#include "io/ioerror.h"

#include <cerrno>

namespace veldmap::fileio {

// The one place where this platform's error numbers are read.
SystemError FromSystemError(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return {ErrorKind::kNoSpace, err};
    case EROFS:
      return {ErrorKind::kReadOnly, err};
    case EACCES:
    case EPERM:
      return {ErrorKind::kNoPermission, err};
    case ENOENT:
      return {ErrorKind::kNotFound, err};
    case ENOTDIR:
      return {ErrorKind::kNotFolder, err};
    case EISDIR:
      return {ErrorKind::kIsFolder, err};
    case EIO:
      return {ErrorKind::kIo, err};
    case ENAMETOOLONG:
      return {ErrorKind::kNameTooLong, err};
    case ELOOP:
      return {ErrorKind::kTooManyLinks, err};
    case EFBIG:
      return {ErrorKind::kFileTooLarge, err};
    case EBUSY:
    case ETXTBSY:
      return {ErrorKind::kInUse, err};
    case ENOMEM:
      return {ErrorKind::kNoMemory, err};
    case EMFILE:
    case ENFILE:
      return {ErrorKind::kTooManyOpen, err};
    default:
      return {ErrorKind::kOther, err};
  }
}

}  // namespace veldmap::fileio
