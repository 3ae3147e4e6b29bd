// A save that fails at any point must cost the player nothing: the previous map file stays byte
// for byte, no temporary file is left behind, the error's text comes back and the map stays
// marked as changed under its old file name. Links are saved through; anything that is not a
// regular file is refused, never replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "files/fileio.h"
#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/samplemap.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::string ErrorText(int err) {
  return Utf8ToCp1251(std::strerror(err));
}

// Every entry of a folder, names only.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What a save reported and left in the map.
struct Outcome {
  Message message;
  bool modified = false;
  std::string fileName;
};

// Runs SaveToFile in a child process, with a limit on the size of the files it may write
// (SIGXFSZ ignored, so a write past it fails with EFBIG) and an alarm, so that neither the
// limit nor a save that blocks can touch this process.
Outcome SaveInChild(TMap& map, const std::string& path, const std::string& fileName,
                    rlim_t sizeLimit) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(30);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{sizeLimit, sizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string name = fileName;
    const Message message = SaveToFile(map, path, name);
    std::string report;
    report += message ? '1' : '0';
    report += map.Modified ? '1' : '0';
    report += name;
    report += '\0';
    report += message.value_or("");
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.size() < 3) {
    throw std::runtime_error("the saving child did not finish");
  }
  Outcome out;
  out.modified = report[1] == '1';
  const std::size_t zero = report.find('\0');
  out.fileName = report.substr(2, zero - 2);
  if (report[0] == '1') out.message = report.substr(zero + 1);
  return out;
}

class SaveSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FillSampleMap(*map_);
    // The previous map file: a complete save of another map.
    auto old = std::make_unique<TMap>();
    old->SetTerrain(1, 2, 3);
    old->Descriptions(5, 5).Add("old line");
    std::string name;
    ASSERT_FALSE(SaveToFile(*old, path_, name));
    oldBytes_ = ReadBytes(path_);
    ASSERT_FALSE(oldBytes_.empty());
    // The size of the new file, from a save elsewhere.
    const std::string probe = (dir_.path() / "probe" / "map.qdm").string();
    fs::create_directory(dir_.path() / "probe");
    ASSERT_FALSE(SaveToFile(*map_, probe, name));
    newBytes_ = ReadBytes(probe);
    fs::remove_all(dir_.path() / "probe");
    map_->Modified = true;
    before_ = Listing(dir_.path());
  }
  void TearDown() override { fileio_testing::Reset(); }

  // The save failed with `text` and cost nothing.
  void ExpectNothingLost(const Message& message, bool modified, const std::string& fileName,
                         const std::string& text) {
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, text);
    EXPECT_TRUE(modified);
    EXPECT_EQ(fileName, kPreviousName);
    EXPECT_EQ(ReadBytes(path_), oldBytes_);
    EXPECT_EQ(Listing(dir_.path()), before_);
  }

  static constexpr const char* kPreviousName = "/home/player/previous.qdm";
  TempDir dir_;
  std::string path_ = dir_.File("map.qdm");
  std::unique_ptr<TMap> map_ = std::make_unique<TMap>();
  std::string oldBytes_;
  std::string newBytes_;
  std::set<std::string> before_;
};

TEST_F(SaveSafety, FullDiskAtAnyPointKeepsTheOldFile) {
  ASSERT_GT(newBytes_.size(), 70000u) << "the sample map must need more than one buffer";
  const rlim_t size = newBytes_.size();
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{65535}, rlim_t{65536},
                       rlim_t{65537}, size / 2, size - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    const Outcome out = SaveInChild(*map_, path_, kPreviousName, limit);
    ExpectNothingLost(out.message, out.modified, out.fileName, ErrorText(EFBIG));
  }
  // With room for the whole file the same save goes through.
  const Outcome out = SaveInChild(*map_, path_, kPreviousName, size);
  EXPECT_FALSE(out.message) << *out.message;
  EXPECT_FALSE(out.modified);
  EXPECT_EQ(out.fileName, path_);
  EXPECT_EQ(ReadBytes(path_), newBytes_);
}

TEST_F(SaveSafety, WriterStoppedHalfWayKeepsTheOldFile) {
  const std::int64_t size = static_cast<std::int64_t>(newBytes_.size());
  for (std::int64_t after : {std::int64_t{0}, std::int64_t{1}, std::int64_t{65535},
                             std::int64_t{65536}, size / 2, size - 1}) {
    SCOPED_TRACE("fault after " + std::to_string(after) + " bytes");
    fileio_testing::FailWritesAfter(after);
    std::string fileName = kPreviousName;
    const Message message = SaveToFile(*map_, path_, fileName);
    fileio_testing::Reset();
    ExpectNothingLost(message, map_->Modified, fileName, ErrorText(ENOSPC));
  }
  fileio_testing::FailWritesAfter(size);
  std::string fileName = kPreviousName;
  EXPECT_FALSE(SaveToFile(*map_, path_, fileName));
  EXPECT_EQ(ReadBytes(path_), newBytes_);
  EXPECT_EQ(fileName, path_);
  EXPECT_FALSE(map_->Modified);
  EXPECT_EQ(Listing(dir_.path()), before_);
}

TEST_F(SaveSafety, MissingFolderIsReported) {
  std::string fileName = kPreviousName;
  const Message message = SaveToFile(*map_, dir_.File("no such folder/map.qdm"), fileName);
  ExpectNothingLost(message, map_->Modified, fileName, ErrorText(ENOENT));
}

TEST_F(SaveSafety, FolderIsNotReplaced) {
  const std::string folder = dir_.File("folder.qdm");
  fs::create_directory(folder);
  WriteBytes(folder + "/inside", "kept");
  before_ = Listing(dir_.path());
  std::string fileName = kPreviousName;
  const Message message = SaveToFile(*map_, folder, fileName);
  ExpectNothingLost(message, map_->Modified, fileName, ErrorText(EISDIR));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadBytes(folder + "/inside"), "kept");
}

TEST_F(SaveSafety, PipeIsRefusedNotReplaced) {
  const std::string pipePath = dir_.File("pipe.qdm");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  before_ = Listing(dir_.path());
  // In a child: a writer that opened the pipe would wait for a reader forever.
  const Outcome out = SaveInChild(*map_, pipePath, kPreviousName, RLIM_INFINITY);
  ASSERT_TRUE(out.message.has_value());
  EXPECT_NE(out.message->find(pipePath), std::string::npos) << *out.message;
  EXPECT_TRUE(out.modified);
  EXPECT_EQ(out.fileName, kPreviousName);
  struct stat st {};
  ASSERT_EQ(lstat(pipePath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Listing(dir_.path()), before_);
}

TEST_F(SaveSafety, LinkIsSavedThroughAndStaysALink) {
  fs::create_directory(dir_.path() / "real");
  const std::string target = dir_.File("real/map.qdm");
  WriteBytes(target, oldBytes_);
  const std::string link = dir_.File("link.qdm");
  fs::create_symlink("real/map.qdm", link);

  std::string fileName = kPreviousName;
  EXPECT_FALSE(SaveToFile(*map_, link, fileName));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real/map.qdm");
  EXPECT_EQ(ReadBytes(target), newBytes_);
  EXPECT_EQ(fileName, link);
  EXPECT_FALSE(map_->Modified);
  EXPECT_EQ(Listing(dir_.path() / "real"), std::set<std::string>{"map.qdm"});
}

TEST_F(SaveSafety, FailedSaveThroughLinkKeepsTheTarget) {
  fs::create_directory(dir_.path() / "real");
  const std::string target = dir_.File("real/map.qdm");
  WriteBytes(target, oldBytes_);
  const std::string link = dir_.File("link.qdm");
  fs::create_symlink(target, link);
  before_ = Listing(dir_.path());

  fileio_testing::FailWritesAfter(static_cast<std::int64_t>(newBytes_.size() / 2));
  std::string fileName = kPreviousName;
  const Message message = SaveToFile(*map_, link, fileName);
  fileio_testing::Reset();
  ExpectNothingLost(message, map_->Modified, fileName, ErrorText(ENOSPC));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), oldBytes_);
  EXPECT_EQ(Listing(dir_.path() / "real"), std::set<std::string>{"map.qdm"});
}

TEST_F(SaveSafety, LinkToPipeIsRefused) {
  const std::string pipePath = dir_.File("pipe");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  const std::string link = dir_.File("link.qdm");
  fs::create_symlink(pipePath, link);
  before_ = Listing(dir_.path());
  const Outcome out = SaveInChild(*map_, link, kPreviousName, RLIM_INFINITY);
  ASSERT_TRUE(out.message.has_value());
  EXPECT_TRUE(out.modified);
  EXPECT_EQ(out.fileName, kPreviousName);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(pipePath));
  EXPECT_EQ(Listing(dir_.path()), before_);
}

TEST_F(SaveSafety, SavedFileLoadsBack) {
  std::string fileName = kPreviousName;
  ASSERT_FALSE(SaveToFile(*map_, path_, fileName));
  auto loaded = std::make_unique<TMap>();
  std::string loadedName;
  EXPECT_FALSE(LoadFromFile(*loaded, path_, TMergeOptions{}, loadedName));
  EXPECT_EQ(loadedName, path_);
  EXPECT_EQ(loaded->Descriptions(0, 0).Lines(), map_->Descriptions(0, 0).Lines());
  EXPECT_EQ(loaded->Buildings(-180, 7), map_->Buildings(-180, 7));
}

}  // namespace
}  // namespace veldmap
