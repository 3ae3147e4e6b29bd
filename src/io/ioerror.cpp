/*
 * Two stateless switch tables turn a raw error number, the C library's or Windows', into an
 * ErrorKind and keep the number beside it in the result. Neither reads errno or GetLastError
 * itself; the caller passes the number in. A number without a case is no failure of the lookup but
 * comes back as kOther. Callers branch on the kind, so moving a number to another group can change
 * what they do as well as the words shown.
 */
#include "io/ioerror.h"

#include <cerrno>

namespace veldmap::fileio {

// The one place where the C library's error numbers are read.
SystemError FromSystemError(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform's errno.h defines this number, and a case label without it would not
    // compile.
    case EDQUOT:
#endif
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
    case EEXIST:
      return {ErrorKind::kExists, err};
    case EMFILE:
    case ENFILE:
      return {ErrorKind::kTooManyOpen, err};
    // Zero lands here too and gives {kOther, 0}, equal to a default SystemError.
    default:
      return {ErrorKind::kOther, err};
  }
}

}  // namespace veldmap::fileio

namespace veldmap::fileio {

namespace {

// The Windows error codes this table knows (winerror.h), by number, so that the table builds and is
// tested on any platform.
enum WindowsError : std::uint32_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kNotEnoughMemory = 8,
  kOutOfMemory = 14,
  kInvalidDrive = 15,
  kWriteProtect = 19,
  kNotReady = 21,
  kCrc = 23,
  kWriteFault = 29,
  kReadFault = 30,
  kSharingViolation = 32,
  kLockViolation = 33,
  kHandleDiskFull = 39,
  kBadNetPath = 53,
  kNetworkAccessDenied = 65,
  kBadNetName = 67,
  kFileExists = 80,
  kDriveLocked = 108,
  kDiskFull = 112,
  kInvalidName = 123,
  kAlreadyExists = 183,
  kFilenameExcedRange = 206,
  kFileTooLarge = 223,
  kDirectory = 267,
  kDeletePending = 303,
  kIoDevice = 1117,
  kUserMappedFile = 1224,
  kDiskQuotaExceeded = 1295,
  kPrivilegeNotHeld = 1314,
  kCantResolveFilename = 1921,
};

}  // namespace

// No code here yields kIsFolder; ByteReader and SafeWriter get that kind by passing EISDIR to
// FromSystemError.
SystemError FromWindowsError(std::uint32_t code) {
  // The switch tests the unsigned code, so a value above INT_MAX still matches correctly; only the
  // stored number turns negative, as 0x80070005 becomes -2147024891 with kOther.
  const int number = static_cast<int>(code);
  switch (code) {
    case kDiskFull:
    case kHandleDiskFull:
    case kDiskQuotaExceeded:
      return {ErrorKind::kNoSpace, number};
    case kWriteProtect:
      return {ErrorKind::kReadOnly, number};
    case kAccessDenied:
    case kNetworkAccessDenied:
    case kPrivilegeNotHeld:
    case kDeletePending:  // a file being removed refuses every open as this does
      return {ErrorKind::kNoPermission, number};
    // SafeWriter::Open takes kNotFound from LinkStat as "a new file" and goes on, so a code
    // belongs in this group only if nothing exists at the path.
    case kFileNotFound:
    case kPathNotFound:
    case kInvalidDrive:
    case kBadNetPath:
    case kBadNetName:
      return {ErrorKind::kNotFound, number};
    case kDirectory:
      return {ErrorKind::kNotFolder, number};
    case kNotReady:
    case kCrc:
    case kWriteFault:
    case kReadFault:
    case kIoDevice:
      return {ErrorKind::kIo, number};
    case kFilenameExcedRange:
      return {ErrorKind::kNameTooLong, number};
    case kCantResolveFilename:
      return {ErrorKind::kTooManyLinks, number};
    case kFileTooLarge:
      return {ErrorKind::kFileTooLarge, number};
    case kSharingViolation:
    case kLockViolation:
    case kUserMappedFile:
    case kDriveLocked:
      return {ErrorKind::kInUse, number};
    case kFileExists:
    case kAlreadyExists:
      return {ErrorKind::kExists, number};
    // FromSystemError has no counterpart: kBadName comes from this table alone.
    case kInvalidName:
      return {ErrorKind::kBadName, number};
    case kNotEnoughMemory:
    case kOutOfMemory:
      return {ErrorKind::kNoMemory, number};
    case kTooManyOpenFiles:
      return {ErrorKind::kTooManyOpen, number};
    default:
      return {ErrorKind::kOther, number};
  }
}

}  // namespace veldmap::fileio
