// Opening, merging and loading map files as the window and the command line do: a file that is
// no map changes nothing, a merge never changes the file the map is saved to and keeps the
// buildings of locations the merged file does not know.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mapfile_testing.h"
#include "files/mapfile.h"
#include "io/fileio.h"
#include "model/mapcontent.h"
#include "support/samplemap.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Lines = std::vector<std::string>;

// For a file that is too short, or of a known kind but without one whole location or any content
// to take from it.
std::string NoMap(const std::string& path) {
  return "Файл " + path + " не содержит карты";
}
// For a file that starts with QDM but has a version byte other than 0, 1 or 2, whatever follows
// it.
std::string OtherVersion(const std::string& path) {
  return "Файл " + path + " записан другой версией программы";
}
// For a file that is neither native nor XML, such as a picture or plain text.
std::string UnknownKind(const std::string& path) {
  return "Файл " + path + " непонятного формата";
}
// What a native file cut short says: the file, then how far it was read.
std::string CutShort(const std::string& path, const std::string& howFar) {
  return "Файл " + path + " обрезан: карта загружена не полностью; " + howFar;
}

// The message of a map file that could not be read.
std::string ReadFailure(const std::string& path, int err) {
  // The wording comes from fileio itself, so these cases check which action, path and error number
  // are reported, not the text.
  return fileio::FailureText(fileio::FileAction::kRead, path, err);
}

// Every test gets its own fixture, with the friend's map saved anew. The directory is declared
// before goodPath because members are initialised in that order and the path is made from it.
class MapOpenTest : public ::testing::Test {
 protected:
  MapOpenTest() {
    // The friend's map: terrain, a portal with its line, a building; saved as a native file.
    good->SetTerrain(1, 1, kTerrainGrass);
    good->SetBuildings(1, 1, kPortal);
    good->Descriptions(1, 1).Add("[5/6]");
    good->SetBuildings(2, 2, kMine);
    std::string ignored;
    // A false result means the map was saved; a message would count as true. No links are built
    // before saving, so links found after opening come from the opening.
    EXPECT_FALSE(SaveToFile(*good, goodPath, ignored));
    goodBytes = ReadBytes(goodPath);
  }

  // Returns the path, so that a table of cases can create its file right where it names it.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
  }
  std::string Save(const std::string& name, TMap& m) {
    std::string ignored;
    EXPECT_FALSE(SaveToFile(m, dir.File(name), ignored));
    return dir.File(name);
  }

  TempDir dir;
  std::unique_ptr<TMap> good = std::make_unique<TMap>();
  const std::string goodPath = dir.File("friend.qdm");
  std::string goodBytes;
};

// ---- opening ----

TEST_F(MapOpenTest, WhatAnOpenTakes) {
  const std::vector<std::string> sections = test::SplitVersion2(goodBytes);
  // The header and seven sections. With fewer parts the indexes used below would run past the end,
  // so the test stops here.
  ASSERT_EQ(sections.size(), 8u);
#ifndef _WIN32
  // Nobody writes to this pipe, and a plain open for reading would wait forever. A test that hangs
  // here means the kind of file was not checked before opening it.
  ASSERT_EQ(mkfifo(dir.File("pipe.qdm").c_str(), 0600), 0);
#endif
  std::filesystem::create_directory(dir.File("folder.qdm"));
  // The lengths are given because the literals contain zero bytes, at which a string built from
  // the bare literal would end.
  const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(40, '\0');
  // The two bytes are a skip count of 5: five locations read, none of them holding anything.
  const std::string v1Skip = std::string("QDM\x01", 4) + std::string("\x00\x05", 2);
  // 0xC2 has bit 7 set for a record, bit 6 for a road and 2 as terrain. A record takes three bytes
  // and the third is missing, so no location is complete.
  const std::string v1Road = std::string("QDM\x01", 4) + "\xC2\x01";  // a location record, cut

  using Check = std::function<void(const TMap&)>;
  // Opening can succeed with an empty map: what counts for a cut native file of version 1 is
  // locations read, not content found.
  const Check emptyMap = [](const TMap& m) { EXPECT_TRUE(HoldsNothing(m)); };
  // The message is compared in full, and no value means that nothing is reported. The check stays
  // empty for files that are no map, since the loop never gets to call it for them.
  struct Case {
    std::string name;
    std::string path;  // the file opened
    bool isMap;
    bool native;
    Message message;
    Check check;
    bool partial = false;  // read only in part: not the file the map is saved to
  };
  const Case cases[] = {
      {"missing",
       dir.File("missing.qdm"),
       false,
       false,
       ReadFailure(dir.File("missing.qdm"), ENOENT),
       {}},
      {"a folder",
       dir.File("folder.qdm"),
       false,
       false,
       ReadFailure(dir.File("folder.qdm"), EISDIR),
       {}},
      {"a pipe",
       dir.File("pipe.qdm"),
       false,
       false,
       fileio::NotRegularFileText(dir.File("pipe.qdm")),
       {}},
      {"empty", Write("empty.qdm", ""), false, false, NoMap(dir.File("empty.qdm")), {}},
      {"three bytes", Write("three.qdm", "QDM"), false, false, NoMap(dir.File("three.qdm")), {}},
      {"bare header 0",
       Write("h0.qdm", std::string("QDM\0", 4)),
       false,
       false,
       NoMap(dir.File("h0.qdm")),
       {}},
      {"bare header 1", Write("h1.qdm", "QDM\x01"), false, false, NoMap(dir.File("h1.qdm")), {}},
      {"bare header 2", Write("h2.qdm", "QDM\x02"), false, false, NoMap(dir.File("h2.qdm")), {}},
      {"version 3",
       Write("v3.qdm", "QDM\x03" + goodBytes.substr(4)),
       false,
       false,
       OtherVersion(dir.File("v3.qdm")),
       {}},
      {"version 255",
       Write("v255.qdm", "QDM\xFF"),
       false,
       false,
       OtherVersion(dir.File("v255.qdm")),
       {}},
      {"a picture",
       Write("picture.qdm", png),
       false,
       false,
       UnknownKind(dir.File("picture.qdm")),
       {}},
      {"a text",
       Write("notes.qdm", "map of the south\n"),
       false,
       false,
       UnknownKind(dir.File("notes.qdm")),
       {}},
      {"an XML file that yields nothing",
       Write("empty.xml", "<?xml version=\"1.0\"?>\n<map><terrain></terrain></map>\n"),
       false,
       false,
       NoMap(dir.File("empty.xml")),
       {}},
      {"version 0 cut inside its first location",
       Write("v0cut.qdm", std::string("QDM\0\x07\x01", 6)),
       false,
       false,
       NoMap(dir.File("v0cut.qdm")),
       {}},
      {"version 1 cut inside its first record",
       Write("v1cut.qdm", v1Road),
       false,
       false,
       NoMap(dir.File("v1cut.qdm")),
       {}},
      {"version 0 with one whole location", Write("v0one.qdm", std::string("QDM\0\x07\x01\x02", 7)),
       true, true, CutShort(dir.File("v0one.qdm"), "прочитано локаций: 1 из 130321"),
       [](const TMap& m) {
         // Version 0 stores three bytes for each location, starting at the corner (-180, -180):
         // here 7, 1 and 2 for ground, radiation and monsters.
         EXPECT_EQ(m.Ground(-180, -180), 7);
         EXPECT_EQ(m.Radiation(-180, -180), 1);
         EXPECT_EQ(m.Monsters(-180, -180), 2);
       },
       true},
      {"version 1 with one skip record", Write("v1skip.qdm", v1Skip), true, true,
       CutShort(dir.File("v1skip.qdm"), "прочитано локаций: 5 из 130321"), emptyMap, true},
      {"version 2 with one terrain run", Write("v2one.qdm", std::string("QDM\x02\x3F", 5)), true,
       true, CutShort(dir.File("v2one.qdm"), "прочитаны разделы: нет"), emptyMap, true},
      {"version 2 cut after its terrain",
       Write("v2cut.qdm", sections[0] + sections[1] + sections[2].substr(0, 3)), true, true,
       CutShort(dir.File("v2cut.qdm"), "прочитаны разделы: рельеф"),
       [](const TMap& m) {
         // Only the terrain section is whole. The file ends inside the monsters, so the portal and
         // the line that the friend's map has at (1, 1) were never reached.
         EXPECT_EQ(m.GetTerrain(1, 1), kTerrainGrass);
         EXPECT_EQ(m.HasBuildings(1, 1, 255), 0);
         EXPECT_TRUE(m.Descriptions(1, 1).empty());
       },
       true},
      {"a whole map", goodPath, true, true, std::nullopt,
       [this](const TMap& m) {
         EXPECT_TRUE(SameContent(m, *good));
         // The link is worked out during opening, from the portal at (1, 1) and its line "[5/6]".
         EXPECT_EQ(m.Portals, (std::vector<PortalLink>{{1, 1, 5, 6}}));
       }},
      {"an XML map",
       Write("world.xml",
             "<?xml version=\"1.0\"?>\n<terrain>\n<t type=\"3\">\n<o x=\"4\" y=\"5\"/>\n"),
       true, false, std::nullopt,
       [](const TMap& m) { EXPECT_EQ(m.GetTerrain(4, 5), kTerrainSand); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // No pipe was created there, so the case would report a missing file instead.
    if (c.path == dir.File("pipe.qdm")) continue;
#endif
    const OpenedMap opened = OpenMap(c.path, TMergeOptions{});
    EXPECT_EQ(opened.message, c.message);
    // Has to stop the test on a mismatch, because the lines below dereference the map.
    ASSERT_EQ(opened.map != nullptr, c.isMap);
    if (!c.isMap) continue;
    EXPECT_EQ(opened.native, c.native);
    EXPECT_EQ(opened.partial, c.partial);
    // Saving to a file read only in part would lose the part that was not read, and an XML file is
    // not native, so neither becomes the save target.
    EXPECT_EQ(opened.SavedToItsFile(), c.native && !c.partial);
    // Filling the map while reading must not leave it marked as modified.
    EXPECT_FALSE(opened.map->Modified);
    c.check(*opened.map);
  }
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs there: every case but the pipe ran";
#endif
}

// A native file cut short opens with what was read and says how far that was: the whole sections
// of a version 2 file, the locations of the section an older file ended in.
TEST_F(MapOpenTest, ACutShortFileSaysHowFarItWasRead) {
  const std::vector<std::string> parts = test::SplitVersion2(goodBytes);
  ASSERT_EQ(parts.size(), 8u);
  std::size_t sectionEnd[8] = {};  // sectionEnd[i]: where section i ends (0: the header)
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A running sum: the header ends at 4, the terrain at 4 plus its own size, and so on. A file
    // cut at sectionEnd[i] holds the sections up to i whole.
    sectionEnd[i] = (i == 0 ? 0 : sectionEnd[i - 1]) + parts[i].size();
  }
  std::string v0("QDM\x00", 4);
  // The braces list three characters, so the zero bytes are kept. Each location takes three bytes,
  // which is what the cuts of the form 4 + 3 * n rely on.
  for (int k = 0; k < kLocations; ++k) v0 += std::string{'\x01', '\x00', '\x00'};
  // Version 1: a record at (0, 0) after two skips (32767 + 32393 locations), one line there.
  const std::string v1 = test::Version1File({{0, 0, 0x01, 0, 0}}, {{test::FileIndex(0, 0), {"a"}}});
  // Where the descriptions start, found by taking the length of that section, built again on its
  // own, from the whole. It has to be given the same lines as the file above.
  const std::size_t v1Descriptions =
      v1.size() - test::DescriptionSection({{test::FileIndex(0, 0), {"a"}}}).size();

  struct Case {
    const char* what;
    const std::string* file;
    std::size_t cut;  // bytes kept
    std::string howFar;
  };
  // The seventh section, the descriptions, is never named: once it is whole, the file is not cut
  // short.
  const std::string all6 = "рельеф, монстры и заслоны, радиация, здания, дороги, метки";
  // Example for the last case: the descriptions skip 32767 + 32393 = 65160 locations, hold one
  // with a line, then skip 32767 more, which makes 97928. The final skip has lost its second byte
  // and does not count.
  const Case cases[] = {
      {"2: inside the terrain", &goodBytes, 5, "прочитаны разделы: нет"},
      {"2: right after the terrain", &goodBytes, sectionEnd[1], "прочитаны разделы: рельеф"},
      {"2: inside the monsters", &goodBytes, sectionEnd[1] + 1, "прочитаны разделы: рельеф"},
      {"2: after the monsters", &goodBytes, sectionEnd[2],
       "прочитаны разделы: рельеф, монстры и заслоны"},
      {"2: after the radiation", &goodBytes, sectionEnd[3] + 1,
       "прочитаны разделы: рельеф, монстры и заслоны, радиация"},
      {"2: after the buildings", &goodBytes, sectionEnd[4],
       "прочитаны разделы: рельеф, монстры и заслоны, радиация, здания"},
      {"2: after the roads", &goodBytes, sectionEnd[5] + 1,
       "прочитаны разделы: рельеф, монстры и заслоны, радиация, здания, дороги"},
      {"2: after the markers", &goodBytes, sectionEnd[6], "прочитаны разделы: " + all6},
      {"2: one byte short", &goodBytes, goodBytes.size() - 1, "прочитаны разделы: " + all6},
      {"0: one location and a half", &v0, 4 + 3 + 2, "прочитано локаций: 1 из 130321"},
      {"0: a thousand locations", &v0, 4 + 3 * 1000, "прочитано локаций: 1000 из 130321"},
      {"0: one byte short", &v0, v0.size() - 1, "прочитано локаций: 130320 из 130321"},
      {"1: the first skip", &v1, 4 + 2 + 1, "прочитано локаций: 32767 из 130321"},
      {"1: the record at (0, 0)", &v1, 4 + 2 + 2 + 3, "прочитано локаций: 65161 из 130321"},
      // In the descriptions, the locations of that section.
      {"1: the first skip of the descriptions", &v1, v1Descriptions + 2,
       "прочитано локаций: 32767 из 130321"},
      {"1: one byte short", &v1, v1.size() - 1, "прочитано локаций: 97928 из 130321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("cut.qdm", c.file->substr(0, c.cut));
    const OpenedMap opened = OpenMap(path, TMergeOptions{});
    ASSERT_NE(opened.map, nullptr);
    EXPECT_EQ(opened.message, CutShort(path, c.howFar));
    EXPECT_TRUE(opened.native);
    EXPECT_TRUE(opened.partial);
    EXPECT_FALSE(opened.SavedToItsFile());
    // A load says the same, and the file does not become the one the map is saved to.
    auto loaded = std::make_unique<TMap>();
    // A name that no file here has, so any change of the save target would show.
    std::string target = "map.qdm";
    EXPECT_EQ(LoadFromFile(*loaded, path, TMergeOptions{}, target), CutShort(path, c.howFar));
    EXPECT_EQ(target, "map.qdm");
  }
  // What came before the cut is there: the last version 2 case lacks only the final skip.
  const OpenedMap nearlyWhole =
      OpenMap(Write("nearly.qdm", goodBytes.substr(0, goodBytes.size() - 1)), TMergeOptions{});
  ASSERT_NE(nearlyWhole.map, nullptr);
  EXPECT_TRUE(SameContent(*nearlyWhole.map, *good));
}

// The start-up and the command line: the map is cleared, the first file opened, the rest merged.
TEST_F(MapOpenTest, OpenAndMergeTakesTheSaveTargetOnlyFromANativeMap) {
  // The only file here with terrain at (-4, 5), which is how the checks below tell whether it was
  // opened.
  auto xmlMap = Write("world.xml",
                      "<?xml version=\"1.0\"?>\n<terrain>\n<t type=\"2\">\n"
                      "<o x=\"-4\" y=\"5\"/>\n");
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string target;  // the save target afterwards
    Lines messages;
    bool holdsTheFriend;
  };
  // The friend's whole map behind a version byte of 3: the content would be readable, yet none of
  // it may be taken.
  const std::string v3 = Write("v3.qdm", "QDM\x03" + goodBytes.substr(4));
  const std::string text = Write("notes.qdm", "no map");
  const std::string cut = Write("cut.qdm", goodBytes.substr(0, goodBytes.size() - 1));
  // Where the first file fails, the friend's map behind it is still merged but does not become the
  // save target: only the file in first place can.
  const Case cases[] = {
      {"a native map", {goodPath}, goodPath, {}, true},
      {"a native map cut short",
       {cut},
       "map.qdm",
       {CutShort(cut,
                 "прочитаны разделы: рельеф, монстры и заслоны, радиация, здания, дороги, метки")},
       true},
      {"an XML map", {xmlMap}, "map.qdm", {}, false},
      {"another version first", {v3, goodPath}, "map.qdm", {OtherVersion(v3)}, true},
      {"no map first", {text, goodPath}, "map.qdm", {UnknownKind(text)}, true},
      {"a merged native map names nothing", {xmlMap, goodPath}, "map.qdm", {}, true},
      {"missing files",
       {dir.File("gone.qdm")},
       "map.qdm",
       {ReadFailure(dir.File("gone.qdm"), ENOENT)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = std::make_unique<TMap>();
    // The map starts out filled and modified, so the checks show that both are reset, even when no
    // file could be read.
    test::FillSampleMap(*map);
    map->Modified = true;
    std::string target = "map.qdm";
    EXPECT_EQ(OpenAndMerge(*map, c.files, TMergeOptions{}, target), c.messages);
    EXPECT_EQ(target, c.target);
    EXPECT_FALSE(map->Modified);
    EXPECT_EQ(map->GetTerrain(1, 1), c.holdsTheFriend ? kTerrainGrass : 0);
    // Type 2 in the XML file is rocks. Zero is expected wherever that file was not the one opened.
    EXPECT_EQ(map->GetTerrain(-4, 5), c.files.front() == xmlMap ? kTerrainRocks : 0);
    EXPECT_EQ(map->PortalCount(), c.holdsTheFriend ? 1 : 0);
  }
}

// ---- merging ----

TEST_F(MapOpenTest, AMergeChangesOnlyWhatItBrings) {
  const std::string v3 = Write("v3.qdm", "QDM\x03" + goodBytes.substr(4));
  const std::string bare = Write("bare.qdm", "QDM\x02");
  auto mine = std::make_unique<TMap>();
  test::FillSampleMap(*mine);
  // Links are needed here for the comparison of portals at the end of the loop.
  mine->BuildPortalLinks();
  const std::string minePath = Save("mine.qdm", *mine);
  // Here changed is what this merge alone did, kept apart from wasModified, the mark the map
  // already had.
  struct Case {
    std::string name;
    std::vector<std::string> files;
    bool wasModified;
    bool changed;
    Lines messages;
  };
  const Case cases[] = {
      {"the same map again", {minePath}, false, false, {}},
      {"the same map, already modified", {minePath}, true, false, {}},
      {"a friend's map", {goodPath}, false, true, {}},
      {"another version", {v3}, false, false, {OtherVersion(v3)}},
      {"a bare header", {bare}, false, false, {NoMap(bare)}},
      {"nothing new, then something", {minePath, goodPath}, false, true, {}},
      {"no map, then the same map", {v3, minePath}, true, false, {OtherVersion(v3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = std::make_unique<TMap>();
    // Brings the content but not the portal links, so links that match at the end were built by
    // the merge.
    CopyContent(*mine, *map);
    map->Modified = c.wasModified;
    const MergeResult result = MergeMaps(*map, c.files, TMergeOptions{});
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.changed, c.changed);
    // A merge can set the mark but never clears it: a map with unsaved changes stays modified
    // after a merge that brings nothing.
    EXPECT_EQ(map->Modified, c.wasModified || c.changed);
    // The reported result has to agree with the content itself, in both directions.
    EXPECT_EQ(SameContent(*map, *mine), !c.changed);
    if (!c.changed) {
      EXPECT_EQ(map->Portals, mine->Portals);
    }
  }
}

// Buildings of a merged version 2 file replace the old ones only where the file knows the
// location: where it has a building or a terrain.
TEST_F(MapOpenTest, AMergeKeepsTheBuildingsWhereTheFileHasNotBeen) {
  auto map = std::make_unique<TMap>();
  // Each row has its own location, so one merge covers them all and no row can disturb another.
  struct Case {
    const char* what;
    int x, y;
    int oldBuildings;
    int fileTerrain, fileBuildings;
    int buildings;  // afterwards
  };
  // Location (11, 10) shows the rule: the file has terrain there but no building, so the old lab
  // goes. At (10, 10) it has neither, so the portal stays.
  const Case cases[] = {
      {"unexplored, no building: kept", 10, 10, kPortal, 0, 0, kPortal},
      {"known, no building: destroyed in the game", 11, 10, kLab, kTerrainRocks, 0, 0},
      {"known, another building", 12, 10, kLab, kTerrainSand, kOffice, kOffice},
      {"unexplored with a building", 13, 10, kMine, 0, kDome, kDome},
      {"nothing on either side", 14, 10, 0, kTerrainGrass, 0, 0},
      {"the ring, not in the file: kept", -180, 7, kLab, 0, 0, kLab},
  };
  auto friendMap = std::make_unique<TMap>();
  for (const Case& c : cases) {
    map->Buildings(c.x, c.y) = static_cast<std::uint8_t>(c.oldBuildings);
    friendMap->Ground(c.x, c.y) = static_cast<std::uint8_t>(c.fileTerrain);
    friendMap->Buildings(c.x, c.y) = static_cast<std::uint8_t>(c.fileBuildings);
  }
  map->Descriptions(10, 10).Add("[-3/4]");
  // The link from (10, 10) to (-3, 4) exists before the merge, so the last check shows that it
  // outlives one.
  map->BuildPortalLinks();
  const std::string file = Save("friend-one.qdm", *friendMap);
  const MergeResult result = MergeMaps(*map, {file}, TMergeOptions{});
  EXPECT_TRUE(result.changed);
  for (const Case& c : cases) {
    // The mask 255 asks for all building bits at once, so a building left over beside the expected
    // one would show too.
    EXPECT_EQ(map->HasBuildings(c.x, c.y, 255), c.buildings) << c.what;
  }
  // The portal stayed, and so did its link.
  EXPECT_EQ(map->Portals, (std::vector<PortalLink>{{10, 10, -3, 4}}));
}

}  // namespace
}  // namespace veldmap
