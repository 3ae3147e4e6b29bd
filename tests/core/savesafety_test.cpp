// A save that fails at any point must cost the player nothing: the previous file and its backup
// stay byte for byte, no temporary file is left behind and the error's text comes back; a map
// stays marked as changed under its old file name. A save that goes through keeps the replaced
// file beside it as its backup. Links are saved through and stay links; anything that is not
// a regular file is refused, never replaced. One table of hostile targets and one of write
// faults run at both levels: the file layer's SafeWriter and the map file's SaveToFile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "io/fileio.h"
#include "model/tmap.h"
#include "support/forklimit.h"
#include "support/samplemap.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

namespace fs = std::filesystem;

// A file's bytes as a snapshot holds them: short files as they are, long ones by size and hash.
std::string FileSummary(const std::string& bytes) {
  if (bytes.size() <= 16) return "file " + bytes;
  return "file of " + std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>{}(bytes));
}
using fileio::FailureText;
using fileio::FileAction;
using fileio::NotRegularFileText;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Everything under a folder: each entry's path with what it is (a file's size and a hash of its
// bytes, a link's target, a folder, a pipe). Links are not followed.
void AddSnapshot(const fs::path& root, const fs::path& dir,
                 std::map<std::string, std::string>& out) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(root).string();
    const fs::file_status st = entry.symlink_status();
    if (fs::is_symlink(st)) {
      out[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(st)) {
      out[name] = FileSummary(ReadBytes(entry.path().string()));
    } else if (fs::is_directory(st)) {
      out[name] = "folder";
      AddSnapshot(root, entry.path(), out);
    } else {
      out[name] = "other";
    }
  }
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  AddSnapshot(dir, dir, out);
  return out;
}

constexpr const char* kPreviousName = "/home/player/previous.qdm";

// What a save reported and, at the map level, left in the map.
struct Outcome {
  Message message;
  bool modified = true;
  std::string fileName = kPreviousName;
};

// A level the save runs at: it writes its own bytes to a path.
struct Level {
  const char* name;
  bool map;  // SaveToFile of a map; else SafeWriter of plain bytes
};

void PrintTo(const Level& level, std::ostream* os) {
  *os << level.name;
}

class SaveLevels : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    test::FillSampleMap(*map_);
    map_->Modified = true;
    if (GetParam().map) {
      // The bytes of the map's file, from a save elsewhere.
      TempDir probe;
      std::string name;
      ASSERT_FALSE(SaveToFile(*map_, probe.File("map.qdm"), name));
      bytes_ = ReadBytes(probe.File("map.qdm"));
      map_->Modified = true;
    } else {
      bytes_.resize(3 * fileio::kBufferSize + 17);
      for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 7 % 251);
    }
    ASSERT_GT(bytes_.size(), 2 * fileio::kBufferSize) << "the file must need several buffers";
  }

  // Saves to `path` in a child process, so that a save that blocks or changes process limits
  // cannot touch this one; `before` runs in the child first.
  Outcome Save(const std::string& path, const std::function<void()>& before = {}) {
    const test::ChildReport child = test::RunInChild([&] {
      if (before) before();
      Outcome out;
      if (GetParam().map) {
        out.message = SaveToFile(*map_, path, out.fileName);
        out.modified = map_->Modified;
      } else {
        fileio::SafeWriter writer;
        out.message = writer.Open(path, fileio::Backup::kKeep);
        if (!out.message) {
          writer.Write(bytes_);
          out.message = writer.Commit();
        }
      }
      return std::string(out.message ? "1" : "0") + (out.modified ? "1" : "0") + out.fileName +
             '\0' + out.message.value_or("");
    });
    EXPECT_TRUE(child.finished) << "the save did not come back";
    Outcome out;
    if (child.report.size() < 2) return out;
    const std::size_t zero = child.report.find('\0');
    out.modified = child.report[1] == '1';
    out.fileName = child.report.substr(2, zero - 2);
    if (child.report[0] == '1') out.message = child.report.substr(zero + 1);
    return out;
  }

  // The save failed with `text` and cost nothing.
  void ExpectRefused(const Outcome& out, const Message& text,
                     const std::map<std::string, std::string>& before) {
    EXPECT_EQ(out.message, text);
    EXPECT_EQ(Snapshot(dir_.path()), before);
    if (GetParam().map) {
      EXPECT_TRUE(out.modified);
      EXPECT_EQ(out.fileName, kPreviousName);
    }
  }

  // The save went through to `written` (relative to the folder), and changed nothing else.
  void ExpectSaved(const Outcome& out, const std::string& path, const std::string& written,
                   std::map<std::string, std::string> before) {
    EXPECT_EQ(out.message, std::nullopt);
    // A file that was replaced stays beside the new one as its backup.
    if (before.count(written) != 0) before[std::string(written) + ".bak"] = before[written];
    before[written] = FileSummary(bytes_);
    EXPECT_EQ(Snapshot(dir_.path()), before);
    if (GetParam().map) {
      EXPECT_FALSE(out.modified);
      EXPECT_EQ(out.fileName, path);
    }
  }

  TempDir dir_;
  std::unique_ptr<TMap> map_ = std::make_unique<TMap>();
  std::string bytes_;
};

// A target made to hurt: what is built in the folder, and what a save to it must do.
struct Target {
  const char* name;
  // Builds the target in `dir`; returns the path saved to.
  std::function<std::string(const TempDir& dir)> make;
  // The refusal's text, or nothing when the save goes through.
  std::function<Message(const std::string& path)> refusal;
  // The file that then holds the new bytes, relative to the folder.
  const char* written = nullptr;
};

const Target kTargets[] = {
    {"NewFile", [](const TempDir& d) { return d.File("map.qdm"); },
     [](const std::string&) { return Message(); }, "map.qdm"},
    {"OldFile",
     [](const TempDir& d) {
       WriteBytes(d.File("map.qdm"), "old");
       return d.File("map.qdm");
     },
     [](const std::string&) { return Message(); }, "map.qdm"},
    {"OldFileAndItsBackup",
     [](const TempDir& d) {
       WriteBytes(d.File("map.qdm"), "old");
       WriteBytes(d.File("map.qdm.bak"), "older");
       return d.File("map.qdm");
     },
     [](const std::string&) { return Message(); }, "map.qdm"},
    // The backup could not take the old file's place.
    {"FolderWhereTheBackupGoes",
     [](const TempDir& d) {
       WriteBytes(d.File("map.qdm"), "old");
       fs::create_directory(d.path() / "map.qdm.bak");
       return d.File("map.qdm");
     },
     [](const std::string& path) {
       return Message(FailureText(FileAction::kSaveBackup, path + ".bak", EISDIR));
     }},
    {"MissingFolder", [](const TempDir& d) { return d.File("nowhere/map.qdm"); },
     [](const std::string& path) { return Message(FailureText(FileAction::kSave, path, ENOENT)); }},
    {"EmptyName", [](const TempDir&) { return std::string(); },
     [](const std::string& path) { return Message(FailureText(FileAction::kSave, path, ENOENT)); }},
    {"Folder",
     [](const TempDir& d) {
       fs::create_directory(d.path() / "folder.qdm");
       WriteBytes(d.File("folder.qdm/inside"), "kept");
       return d.File("folder.qdm");
     },
     [](const std::string& path) { return Message(FailureText(FileAction::kSave, path, EISDIR)); }},
    // A writer that opened a pipe would wait for a reader for ever.
    {"Pipe",
     [](const TempDir& d) {
       mkfifo(d.File("pipe.qdm").c_str(), 0600);
       return d.File("pipe.qdm");
     },
     [](const std::string& path) { return Message(NotRegularFileText(path)); }},
    {"LinkToPipe",
     [](const TempDir& d) {
       mkfifo(d.File("pipe").c_str(), 0600);
       fs::create_symlink("pipe", d.path() / "link.qdm");
       return d.File("link.qdm");
     },
     [](const std::string& path) { return Message(NotRegularFileText(path)); }},
    {"LinkLoop",
     [](const TempDir& d) {
       fs::create_symlink("b", d.path() / "a");
       fs::create_symlink("a", d.path() / "b");
       return d.File("a");
     },
     [](const std::string& path) { return Message(FailureText(FileAction::kSave, path, ELOOP)); }},
    // link1 -> links/link2 (relative, in another folder) -> real/map.qdm: saved through, both
    // links stay links.
    {"LinkChain",
     [](const TempDir& d) {
       fs::create_directory(d.path() / "real");
       WriteBytes(d.File("real/map.qdm"), "old");
       fs::create_directory(d.path() / "links");
       fs::create_symlink("../real/map.qdm", d.path() / "links" / "link2");
       fs::create_symlink("links/link2", d.path() / "link1");
       return d.File("link1");
     },
     [](const std::string&) { return Message(); }, "real/map.qdm"},
    {"DanglingLink",
     [](const TempDir& d) {
       fs::create_symlink("target.qdm", d.path() / "link.qdm");
       return d.File("link.qdm");
     },
     [](const std::string&) { return Message(); }, "target.qdm"},
};

TEST_P(SaveLevels, HostileTargets) {
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    const std::string path = target.make(dir_);
    const auto before = Snapshot(dir_.path());
    const Outcome out = Save(path);
    const Message refusal = target.refusal(path);
    if (refusal) {
      ExpectRefused(out, refusal, before);
    } else {
      ExpectSaved(out, path, target.written, before);
    }
  }
}

// The disk fills up after any number of bytes: on a plain file and through a link.
TEST_P(SaveLevels, WriteFaultsKeepTheOldFile) {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  const auto buffer = static_cast<std::int64_t>(fileio::kBufferSize);
  fs::create_directory(dir_.path() / "real");
  WriteBytes(dir_.File("real/map.qdm"), "old");
  fs::create_symlink("real/map.qdm", dir_.path() / "link.qdm");
  WriteBytes(dir_.File("map.qdm"), "old");
  for (const char* name : {"map.qdm", "link.qdm"}) {
    const std::string path = dir_.File(name);
    for (std::int64_t after :
         {std::int64_t{0}, std::int64_t{1}, buffer - 1, buffer, buffer + 1, size / 2, size - 1}) {
      SCOPED_TRACE(std::string(name) + ", fault after " + std::to_string(after) + " bytes");
      const auto before = Snapshot(dir_.path());
      const Outcome out = Save(path, [after] { fileio_testing::FailWritesAfter(after); });
      ExpectRefused(out, FailureText(FileAction::kSave, path, ENOSPC), before);
    }
  }
  // With room for the whole file the same save goes through.
  const auto before = Snapshot(dir_.path());
  const Outcome out =
      Save(dir_.File("link.qdm"), [size] { fileio_testing::FailWritesAfter(size); });
  ExpectSaved(out, dir_.File("link.qdm"), "real/map.qdm", before);
}

// The system's own limit on file sizes (SIGXFSZ ignored, so a write past it fails with EFBIG).
TEST_P(SaveLevels, FileSizeLimitKeepsTheOldFile) {
  const std::string path = dir_.File("map.qdm");
  WriteBytes(path, "old");
  const auto size = static_cast<rlim_t>(bytes_.size());
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{fileio::kBufferSize - 1},
                       rlim_t{fileio::kBufferSize}, size / 2, size - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    const auto before = Snapshot(dir_.path());
    const Outcome out = Save(path, [limit] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    });
    ExpectRefused(out, FailureText(FileAction::kSave, path, EFBIG), before);
  }
  const auto before = Snapshot(dir_.path());
  const Outcome out = Save(path, [size] {
    const rlimit rl{size, size};
    setrlimit(RLIMIT_FSIZE, &rl);
  });
  ExpectSaved(out, path, "map.qdm", before);
}

INSTANTIATE_TEST_SUITE_P(BothLevels, SaveLevels,
                         ::testing::Values(Level{"SafeWriter", false}, Level{"SaveToFile", true}),
                         [](const ::testing::TestParamInfo<Level>& level) {
                           return std::string(level.param.name);
                         });

TEST(SaveSafety, SavedFileLoadsBack) {
  TempDir dir;
  auto map = std::make_unique<TMap>();
  test::FillSampleMap(*map);
  const std::string path = dir.File("map.qdm");
  std::string fileName = kPreviousName;
  ASSERT_FALSE(SaveToFile(*map, path, fileName));
  auto loaded = std::make_unique<TMap>();
  std::string loadedName;
  EXPECT_FALSE(LoadFromFile(*loaded, path, TMergeOptions{}, loadedName));
  EXPECT_EQ(loadedName, path);
  EXPECT_EQ(loaded->Descriptions(0, 0).Lines(), map->Descriptions(0, 0).Lines());
  EXPECT_EQ(loaded->Buildings(-180, 7), map->Buildings(-180, 7));
}

}  // namespace
}  // namespace veldmap
