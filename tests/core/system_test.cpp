/*
 * Checks the layer over the operating system: files, folders, temporary files, memory and clocks.
 * Calls that can fail return a Failure, which is std::nullopt on success and otherwise carries an
 * ErrorKind, and they hand results back through reference arguments. Several tests open a second
 * File on the path of a first one, to see what the first has stored or still holds. The table of
 * Windows codes is tested with plain numbers, so it needs no Windows system to run.
 */
#include "io/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testfiles.h"

namespace veldmap::sys {
namespace {

namespace fs = std::filesystem;
using fileio::FromWindowsError;
using fileio::KindText;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A new file of `bytes`, made through the layer itself so that its name is taken as UTF-8 on
// every system.
void Put(const std::string& path, std::string_view bytes) {
  // ASSERT_EQ leaves just this helper on failure, not the calling test; the caller then goes on
  // without the file.
  File file;
  ASSERT_EQ(file.Open(path, File::Access::kCreateNew), std::nullopt) << path;
  ASSERT_EQ(file.WriteAll(bytes), std::nullopt) << path;
}

// The Windows codes a player meets become the same kinds, and so the same Russian words, as the
// errno numbers of the same failures; a code the table does not know keeps its number.
TEST(WindowsErrorTest, EveryCodeGivesItsKindAndItsWords) {
  struct Case {
    std::uint32_t code;
    const char* name;
    ErrorKind kind;
    const char* words;
  };
  const Case cases[] = {
      {2, "ERROR_FILE_NOT_FOUND", ErrorKind::kNotFound, "нет такого файла или папки"},
      {3, "ERROR_PATH_NOT_FOUND", ErrorKind::kNotFound, "нет такого файла или папки"},
      {4, "ERROR_TOO_MANY_OPEN_FILES", ErrorKind::kTooManyOpen, "открыто слишком много файлов"},
      {5, "ERROR_ACCESS_DENIED", ErrorKind::kNoPermission, "нет доступа"},
      {8, "ERROR_NOT_ENOUGH_MEMORY", ErrorKind::kNoMemory, "не хватает памяти"},
      {19, "ERROR_WRITE_PROTECT", ErrorKind::kReadOnly, "папка доступна только для чтения"},
      {23, "ERROR_CRC", ErrorKind::kIo, "ошибка ввода-вывода"},
      {32, "ERROR_SHARING_VIOLATION", ErrorKind::kInUse, "файл занят другой программой"},
      {33, "ERROR_LOCK_VIOLATION", ErrorKind::kInUse, "файл занят другой программой"},
      {39, "ERROR_HANDLE_DISK_FULL", ErrorKind::kNoSpace, "нет места на диске"},
      {80, "ERROR_FILE_EXISTS", ErrorKind::kExists, "такой файл уже есть"},
      {112, "ERROR_DISK_FULL", ErrorKind::kNoSpace, "нет места на диске"},
      {123, "ERROR_INVALID_NAME", ErrorKind::kBadName, "недопустимое имя файла"},
      {183, "ERROR_ALREADY_EXISTS", ErrorKind::kExists, "такой файл уже есть"},
      {206, "ERROR_FILENAME_EXCED_RANGE", ErrorKind::kNameTooLong, "слишком длинное имя файла"},
      {223, "ERROR_FILE_TOO_LARGE", ErrorKind::kFileTooLarge, "файл слишком велик"},
      {267, "ERROR_DIRECTORY", ErrorKind::kNotFolder, "в пути вместо папки стоит файл"},
      {1224, "ERROR_USER_MAPPED_FILE", ErrorKind::kInUse, "файл занят другой программой"},
      {1295, "ERROR_DISK_QUOTA_EXCEEDED", ErrorKind::kNoSpace, "нет места на диске"},
      {1921, "ERROR_CANT_RESOLVE_FILENAME", ErrorKind::kTooManyLinks,
       "символические ссылки ведут по кругу"},
      {87, "ERROR_INVALID_PARAMETER", ErrorKind::kOther, "системная ошибка 87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemError error = FromWindowsError(c.code);
    // The original code stays beside the kind. For 87, which has the kind kOther, that number is
    // the one thing the text can still tell: "системная ошибка 87".
    EXPECT_EQ(error, (SystemError{c.kind, static_cast<int>(c.code)}));
    EXPECT_EQ(KindText(error), c.words);
  }
}

TEST(FolderOfTest, TheFolderPartOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // A bare name gives "." and a file in the root gives "/", so the result is a usable folder and
  // not an empty string in both cases.
  for (const Case& c : {
           Case{"map.qdm", "."},
           Case{"/map.qdm", "/"},
           Case{"maps/map.qdm", "maps"},
           Case{"/home/player/maps/map.qdm", "/home/player/maps"},
       }) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

TEST(SystemFileTest, ANewFileIsNewOnlyOnceAndReadsBackWhole) {
  TempDir dir;
  const std::string path = dir.File("journal");
  // 200 * 1024 + 17 is 204817 bytes, a size that is no multiple of a power-of-two block, so the
  // last block of a whole read is a partial one.
  std::string bytes(200 * 1024 + 17, '\0');  // more than one block of a whole read
  // i * 7 alone would repeat after 256 bytes; i / 251 shifts the pattern as it goes. Byte 0 is 0,
  // while byte 256 is 1792 + 1, which is 1 as a char, so blocks that are swapped or read twice do
  // not compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  {
    File file;
    ASSERT_EQ(file.Open(path, File::Access::kCreateNew), std::nullopt);
    ASSERT_EQ(file.WriteAll(bytes), std::nullopt);
    // SyncData has to come before Close, as it works on the open file.
    ASSERT_EQ(file.SyncData(), std::nullopt);
    ASSERT_EQ(file.Close(), std::nullopt);
  }
  File again;
  // kCreateNew must refuse a path that exists instead of truncating it; the bytes compared below
  // would otherwise be gone.
  const Failure exists = again.Open(path, File::Access::kCreateNew);
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->kind, ErrorKind::kExists);
  EXPECT_EQ(ReadBytes(path), bytes) << "a refused create leaves the file alone";

  File in;
  ASSERT_EQ(in.Open(path, File::Access::kRead), std::nullopt);
  FileInfo info;
  ASSERT_EQ(in.Info(info), std::nullopt);
  EXPECT_EQ(info.type, FileType::kRegular);
  EXPECT_EQ(info.size, bytes.size());
  std::string whole;
  // ReadWhole hands the file over in blocks, and the string_view is copied into the string at
  // once, so nothing here relies on a block outliving its callback.
  ASSERT_EQ(in.ReadWhole([&whole](std::string_view block) { whole.append(block); }), std::nullopt);
  EXPECT_EQ(whole, bytes);
  char part[5] = {};
  std::size_t got = 0;
  // Five bytes are asked for where three are left: the call succeeds and sets got to 3. A short
  // read is thus no failure, and callers must look at got.
  ASSERT_EQ(in.ReadAt(bytes.size() - 3, part, sizeof part, got), std::nullopt);
  EXPECT_EQ(std::string(part, got), bytes.substr(bytes.size() - 3)) << "a read at the end is short";
  // Starting exactly at the end is no failure either; got becomes 0, overwriting the 3 from the
  // read above.
  ASSERT_EQ(in.ReadAt(bytes.size(), part, sizeof part, got), std::nullopt);
  EXPECT_EQ(got, 0u);
}

TEST(SystemFileTest, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  File file;
  const Failure missing = file.Open(dir.File("missing"), File::Access::kRead);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, ErrorKind::kNotFound);
  EXPECT_FALSE(file.IsOpen());
  FileInfo info;
  const Failure none = Stat(dir.File("missing"), info);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->kind, ErrorKind::kNotFound);
  // A missing path is reported twice, by the Failure and by the type in info, so a caller that
  // reads just info still learns of it.
  EXPECT_EQ(info.type, FileType::kMissing);
  ASSERT_EQ(Stat(dir.path().string(), info), std::nullopt);
  EXPECT_EQ(info.type, FileType::kFolder);
}

// A running program holds its journal's lock; a second open of the file cannot take it until the
// first is closed.
TEST(SystemFileTest, TheLockIsHeldUntilTheFileCloses) {
  TempDir dir;
  const std::string path = dir.File("held");
  File holder;
  ASSERT_EQ(holder.Open(path, File::Access::kCreateNew), std::nullopt);
  ASSERT_EQ(holder.TryLock(), std::nullopt);
  {
    File other;
    ASSERT_EQ(other.Open(path, File::Access::kRead), std::nullopt);
    // Both files are open in the same process, so the lock has to belong to the open file. A
    // classic POSIX fcntl lock belongs to the process and would be granted here. The file is
    // opened just for reading, which must be enough to ask for the lock.
    const Failure refused = other.TryLock();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, ErrorKind::kInUse);
  }
  // Closed explicitly, as holder itself lives on to the end of the test and would keep the lock.
  ASSERT_EQ(holder.Close(), std::nullopt);
  File other;
  ASSERT_EQ(other.Open(path, File::Access::kRead), std::nullopt);
  EXPECT_EQ(other.TryLock(), std::nullopt);
}

TEST(SystemFolderTest, ListsEveryNameAndNothingElse) {
  TempDir dir;
  Put(dir.File("a.journal"), "a");
  Put(dir.path().string() + "/Карта.qdm", "b");  // not through a path, which may not be UTF-8
  fs::create_directory(dir.path() / "sub");
  // The name put in beforehand shows that ListFolder replaces the contents of the vector instead
  // of adding to them.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(ListFolder(dir.path().string(), names), std::nullopt);
  // Systems list a folder in no fixed order. Sorting by bytes puts the ASCII names first, since
  // the UTF-8 bytes of Cyrillic letters are above them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.journal", "sub", "Карта.qdm"}));

  fs::create_directory(dir.path() / "empty");
  // names still holds three entries here, so an empty folder must clear it.
  ASSERT_EQ(ListFolder(dir.File("empty"), names), std::nullopt);
  EXPECT_TRUE(names.empty());
  const Failure missing = ListFolder(dir.File("missing"), names);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, ErrorKind::kNotFound);
}

// A rename puts the new file in place of the old one in one step; one that fails leaves the old
// file as it was.
TEST(SystemFolderTest, ARenameReplacesOrLeavesTheTargetAlone) {
  TempDir dir;
  const std::string target = dir.File("map.qdm");
  WriteBytes(target, "old");
  WriteBytes(dir.File("new"), "new");
  ASSERT_EQ(Rename(dir.File("new"), target), std::nullopt);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_FALSE(Exists(dir.File("new")));

  // The source does not exist, so the rename has to fail before it touches the target.
  const Failure failed = Rename(dir.File("gone"), target);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, ErrorKind::kNotFound);
  EXPECT_EQ(ReadBytes(target), "new");

  ASSERT_EQ(LinkOrCopy(target, dir.File("second")), std::nullopt);
  EXPECT_EQ(ReadBytes(dir.File("second")), "new");
  // Unlike Rename, LinkOrCopy does not replace: a name already in use gives kExists.
  const Failure taken = LinkOrCopy(target, dir.File("second"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->kind, ErrorKind::kExists);
  ASSERT_EQ(CopyDurably(target, dir.File("copy")), std::nullopt);
  EXPECT_EQ(ReadBytes(dir.File("copy")), "new");
  ASSERT_EQ(Remove(dir.File("copy")), std::nullopt);
  EXPECT_FALSE(Exists(dir.File("copy")));
}

TEST(SystemTemporaryTest, ATemporaryFileIsNewAndGoesWithItsOwner) {
  std::string path;
  {
    // Both files are alive at the same time with the same prefix, so the names must differ by the
    // part that Create adds. Leaving the block destroys the objects, and the path saved outside it
    // shows that the file went with them.
    TemporaryFile first;
    TemporaryFile second;
    ASSERT_EQ(first.Create("veldmap-test-"), std::nullopt);
    ASSERT_EQ(second.Create("veldmap-test-"), std::nullopt);
    path = first.path();
    EXPECT_NE(first.path(), second.path());
    // rfind with position 0 can match just at the start, so this tests for a prefix without
    // searching the whole string; the same form is used for the file name below.
    EXPECT_EQ(FolderOf(path).rfind(TemporaryFolder(), 0), 0u) << path;
    EXPECT_NE(fs::path(path).filename().string().rfind("veldmap-test-", 0), std::string::npos);
    FileInfo info;
    ASSERT_EQ(Stat(path, info), std::nullopt);
    EXPECT_EQ(info.size, 0u);
  }
  EXPECT_FALSE(Exists(path));
}

TEST(SystemMemoryTest, PresentMemoryIsZeroAndMakingItPresentKeepsWhatItHolds) {
  // The 123 extra bytes make the size end inside a page. With pages of 4096 bytes it is 262144 +
  // 123 = 262267.
  const std::size_t size = 64 * PageSize() + 123;
  void* fresh = AllocatePresent(size);
  // A null result is accepted, as the system may refuse such memory; the checks of its contents
  // are then skipped.
  if (fresh != nullptr) {
    const auto* bytes = static_cast<const unsigned char*>(fresh);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; }));
    // Writing the full size shows that the block is writable up to its last byte, and FreePresent
    // gets the same size that was allocated.
    std::memset(fresh, 0x5A, size);
    FreePresent(fresh, size);
  }
  std::vector<unsigned char> used(size);
  for (std::size_t i = 0; i < size; ++i) used[i] = static_cast<unsigned char>(i * 31);
  const std::vector<unsigned char> before = used;
  // The storage of a vector need not begin or end on a page boundary, so bytes that share a page
  // with the edges must survive as well.
  MakePresent(used.data(), used.size());
  EXPECT_EQ(used, before);
}

TEST(SystemClockTest, TheClocksGoForwardAndTheWallClockIsTheFilesClock) {
  const std::int64_t first = MonotonicNs();
  const std::int64_t second = MonotonicNs();
  // Equal readings are allowed, as two calls may fall within one tick of the clock.
  EXPECT_LE(first, second);
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Five seconds leave room for a slow machine, yet a wrong unit or epoch would miss by far more.
  EXPECT_LT(std::abs(WallClockNs() - now), std::int64_t{5'000'000'000});
  TempDir dir;
  WriteBytes(dir.File("stamped"), "x");
  FileInfo info;
  ASSERT_EQ(Stat(dir.File("stamped"), info), std::nullopt);
  // File stamps can be coarser than the clock, hence the wider limit of 60 seconds. The comparison
  // holds just if both count nanoseconds from the same epoch.
  EXPECT_LT(std::abs(info.modifiedNs - WallClockNs()), std::int64_t{60'000'000'000});
  EXPECT_GE(ProcessCpuMs(), 0.0);
}

}  // namespace
}  // namespace veldmap::sys
