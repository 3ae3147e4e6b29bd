#include "files/recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "model/mapcontent.h"
#include "support/samplemap.h"
#include "support/testfiles.h"

namespace veldmap::recovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<TMap> SampleMap() {
  auto map = std::make_unique<TMap>();
  test::FillSampleMap(*map);
  return map;
}

// A journal of a sample map with three edits after its base, and the map they left.
struct Journal {
  std::string bytes;
  std::unique_ptr<TMap> expected;
  std::size_t lastRecordStart = 0;
  std::size_t secondEditStart = 0;
  std::unique_ptr<TMap> afterFirstEdit;
};

JournalHeader Header() {
  JournalHeader header;
  header.mapPath = "/maps/world.qdm";
  header.file = {true, 1234, 5678, true, 0xCAFEF00D};
  header.pid = 42;
  return header;
}

Journal MakeJournal() {
  Journal j;
  j.expected = SampleMap();
  TMap& map = *j.expected;
  j.bytes = std::string(kJournalMagic);
  AppendHeader(Header(), j.bytes);
  AppendBase(map, j.bytes);
  map.Radiation(3, 4) = 77;
  map.Descriptions(3, 4).Assign({"[10/20]", "портал"});
  AppendLocation(map, 3, 4, j.bytes);
  j.afterFirstEdit = std::make_unique<TMap>();
  CopyContent(map, *j.afterFirstEdit);
  j.secondEditStart = j.bytes.size();
  map.Descriptions(-180, 180).Clear();  // a location on the ring loses its lines
  map.Buildings(-180, 180) = 0;
  AppendLocation(map, -180, 180, j.bytes);
  j.lastRecordStart = j.bytes.size();
  map.Ground(179, -179) = 0xF3;
  AppendLocation(map, 179, -179, j.bytes);
  return j;
}

TEST(RecoveryJournal, GivesBackTheBaseWithEveryEditAndTheHeader) {
  const Journal j = MakeJournal();
  const JournalContents contents = ReadJournal(j.bytes);
  ASSERT_TRUE(contents.header);
  EXPECT_EQ(contents.header->mapPath, "/maps/world.qdm");
  EXPECT_EQ(contents.header->file, Header().file);
  EXPECT_EQ(contents.header->pid, 42u);
  ASSERT_TRUE(contents.map);
  EXPECT_TRUE(SameContent(*contents.map, *j.expected));
  EXPECT_EQ(contents.records, 4);
  EXPECT_FALSE(contents.torn);
  EXPECT_FALSE(contents.map->Modified);
  // The portal links are built from the lines, as after a load.
  TMap linked;
  CopyContent(*j.expected, linked);
  linked.BuildPortalLinks();
  EXPECT_EQ(contents.map->PortalCount(), linked.PortalCount());
}

// Records encoded without their checksums read as torn until they are sealed.
TEST(RecoveryJournal, UnsealedRecordsAreWholeOnlyOnceSealed) {
  const std::unique_ptr<TMap> map = SampleMap();
  std::string records;
  AppendBase(*map, records, false);
  AppendLocation(*map, 3, 4, records, false);
  std::string bytes(kJournalMagic);
  AppendHeader(Header(), bytes);
  EXPECT_TRUE(ReadJournal(bytes + records).torn);
  EXPECT_FALSE(ReadJournal(bytes + records).map);
  SealRecords(records);
  const JournalContents contents = ReadJournal(bytes + records);
  ASSERT_TRUE(contents.map);
  EXPECT_FALSE(contents.torn);
  EXPECT_EQ(contents.records, 2);
  EXPECT_TRUE(SameContent(*contents.map, *map));
}

TEST(RecoveryJournal, ALaterBaseStartsTheMapAnew) {
  Journal j = MakeJournal();
  TMap other;
  other.Clear();
  other.Ground(5, 5) = 2;
  AppendBase(other, j.bytes);
  const JournalContents contents = ReadJournal(j.bytes);
  ASSERT_TRUE(contents.map);
  EXPECT_TRUE(SameContent(*contents.map, other));
}

// A base in parts: the layers, then the lines in slices, with edits in between that the slices
// after them already hold. The map is whole only once the last slice has come.
TEST(RecoveryJournal, ABaseInPartsIsWholeOnceItsLastSliceCame) {
  const std::unique_ptr<TMap> map = SampleMap();
  std::string bytes(kJournalMagic);
  AppendHeader(Header(), bytes);
  AppendBaseInParts(*map, bytes);
  std::vector<std::size_t> sliceEnds;
  int from = 0;
  int slices = 0;
  while (from < kLocations) {
    if (slices == 1) {
      // Edits while the slices go on: one behind them, one ahead of them.
      map->Descriptions(IndexX(0), IndexY(0)).Assign({"behind"});
      AppendLocation(*map, IndexX(0), IndexY(0), bytes);
      map->Descriptions(180, 180).Clear();
      AppendLocation(*map, 180, 180, bytes);
    }
    from = AppendLines(*map, from, 64, bytes);
    sliceEnds.push_back(bytes.size());
    ++slices;
  }
  ASSERT_GT(slices, 3);
  const JournalContents contents = ReadJournal(bytes);
  ASSERT_TRUE(contents.map);
  EXPECT_FALSE(contents.torn);
  EXPECT_TRUE(SameContent(*contents.map, *map));
  // Without its last slice the base is no map, torn or not.
  EXPECT_FALSE(ReadJournal(bytes.substr(0, sliceEnds[sliceEnds.size() - 2])).map);
  EXPECT_FALSE(ReadJournal(bytes.substr(0, bytes.size() - 1)).map);
  // A slice that does not go on where the last one ended is not trusted.
  std::string skipped = bytes.substr(0, sliceEnds[0]) + bytes.substr(sliceEnds[1]);
  const JournalContents gap = ReadJournal(skipped);
  EXPECT_TRUE(gap.torn);
  EXPECT_FALSE(gap.map);
}

// A write cut anywhere in the last record costs that record and nothing before it.
TEST(RecoveryJournal, ATornLastRecordIsSkipped) {
  const Journal j = MakeJournal();
  const std::size_t lastSize = j.bytes.size() - j.lastRecordStart;
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{4}, std::size_t{5}, lastSize / 2, lastSize - 4, lastSize - 1}) {
    SCOPED_TRACE(cut);
    const JournalContents contents = ReadJournal(j.bytes.substr(0, j.lastRecordStart + cut));
    ASSERT_TRUE(contents.map);
    EXPECT_TRUE(contents.torn);
    EXPECT_EQ(contents.records, 3);
    TMap before;
    CopyContent(*j.expected, before);
    before.Ground(179, -179) = j.afterFirstEdit->Ground(179, -179);
    EXPECT_TRUE(SameContent(*contents.map, before));
  }
}

// A flipped byte anywhere in a record (length, kind, payload or checksum) ends the replay there.
TEST(RecoveryJournal, ABadChecksumEndsTheReplayBeforeIt) {
  const Journal j = MakeJournal();
  for (std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{9}, std::size_t{14}}) {
    SCOPED_TRACE(offset);
    std::string bytes = j.bytes;
    bytes[j.secondEditStart + offset] ^= 0x20;
    const JournalContents contents = ReadJournal(bytes);
    ASSERT_TRUE(contents.map);
    EXPECT_TRUE(contents.torn);
    EXPECT_TRUE(SameContent(*contents.map, *j.afterFirstEdit));
  }
  std::string bytes = j.bytes;
  bytes[j.lastRecordStart - 1] ^= 1;  // the checksum of the second edit
  EXPECT_TRUE(SameContent(*ReadJournal(bytes).map, *j.afterFirstEdit));
}

TEST(RecoveryJournal, BytesWithoutMagicHeaderOrBaseGiveNoMap) {
  const Journal j = MakeJournal();
  EXPECT_FALSE(ReadJournal("").header);
  EXPECT_FALSE(ReadJournal("VELDJRN2" + j.bytes.substr(8)).header);
  std::string noHeader(kJournalMagic);
  AppendBase(*j.expected, noHeader);
  EXPECT_FALSE(ReadJournal(noHeader).header);
  std::string headerOnly(kJournalMagic);
  AppendHeader(Header(), headerOnly);
  AppendLocation(*j.expected, 1, 1, headerOnly);  // an edit without a base to apply it to
  const JournalContents contents = ReadJournal(headerOnly);
  EXPECT_TRUE(contents.header);
  EXPECT_FALSE(contents.map);
  // A torn base is no map either.
  std::string tornBase(kJournalMagic);
  AppendHeader(Header(), tornBase);
  AppendBase(*j.expected, tornBase);
  EXPECT_FALSE(ReadJournal(tornBase.substr(0, tornBase.size() - 100)).map);
}

class RecoveryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("recovery_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Joined as the journal's folder listing joins them (Windows takes '/' as well as '\\').
  std::string Path(const std::string& name) const { return folder_.string() + "/" + name; }
  fs::path folder_;
};

// The map file the journal was begun for, and the same file after it changed.
TEST_F(RecoveryFiles, AJournalFitsOnlyTheFileItWasBegunFor) {
  const std::string map = Path("map.qdm");
  test::WriteBytes(map, "QDM\x02 some map bytes");
  FileIdentity identity = StatFile(map);
  ChecksumFile(map, identity);
  ASSERT_TRUE(identity.crcKnown);
  EXPECT_TRUE(FileStillMatches(map, identity));
  test::WriteBytes(map, "QDM\x02 some map bytez");  // same size, other bytes
  EXPECT_FALSE(FileStillMatches(map, identity));
  fs::remove(map);
  EXPECT_FALSE(FileStillMatches(map, identity));
  // A map that had no file fits as long as there is none.
  const FileIdentity none = StatFile(map);
  EXPECT_FALSE(none.exists);
  EXPECT_TRUE(FileStillMatches(map, none));
  test::WriteBytes(map, "QDM\x02");
  EXPECT_FALSE(FileStillMatches(map, none));
  // A file changed after its stat gets no checksum, so it fits nothing.
  FileIdentity stale = StatFile(map);
  test::WriteBytes(map, "QDM\x02 longer");
  ChecksumFile(map, stale);
  EXPECT_FALSE(stale.crcKnown);
}

TEST_F(RecoveryFiles, TheWriterPutsEveryRecordOnDiskAndALiveJournalIsNotStale) {
  const std::string map = Path("map.qdm");
  test::WriteBytes(map, "QDM\x02");
  JournalHeader header;
  header.mapPath = map;
  header.file = StatFile(map);
  header.pid = 7;
  const std::unique_ptr<TMap> sample = SampleMap();
  const std::string path = Path(JournalName(map, 7));
  {
    JournalWriter writer(50ms);
    ASSERT_EQ(writer.Create(path, header), std::nullopt);
    std::string records;
    AppendBase(*sample, records);
    writer.Append(records);
    ASSERT_TRUE(writer.WaitWritten(10s));
    sample->Radiation(0, 0) = 99;
    records.clear();
    AppendLocation(*sample, 0, 0, records);
    writer.Append(records);
    ASSERT_TRUE(writer.WaitWritten(10s));
    // The program that writes it still runs: its journal is not offered.
    EXPECT_TRUE(StaleJournal::Find(folder_.string(), map).empty());
    // A second journal for the same map is never the same file.
    JournalWriter second;
    EXPECT_NE(second.Create(path, header), std::nullopt);
  }
  std::vector<StaleJournal> stale = StaleJournal::Find(folder_.string(), map);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].path(), path);
  const JournalContents contents = stale[0].Read();
  ASSERT_TRUE(contents.header && contents.map);
  EXPECT_TRUE(contents.header->file.crcKnown);
  EXPECT_EQ(contents.header->file.crc, Crc32("QDM\x02", 4));
  EXPECT_TRUE(SameContent(*contents.map, *sample));
  // While this program holds it, no other finds it.
  EXPECT_TRUE(StaleJournal::Find(folder_.string(), map).empty());
  // Another map file's journals are not its.
  EXPECT_TRUE(StaleJournal::Find(folder_.string(), Path("other.qdm")).empty());
}

// Every map's journals no program holds, each header read without the rest of the journal.
TEST_F(RecoveryFiles, AllStaleJournalsAreFoundWithTheirHeadersAlone) {
  const std::unique_ptr<TMap> sample = SampleMap();
  JournalHeader first = Header();
  first.mapPath = Path("first.qdm");
  JournalHeader second = Header();
  second.mapPath = Path("second.qdm");
  std::string withBase(kJournalMagic);
  AppendHeader(first, withBase);
  AppendBase(*sample, withBase);
  std::string headerOnly(kJournalMagic);
  AppendHeader(second, headerOnly);
  test::WriteBytes(Path(JournalName(first.mapPath, 1)), withBase);
  test::WriteBytes(Path(JournalName(second.mapPath, 2)), headerOnly);
  // A header cut short is no journal; a file of another kind is not looked at.
  test::WriteBytes(Path(JournalName(Path("third.qdm"), 3)), headerOnly.substr(0, 20));
  test::WriteBytes(Path("map.2026-12-15_16-55-22.qdm"), withBase);
  std::vector<StaleJournal> all = StaleJournal::FindAll(folder_.string());
  ASSERT_EQ(all.size(), 3u);
  int headers = 0;
  for (const StaleJournal& journal : all) {
    bool more = true;
    const std::optional<JournalHeader> header = journal.Header(&more);
    if (!header) {
      EXPECT_FALSE(more);
      continue;
    }
    ++headers;
    EXPECT_EQ(header->pid, first.pid);
    EXPECT_EQ(header->file, first.file);
    EXPECT_EQ(more, header->mapPath == first.mapPath) << header->mapPath;
  }
  EXPECT_EQ(headers, 2);
  // While this program holds them, no other finds them.
  EXPECT_TRUE(StaleJournal::FindAll(folder_.string()).empty());
}

TEST_F(RecoveryFiles, RemovingAndTakingOverLeaveNoJournalBehind) {
  const std::string map = Path("map.qdm");
  JournalHeader header{map, StatFile(map), 1};
  const std::unique_ptr<TMap> sample = SampleMap();
  std::string base;
  AppendBase(*sample, base);
  {
    JournalWriter old(10ms);
    ASSERT_EQ(old.Create(Path(JournalName(map, 1)), header), std::nullopt);
    old.Append(base);
    ASSERT_TRUE(old.WaitWritten(10s));
  }
  std::vector<StaleJournal> stale = StaleJournal::Find(folder_.string(), map);
  ASSERT_EQ(stale.size(), 1u);
  const std::string oldPath = stale[0].path();
  {
    // The next program takes the old journal's map over: once its own is on disk, the old one
    // goes.
    JournalWriter next(10ms);
    ASSERT_EQ(next.Create(Path(JournalName(map, 2)), {map, StatFile(map), 2}), std::nullopt);
    next.RemoveAfterWrite(std::move(stale[0]));
    next.Append(base);
    ASSERT_TRUE(next.WaitWritten(10s));
    EXPECT_FALSE(fs::exists(oldPath));
    next.Remove();
#ifndef _WIN32
    // (Windows keeps the name of a removed file until its last handle closes: there only the
    // check after this block holds.)
    EXPECT_FALSE(fs::exists(next.path()));
#endif
  }
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(RecoveryFiles, AFolderThatCannotHoldJournalsIsAnError) {
  test::WriteBytes(Path("recovery"), "a file where the folder should be");
  JournalWriter writer;
  EXPECT_NE(writer.Create(Path("recovery") + "/" + JournalName("/m.qdm", 1), {}), std::nullopt);
  EXPECT_TRUE(StaleJournal::Find(Path("recovery"), "/m.qdm").empty());
}

}  // namespace
}  // namespace veldmap::recovery
