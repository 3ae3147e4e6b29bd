#include "io/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testfiles.h"

namespace veldmap::fileio {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using enum FileAction;

// The message of a failed `action` on `path`.
std::string Failed(FileAction action, const std::string& path, int err) {
  return FailureText(action, path, err);
}

// Everything a reader yields until the end of the file.
std::string ReadAll(ByteReader& in) {
  std::string out;
  std::uint8_t b = 0;
  while (in.TryReadByte(b)) out.push_back(static_cast<char>(b));
  return out;
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Names of the entries of a folder.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ByteReaderTest, ReadsEveryByteAcrossBufferBoundaries) {
  TempDir dir;
  const std::string data = Pattern(3 * kBufferSize + 17);
  WriteBytes(dir.File("f"), data);
  ByteReader in;
  ASSERT_FALSE(in.Open(dir.File("f")));
  EXPECT_EQ(ReadAll(in), data);
}

TEST(ByteReaderTest, ReadingPastTheEndReportsIt) {
  TempDir dir;
  WriteBytes(dir.File("f"), "ab");
  ByteReader in;
  ASSERT_FALSE(in.Open(dir.File("f")));
  EXPECT_EQ(in.ReadBigEndian16(), 'a' * 256 + 'b');
  try {
    in.ReadByte();
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  std::uint8_t b = 0;
  EXPECT_FALSE(in.TryReadByte(b));
}

TEST(ByteReaderTest, ZeroTerminatedTextsAcrossBufferBoundaries) {
  TempDir dir;
  // A long text crossing two buffer boundaries, an empty one, a short one, then one cut off.
  const std::string longText(2 * kBufferSize + 100, 'x');
  std::string data(kBufferSize - 5, 'a');
  data += '\0' + longText + '\0' + '\0' + "end" + '\0' + "cut";
  WriteBytes(dir.File("f"), data);
  ByteReader in;
  ASSERT_FALSE(in.Open(dir.File("f")));
  std::string scratch;
  EXPECT_EQ(in.ReadZeroTerminated(scratch), std::string(kBufferSize - 5, 'a'));
  EXPECT_EQ(in.ReadZeroTerminated(scratch), longText);
  EXPECT_EQ(in.ReadZeroTerminated(scratch), "");
  EXPECT_EQ(in.ReadZeroTerminated(scratch), "end");
  EXPECT_THROW(in.ReadZeroTerminated(scratch), ReadError);
}

TEST(ByteReaderTest, OpenFailuresAreMessages) {
  TempDir dir;
  WriteBytes(dir.File("plain"), "x");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string message;
    int error;  // what a caller learns of the failure
  };
  for (const Case& c : {
           Case{dir.File("missing"), Failed(kRead, dir.File("missing"), ENOENT), ENOENT},
           Case{dir.path().string(), Failed(kRead, dir.path().string(), EISDIR), EISDIR},
           Case{dir.File("plain/below"), Failed(kRead, dir.File("plain/below"), ENOTDIR), ENOTDIR},
           Case{"", Failed(kRead, "", ENOENT), ENOENT},
           // A pipe without a writer would block an ordinary open for ever.
           Case{dir.File("fifo"), NotRegularFileText(dir.File("fifo")), 0},
       }) {
    ByteReader in;
    SystemError error{ErrorKind::kNoSpace, -1};
    EXPECT_EQ(in.Open(c.path, &error), c.message) << c.path;
    EXPECT_EQ(error.kind, FromSystemError(c.error).kind) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(error.code, 0) << c.path;
    }
    std::uint8_t b = 0;
    EXPECT_THROW(in.ReadByte(), ReadError);
    EXPECT_FALSE(in.TryReadByte(b));
  }
}

class SafeWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { fileio_testing::Reset(); }

  // Writes `bytes` to `path` through a SafeWriter; the message of any failure. The targets that
  // are made to hurt (links, pipes, folders, full disks) are in savesafety_test, run at this level
  // and at the map file's.
  static Message Save(const std::string& path, const std::string& bytes,
                      Backup backup = Backup::kNone) {
    SafeWriter out;
    if (Message m = out.Open(path, backup)) return m;
    for (char c : bytes) out.WriteByte(static_cast<std::uint8_t>(c));
    return out.Commit();
  }
  // A save that keeps the replaced file as its backup.
  static Message Keep(const std::string& path, const std::string& bytes) {
    return Save(path, bytes, Backup::kKeep);
  }

  TempDir dir;
};

TEST_F(SafeWriterTest, CreatesAndReplacesFiles) {
  const std::string path = dir.File("map.qdm");
  const std::string big = Pattern(5 * kBufferSize + 3);
  ASSERT_FALSE(Save(path, big));
  EXPECT_EQ(ReadBytes(path), big);
  ASSERT_FALSE(Save(path, "short"));
  EXPECT_EQ(ReadBytes(path), "short");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"map.qdm"});  // no temporary left
}

TEST_F(SafeWriterTest, NewFileGetsTheUsualPermissions) {
  const mode_t mask = umask(022);
  ASSERT_FALSE(Save(dir.File("new"), "x"));
  umask(mask);
  EXPECT_EQ(fs::status(dir.File("new")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(SafeWriterTest, KeepsPermissionBitsOfTheReplacedFile) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(Save(path, "new"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST_F(SafeWriterTest, AbandonedWriterRemovesItsTemporaryFile) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  {
    SafeWriter out;
    ASSERT_FALSE(out.Open(path));
    out.Write("new contents");
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"map.qdm"});
  EXPECT_EQ(ReadBytes(path), "old");
}

// ---- the backup of a replaced file ----

TEST_F(SafeWriterTest, OnlyASaveThatAsksForABackupKeepsOne) {
  const std::string path = dir.File("config.cfg");
  WriteBytes(path, "old");
  ASSERT_FALSE(Save(path, "new"));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"config.cfg"});
  fs::create_directory(dir.File("config.cfg.bak"));  // in the way of no backup
  EXPECT_FALSE(Save(path, "newer"));
  EXPECT_EQ(ReadBytes(path), "newer");
}

TEST_F(SafeWriterTest, ReplacingAFileKeepsItsPreviousContentsAsOneBackup) {
  const std::string path = dir.File("map.qdm");
  const std::string backup = dir.File("map.qdm.bak");
  ASSERT_FALSE(Keep(path, "first"));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"map.qdm"});  // nothing to keep yet
  ASSERT_FALSE(Keep(path, "second"));
  EXPECT_EQ(ReadBytes(backup), "first");
  ASSERT_FALSE(Keep(path, "third"));
  EXPECT_EQ(ReadBytes(path), "third");
  EXPECT_EQ(ReadBytes(backup), "second");  // one generation only
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.qdm", "map.qdm.bak"}));
}

TEST_F(SafeWriterTest, TheBackupKeepsThePermissionBits) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(Keep(path, "new"));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("map.qdm.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SafeWriterTest, ABackupThatIsOneFileWithTheMapStaysOneCopy) {
  // A backup linked to the file by hand: the old contents must still end up as the backup, with
  // no temporary name left behind.
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  ASSERT_EQ(link(path.c_str(), dir.File("map.qdm.bak").c_str()), 0);
  ASSERT_FALSE(Keep(path, "new"));
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ReadBytes(dir.File("map.qdm.bak")), "old");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.qdm", "map.qdm.bak"}));
}

TEST_F(SafeWriterTest, AFolderInThePlaceOfTheBackupRefusesTheSave) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  fs::create_directory(dir.File("map.qdm.bak"));
  EXPECT_EQ(Keep(path, "new"), Failed(kSaveBackup, dir.File("map.qdm.bak"), EISDIR));
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_TRUE(fs::is_directory(dir.File("map.qdm.bak")));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.qdm", "map.qdm.bak"}));
}

// Every step of putting the new file in place may fail. A failed save leaves the file and its
// backup as they were; where the file system cannot link, the backup is a copy; a backup that
// cannot be renamed into place costs the save nothing and leaves the older backup.
TEST_F(SafeWriterTest, EachFailingStepOfTheReplacement) {
  using fileio_testing::CommitStep;
  struct Case {
    const char* name;
    CommitStep step;
    int error;
    bool saved;
    const char* backup;  // the backup's contents afterwards
  };
  for (const Case& c : {
           Case{"link fails", CommitStep::kLinkPrevious, EIO, false, "oldest"},
           Case{"no hard links: copied", CommitStep::kLinkPrevious, EXDEV, true, "old"},
           Case{"linking not permitted: copied", CommitStep::kLinkPrevious, EPERM, true, "old"},
           Case{"links not supported: copied", CommitStep::kLinkPrevious, ENOTSUP, true, "old"},
           Case{"rename over the file fails", CommitStep::kReplace, EIO, false, "oldest"},
           Case{"rename to the backup fails", CommitStep::kPlaceBackup, EIO, true, "oldest"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("map.qdm");
    WriteBytes(path, "old");
    WriteBytes(dir.File("map.qdm.bak"), "oldest");
    fileio_testing::SetCommitHook(
        [&c](CommitStep step, const std::string&) { return step == c.step ? c.error : 0; });
    const Message message = Keep(path, "new");
    fileio_testing::Reset();
    // A failed link concerns the backup, a failed rename the file.
    const std::string concerned = c.step == CommitStep::kLinkPrevious ? path + ".bak" : path;
    const auto action = c.step == CommitStep::kLinkPrevious ? kSaveBackup : kSave;
    EXPECT_EQ(message, c.saved ? Message() : Message(Failed(action, concerned, c.error)));
    EXPECT_EQ(ReadBytes(path), c.saved ? "new" : "old");
    EXPECT_EQ(ReadBytes(dir.File("map.qdm.bak")), c.backup);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.qdm", "map.qdm.bak"}));
  }
}

TEST_F(SafeWriterTest, AWriteErrorChangesNeitherTheFileNorItsBackup) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  WriteBytes(dir.File("map.qdm.bak"), "oldest");
  fileio_testing::FailWritesAfter(2);
  EXPECT_EQ(Keep(path, "new contents"), Failed(kSave, path, ENOSPC));
  fileio_testing::Reset();
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(ReadBytes(dir.File("map.qdm.bak")), "oldest");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.qdm", "map.qdm.bak"}));
}

// Between the steps the file is always there, and the previous contents always have a name.
TEST_F(SafeWriterTest, TheFileAndItsPreviousContentsAreNeverMissing) {
  using fileio_testing::CommitStep;
  const std::string path = dir.File("map.qdm");
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied" : "linked");
    WriteBytes(path, "old");
    WriteBytes(dir.File("map.qdm.bak"), "oldest");
    std::vector<CommitStep> seen;
    fileio_testing::SetCommitHook([&](CommitStep step, const std::string& target) {
      seen.push_back(step);
      EXPECT_EQ(target, path);
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_TRUE(fs::is_regular_file(dir.File("map.qdm.bak")));
      int previous = 0;  // names that hold the previous contents
      for (const std::string& name : Entries(dir.path())) {
        if (ReadBytes(dir.File(name)) == "old") ++previous;
      }
      EXPECT_GE(previous, 1);
      return step == CommitStep::kLinkPrevious && copied ? EXDEV : 0;
    });
    EXPECT_FALSE(Keep(path, "new"));
    fileio_testing::Reset();
    EXPECT_EQ(seen, (std::vector<CommitStep>{CommitStep::kLinkPrevious, CommitStep::kReplace,
                                             CommitStep::kPlaceBackup}));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ReadBytes(dir.File("map.qdm.bak")), "old");
  }
}

TEST_F(SafeWriterTest, ANewFileHasNoBackupAndNoBackupStep) {
  using fileio_testing::CommitStep;
  int steps = 0;
  fileio_testing::SetCommitHook([&steps](CommitStep step, const std::string&) {
    steps += step != CommitStep::kReplace;
    return 0;
  });
  ASSERT_FALSE(Keep(dir.File("new.qdm"), "new"));
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"new.qdm"});
}

TEST(ByteReaderTest, PeekAndConsumedFollowTheReads) {
  TempDir dir;
  const std::string path = dir.File("f");
  const std::string bytes = Pattern(kBufferSize + 10);
  WriteBytes(path, bytes);
  ByteReader in;
  ASSERT_FALSE(in.Open(path));
  std::uint8_t b = 0;
  ASSERT_TRUE(in.PeekByte(b));
  EXPECT_EQ(b, static_cast<std::uint8_t>(bytes[0]));
  EXPECT_EQ(in.Consumed(), 0u);
  for (std::size_t i = 0; i < kBufferSize + 5; ++i) in.ReadByte();
  EXPECT_EQ(in.Consumed(), kBufferSize + 5);
  ASSERT_TRUE(in.PeekByte(b));
  EXPECT_EQ(b, static_cast<std::uint8_t>(bytes[kBufferSize + 5]));
  EXPECT_EQ(in.Consumed(), kBufferSize + 5);
  EXPECT_THROW(
      {
        for (;;) in.ReadByte();
      },
      ReadError);
  EXPECT_EQ(in.Consumed(), bytes.size());
  EXPECT_FALSE(in.PeekByte(b));
  ASSERT_FALSE(in.Open(path));  // a reopened file starts over
  EXPECT_EQ(in.Consumed(), 0u);
}

}  // namespace
}  // namespace veldmap::fileio

namespace veldmap::fileio {
namespace {

// Every kind of failure the player can meet has its own Russian words; the system's numbers are
// turned into the kinds in one place, and the message names what was done and the file.
TEST(SystemErrorTest, EveryErrorNumberGivesItsKindAndItsWords) {
  struct Case {
    int err;
    ErrorKind kind;
    const char* words;
  };
  const Case cases[] = {
      {ENOSPC, ErrorKind::kNoSpace, "нет места на диске"},
      {EDQUOT, ErrorKind::kNoSpace, "нет места на диске"},
      {EROFS, ErrorKind::kReadOnly, "папка доступна только для чтения"},
      {EACCES, ErrorKind::kNoPermission, "нет доступа"},
      {EPERM, ErrorKind::kNoPermission, "нет доступа"},
      {ENOENT, ErrorKind::kNotFound, "нет такого файла или папки"},
      {ENOTDIR, ErrorKind::kNotFolder, "в пути вместо папки стоит файл"},
      {EISDIR, ErrorKind::kIsFolder, "это папка, а не файл"},
      {EIO, ErrorKind::kIo, "ошибка ввода-вывода"},
      {ENAMETOOLONG, ErrorKind::kNameTooLong, "слишком длинное имя файла"},
      {ELOOP, ErrorKind::kTooManyLinks, "символические ссылки ведут по кругу"},
      {EFBIG, ErrorKind::kFileTooLarge, "файл слишком велик"},
      {EBUSY, ErrorKind::kInUse, "файл занят другой программой"},
      {ETXTBSY, ErrorKind::kInUse, "файл занят другой программой"},
      {EEXIST, ErrorKind::kExists, "такой файл уже есть"},
      {ENOMEM, ErrorKind::kNoMemory, "не хватает памяти"},
      {EMFILE, ErrorKind::kTooManyOpen, "открыто слишком много файлов"},
      {ENFILE, ErrorKind::kTooManyOpen, "открыто слишком много файлов"},
      {EPROTO, ErrorKind::kOther, "системная ошибка 71"},
      {0, ErrorKind::kOther, "системная ошибка 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const SystemError error = FromSystemError(c.err);
    EXPECT_EQ(error, (SystemError{c.kind, c.err}));
    EXPECT_EQ(KindText(error), c.words);
    EXPECT_EQ(
        FailureText(kSave, "/home/player/карты/map.qdm", c.err),
        std::string("Не удалось сохранить файл /home/player/карты/map.qdm: ") + c.words + ".");
  }
}

TEST(SystemErrorTest, EveryActionHasItsSentence) {
  const std::pair<FileAction, const char*> cases[] = {
      {kRead, "Не удалось прочитать файл /m.qdm: нет доступа."},
      {kSave, "Не удалось сохранить файл /m.qdm: нет доступа."},
      {kSaveBackup, "Не удалось сохранить резервную копию /m.qdm: нет доступа."},
      {kWrite, "Не удалось записать файл /m.qdm: нет доступа."},
      {kCreate, "Не удалось создать файл /m.qdm: нет доступа."},
      {kCreateFolder, "Не удалось создать папку /m.qdm: нет доступа."},
      {kRename, "Не удалось переименовать файл /m.qdm: нет доступа."},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(FailureText(action, "/m.qdm", EACCES), text);
  EXPECT_EQ(FailureText(kSave, "/m.xlsx", "своя причина"),
            "Не удалось сохранить файл /m.xlsx: своя причина.");
}

TEST(SystemErrorTest, ARelativePathIsShownFromTheCurrentFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::string shown = ShownPath("maps/../map.qdm");
  const std::string message = FailureText(kRead, "./map.qdm", ENOENT);
  fs::current_path(before);
  EXPECT_EQ(shown, dir.File("map.qdm"));
  EXPECT_EQ(message,
            "Не удалось прочитать файл " + dir.File("map.qdm") + ": нет такого файла или папки.");
  EXPECT_EQ(ShownPath("/a/./b"), "/a/./b");  // an absolute path stays as given
}

// Real failures of reads and saves, as far as they can be had without privileges: each says in
// Russian what failed, with the file's full path.
TEST_F(SafeWriterTest, RealFailuresAreToldInRussianWithTheFile) {
  const std::string longName = dir.File(std::string(300, 'n') + ".qdm");
  const std::string inMissing = dir.File("missing/map.qdm");
  const std::string folder = dir.File("folder.qdm");
  fs::create_directory(folder);
  for (const auto& [path, words] : {
           std::pair{longName, ": слишком длинное имя файла."},
           std::pair{inMissing, ": нет такого файла или папки."},
           std::pair{folder, ": это папка, а не файл."},
       }) {
    SCOPED_TRACE(path.substr(path.size() - 12));
    EXPECT_EQ(Keep(path, "new"), "Не удалось сохранить файл " + path + words);
    ByteReader in;
    EXPECT_EQ(in.Open(path), "Не удалось прочитать файл " + path + words);
  }
  EXPECT_TRUE(fs::is_directory(folder));

  // A folder that turned read-only, or was taken away from the player, at the last step.
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old");
  for (const auto& [err, words] :
       {std::pair{EROFS, ": папка доступна только для чтения."},
        std::pair{EACCES, ": нет доступа."}, std::pair{EIO, ": ошибка ввода-вывода."}}) {
    fileio_testing::SetCommitHook([err](fileio_testing::CommitStep step, const std::string&) {
      return step == fileio_testing::CommitStep::kReplace ? err : 0;
    });
    const Message message = Keep(path, "new");
    fileio_testing::Reset();
    EXPECT_EQ(message, "Не удалось сохранить файл " + path + words);
    EXPECT_EQ(ReadBytes(path), "old");
  }
}

// A read that the device refuses half way says so with the file's path (the process's own memory
// cannot be read from its start).
TEST(ByteReaderTest, AFailedReadNamesTheFile) {
  ByteReader in;
  ASSERT_EQ(in.Open("/proc/self/mem"), std::nullopt);
  try {
    in.ReadByte();
    ADD_FAILURE() << "the read did not fail";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "Не удалось прочитать файл /proc/self/mem: ошибка ввода-вывода.");
  }
}

}  // namespace
}  // namespace veldmap::fileio
