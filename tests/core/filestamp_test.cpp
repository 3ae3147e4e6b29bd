/*
 * Checks that a file stamp tells whether a file's content changed after it was taken. Each case
 * optionally writes a file in a temporary folder, stamps it with StampFile, applies one change and
 * compares FileChangedSince with the expected answer. SetTime puts a stamp's time back on a
 * rewritten file, so that size and time match and only the checksum can give the change away. A
 * second test looks at the stamp's own fields.
 */
#include "files/filestamp.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/testfiles.h"

namespace veldmap {
namespace {

namespace fs = std::filesystem;

// Sets the file's modification time to the one `stamp` saw, to the nanosecond.
void SetTime(const std::string& path, const FileStamp& stamp) {
#ifdef _WIN32
  // The system's file times count 100 ns steps from 1601-01-01.
  const std::u8string name(path.begin(), path.end());
  const HANDLE file = ::CreateFileW(fs::path(name).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT returns from SetTime only; the calling test runs on with the failure recorded.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The constant is the number of steps from 1601 to 1970, where modifiedNs starts: 5'000'000'000
  // ns becomes 50'000'000 steps plus that offset. Anything finer than 100 ns is dropped.
  const auto steps =
      static_cast<std::uint64_t>(stamp.modifiedNs / 100) + 116'444'736'000'000'000ULL;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(steps);
  written.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  // The result is kept until the handle is closed, because a failing ASSERT_TRUE would return
  // before CloseHandle.
  const BOOL set = ::SetFileTime(file, nullptr, nullptr, &written);
  ::CloseHandle(file);
  ASSERT_TRUE(set);
#else
  // UTIME_OMIT leaves the access time alone. The modification time is split in two: 1'500'000'000
  // ns gives 1 s and 500'000'000 ns.
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(stamp.modifiedNs / 1'000'000'000), stamp.modifiedNs % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

struct StampCase {
  const char* name;
  bool before;                                                       // the file was there
  std::function<void(const std::string&, const FileStamp&)> change;  // done after the stamp
  bool changed;
};

TEST(FileStampTest, TellsAnotherProgramsWriteFromTheFileAsItWasRead) {
  const StampCase cases[] = {
      {"the same file", true, [](const std::string&, const FileStamp&) {}, false},
      {"size changed", true,
       [](const std::string& path, const FileStamp&) { test::WriteBytes(path, "map bytes!"); },
       true},
      {"same size and time, other bytes", true,
       [](const std::string& path, const FileStamp& stamp) {
         // Nine bytes, like the first content. The write comes before SetTime because writing
         // moves the modification time again.
         test::WriteBytes(path, "map byteZ");
         SetTime(path, stamp);
       },
       true},
      {"new time, same bytes", true,
       [](const std::string& path, const FileStamp& stamp) {
         test::WriteBytes(path, "map bytes");
         FileStamp later = stamp;
         // Five seconds later with equal bytes: a new time alone must not count as a change.
         later.modifiedNs += 5'000'000'000;
         SetTime(path, later);
       },
       false},
      {"removed", true, [](const std::string& path, const FileStamp&) { fs::remove(path); }, true},
      {"missing and still missing", false, [](const std::string&, const FileStamp&) {}, false},
      {"missing, then written", false,
       [](const std::string& path, const FileStamp&) { test::WriteBytes(path, "map bytes"); },
       true},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const std::string path = dir.File("map.qdm");
    if (c.before) test::WriteBytes(path, "map bytes");
    // Taken after the first write and before the change, so it describes the file as it was read.
    const FileStamp stamp = StampFile(path);
    EXPECT_EQ(stamp.exists, c.before);
    c.change(path, stamp);
    EXPECT_EQ(FileChangedSince(path, stamp), c.changed);
  }
}

TEST(FileStampTest, AStampHoldsSizeTimeAndChecksum) {
  const test::TempDir dir;
  const std::string path = dir.File("map.qdm");
  test::WriteBytes(path, "map bytes");
  const FileStamp stamp = StampFile(path);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 9u);
  EXPECT_GT(stamp.modifiedNs, 0);
  // Two files of equal size and time differ in their checksums.
  const std::string other = dir.File("other.qdm");
  test::WriteBytes(other, "map byteZ");
  SetTime(other, stamp);
  const FileStamp otherStamp = StampFile(other);
  EXPECT_EQ(otherStamp.size, stamp.size);
  EXPECT_EQ(otherStamp.modifiedNs, stamp.modifiedNs);
  EXPECT_NE(otherStamp.crc, stamp.crc);
  // A folder is no file.
  EXPECT_FALSE(StampFile(dir.path().string()).exists);
}

}  // namespace
}  // namespace veldmap
