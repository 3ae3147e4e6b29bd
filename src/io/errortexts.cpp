// The player's words for the failures of files: one table for every kind, one sentence for every
// message. Nothing here depends on the platform.
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "io/ioerror.h"

namespace veldmap::fileio {

namespace {

// Builds the one-sentence message for a failed file operation: an opening chosen by the action,
// the path made absolute where possible, a colon, the reason and a full stop. The overload taking
// a SystemError looks its reason up in the table and hands it to the overload taking text, so both
// give the same shape. No state is kept between calls.
struct KindWords {
  ErrorKind kind;
  std::string_view words;
};

constexpr KindWords kKindWords[] = {
    {ErrorKind::kNoSpace, "нет места на диске"},
    {ErrorKind::kReadOnly, "папка доступна только для чтения"},
    {ErrorKind::kNoPermission, "нет доступа"},
    {ErrorKind::kNotFound, "нет такого файла или папки"},
    {ErrorKind::kNotFolder, "в пути вместо папки стоит файл"},
    {ErrorKind::kIsFolder, "это папка, а не файл"},
    {ErrorKind::kIo, "ошибка ввода-вывода"},
    {ErrorKind::kNameTooLong, "слишком длинное имя файла"},
    {ErrorKind::kTooManyLinks, "символические ссылки ведут по кругу"},
    {ErrorKind::kFileTooLarge, "файл слишком велик"},
    {ErrorKind::kInUse, "файл занят другой программой"},
    {ErrorKind::kExists, "такой файл уже есть"},
    {ErrorKind::kBadName, "недопустимое имя файла"},
    {ErrorKind::kNoMemory, "не хватает памяти"},
    {ErrorKind::kTooManyOpen, "открыто слишком много файлов"},
};

// Each opening ends with a space because FailureText appends the path directly after it.
std::string_view ActionWords(FileAction action) {
  switch (action) {
    case FileAction::kRead:
      return "Не удалось прочитать файл ";
    case FileAction::kSave:
      return "Не удалось сохранить файл ";
    case FileAction::kSaveBackup:
      return "Не удалось сохранить резервную копию ";
    case FileAction::kWrite:
      return "Не удалось записать файл ";
    case FileAction::kCreate:
      return "Не удалось создать файл ";
    case FileAction::kCreateFolder:
      return "Не удалось создать папку ";
    case FileAction::kRename:
      return "Не удалось переименовать файл ";
  }
  // Reached by an action that has no case above.
  return "Не удалось открыть файл ";
}

}  // namespace

std::string KindText(const SystemError& error) {
  for (const KindWords& entry : kKindWords) {
    if (entry.kind == error.kind) return std::string(entry.words);
  }
  // A kind without a row in the table still gives a reason: code 5 becomes "системная ошибка 5".
  return "системная ошибка " + std::to_string(error.code);
}

std::string ShownPath(const std::string& path) {
  // Read and written as UTF-8: a path made from plain chars would be taken in the Windows code
  // page.
  const std::u8string utf8(path.begin(), path.end());
  try {
    const std::filesystem::path given(utf8);
    // An absolute path is shown exactly as given, so "/a/../b" keeps its dots; only relative ones
    // are normalized below.
    if (path.empty() || given.is_absolute()) return path;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(given, failed);
    if (failed) return path;
    // Normalizing works on the text alone and follows no links: "maps/../a.xml" in /home becomes
    // "/home/a.xml".
    const std::u8string shown = absolute.lexically_normal().u8string();
    return std::string(shown.begin(), shown.end());
  } catch (const std::exception&) {
    return path;  // no UTF-8 (Windows only: elsewhere a path is any bytes)
  }
}

// The reason must come without a final full stop, since one is added here.
std::string FailureText(FileAction action, const std::string& path, std::string_view reason) {
  std::string text(ActionWords(action));
  text += ShownPath(path);
  text += ": ";
  text += reason;
  text += '.';
  return text;
}

std::string FailureText(FileAction action, const std::string& path, const SystemError& error) {
  return FailureText(action, path, KindText(error));
}

}  // namespace veldmap::fileio
