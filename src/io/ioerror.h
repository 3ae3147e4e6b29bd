#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Failures of the operating system's files, in the program's own terms: each system error number
// becomes one of a few kinds the player can be told about in words, and every message about a
// failed file says which file and what was being done with it.
namespace veldmap::fileio {

// What went wrong, whatever the system that said it. The kinds are this layer's own: the system's
// numbers are turned into them in one place (FromSystemError).
enum class ErrorKind {
  kNoSpace,       // the disk (or the player's quota on it) is full
  kReadOnly,      // the disk or folder only allows reading
  kNoPermission,  // the player may not do this with the file or its folder
  kNotFound,      // no such file, or one of its folders is missing
  kNotFolder,     // a part of the path that should be a folder is a file
  kIsFolder,      // a folder where a file should be
  kIo,            // the device failed to read or write
  kNameTooLong,   // the file's name or path is longer than the system takes
  kTooManyLinks,  // symbolic links that lead round in a circle
  kFileTooLarge,  // beyond the largest file the system allows
  kInUse,         // another program holds the file (or shares it on terms that refuse this)
  kExists,        // a file that must be new is there already
  kBadName,       // the name holds characters the system does not take in a file name
  kNoMemory,      // the system ran out of memory
  kTooManyOpen,   // the program or the system has too many files open
  kOther,         // anything else; the system's number tells which
};

// A failure of the system: its kind and the system's own number (kept for kOther's text).
struct SystemError {
  ErrorKind kind = ErrorKind::kOther;
  int code = 0;
  bool operator==(const SystemError&) const = default;
};

// The kind of the C library's error number `err` (errno), on every platform.
SystemError FromSystemError(int err);
// The kind of the Windows error code `code` (GetLastError), on every platform: a table of numbers,
// so that it is checked wherever the tests run.
SystemError FromWindowsError(std::uint32_t code);

// What was being done with the file when it failed; each names the start of the message.
enum class FileAction {
  kRead,        // "Не удалось прочитать файл"
  kSave,        // "Не удалось сохранить файл"
  kSaveBackup,  // "Не удалось сохранить резервную копию"
  kWrite,  // "Не удалось записать файл" (a file that grows: the recovery journal)
  kCreate,        // "Не удалось создать файл"
  kCreateFolder,  // "Не удалось создать папку"
  kRename,        // "Не удалось переименовать файл"
};

// The words for a kind within a sentence, lower case: "нет места на диске"; kOther gives
// "системная ошибка N" with the system's number.
std::string KindText(const SystemError& error);

// The message of a failed file: what was being done, the file's full path (a relative path is
// taken from the current folder) and the kind, as one sentence:
// "Не удалось сохранить файл /home/player/map.qdm: нет места на диске."
std::string FailureText(FileAction action, const std::string& path, const SystemError& error);
inline std::string FailureText(FileAction action, const std::string& path, int err) {
  return FailureText(action, path, FromSystemError(err));
}
// The same sentence with a reason of the caller's own words (lower case, no final stop), for a
// failure that has no system error behind it.
std::string FailureText(FileAction action, const std::string& path, std::string_view reason);

// The path as the player is shown it: absolute, from the current folder when it is relative.
std::string ShownPath(const std::string& path);

}  // namespace veldmap::fileio
