/*
 * Builds map files, either byte by byte or with SaveToFile, loads them on top of a map that
 * already holds something, and checks what is left of the old and the new. In the fixture, `map`
 * takes the load and `fresh` is the map to be saved and merged in. Load turns raw bytes into a
 * file, which reaches versions 0 and 1, damaged files and values on the outer ring; Merge goes
 * through SaveToFile and so brings version 2. Both pass mapFileName on, so the tests can tell
 * whether a load took over the file's name. An empty Message means success, which is why good
 * loads are checked with ASSERT_FALSE.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mapfile_testing.h"
#include "files/mapfile.h"
#include "io/fileio.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::FileIndex;
using test::TempDir;
using test::V1Record;
using test::WriteBytes;

using Lines = std::vector<std::string>;

// The message of a map file that could not be read.
std::string ReadFailure(const std::string& path, int err) {
  // Built by the function that words file failures, so the tests pin down which error is told for
  // which path and not the wording.
  return fileio::FailureText(fileio::FileAction::kRead, path, err);
}

// gtest makes a new fixture for each TEST_F, so folder, maps and mapFileName start afresh there.
// Cases looped over inside one test share them and have to clear or refill the maps themselves.
class LoaderTest : public ::testing::Test {
 protected:
  // Loads a file with `bytes` into the map; the message.
  Message Load(const std::string& bytes, const TMergeOptions& options = {}) {
    // Each call overwrites the same input file, so a test may load several times; expected
    // messages can name `path` for that reason.
    WriteBytes(path, bytes);
    return LoadFromFile(*map, path, options, mapFileName);
  }
  // Saves `incoming` as a version 2 file and loads it on top of the map.
  Message Merge(TMap& incoming, const TMergeOptions& options) {
    // SaveToFile gets a string of its own, so a change of mapFileName can only come from the load
    // under test.
    std::string ignored;
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a Message.
    EXPECT_FALSE(SaveToFile(incoming, dir.File("new.qdm"), ignored));
    return LoadFromFile(*map, dir.File("new.qdm"), options, mapFileName);
  }

  // Must stay above `path`, whose initializer calls dir.File: members are initialized in the order
  // they are declared.
  TempDir dir;
  const std::string path = dir.File("input.qdm");
  std::string mapFileName = "current.qdm";
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  std::unique_ptr<TMap> fresh = std::make_unique<TMap>();
};

// ---- recognising the file ----

TEST_F(LoaderTest, FilesThatAreNotLoaded) {
  const std::string unknown = "Файл " + path + " непонятного формата";
  const std::string otherVersion = "Файл " + path + " записан другой версией программы";
  const std::string noMap = "Файл " + path + " не содержит карты";
  struct Case {
    std::string bytes;
    Message message;
  };
  // The short cases fix which check wins. Fewer than four bytes hold no version, so they are "no
  // map" even when they start like a map or XML. Exactly four bytes with version 3 or 0xFF are
  // told as another version, while the known version 2 with nothing after it is "no map" again.
  for (const Case& c : {
           Case{"#BE whatever", "Данный формат временно не поддерживается"},
           Case{"ABC and more", unknown},
           Case{std::string("QDN\x02", 4), unknown},
           Case{std::string("QDM\x03", 4) + std::string(9000, '\x01'), otherVersion},
           Case{std::string("QDM\xFF", 4), otherVersion},
           Case{"", noMap},
           Case{"QDM", noMap},
           Case{"<?x", noMap},
           Case{std::string("QDM\x02", 4), noMap},
       }) {
    // Filled again for every case, so each refused file is shown to leave terrain and lines alone.
    // Modified starts as true because even a refused load is expected to lower it.
    map->Clear();
    map->SetTerrain(1, 1, 3);
    map->Descriptions(1, 1).Add("kept");
    map->Modified = true;
    mapFileName = "current.qdm";
    EXPECT_EQ(Load(c.bytes), c.message) << c.bytes;
    EXPECT_EQ(mapFileName, "current.qdm") << c.bytes;
    EXPECT_FALSE(map->Modified) << c.bytes;
    EXPECT_EQ(map->GetTerrain(1, 1), 3);
    EXPECT_EQ(map->Descriptions(1, 1).Lines(), Lines{"kept"});
  }
}

TEST_F(LoaderTest, UnknownFormatMessageNamesTheFileWithEveryCharacter) {
  // A name in any script reaches the player whole: the message is UTF-8, as the path is.
  const std::string named = dir.File("карта 日本.txt");
  // Five bytes that start with no known mark, long enough to be told as an unknown format and not
  // as a file without a map.
  WriteBytes(named, "hello");
  EXPECT_EQ(LoadFromFile(*map, named, {}, mapFileName), "Файл " + named + " непонятного формата");
}

TEST_F(LoaderTest, FilesThatCannotBeOpened) {
  struct Case {
    std::string path;
    std::string message;
  };
  // A plain file which the last case below uses as if it were a folder, to get ENOTDIR.
  WriteBytes(dir.File("plain"), "QDM");
  // Three ways to fail: nothing at the path, a folder at the path, and a path that leads through a
  // file. The ENOTDIR case has to stay last, since Windows drops it with pop_back.
  std::vector<Case> cases = {
      Case{dir.File("missing.qdm"), ReadFailure(dir.File("missing.qdm"), ENOENT)},
      Case{dir.path().string(), ReadFailure(dir.path().string(), EISDIR)},
      Case{dir.File("plain/map.qdm"), ReadFailure(dir.File("plain/map.qdm"), ENOTDIR)}};
#ifdef _WIN32
  cases.pop_back();
#endif
  for (const Case& c : cases) {
    map->Modified = true;
    EXPECT_EQ(LoadFromFile(*map, c.path, {}, mapFileName), c.message);
    EXPECT_EQ(mapFileName, "current.qdm");
    EXPECT_FALSE(map->Modified);
  }
#ifdef _WIN32
  // Placed after the loop, so the other two cases are still checked before the test is reported as
  // skipped.
  GTEST_SKIP() << "a file in the place of a folder is told as a missing path there";
#endif
}

TEST_F(LoaderTest, XmlFilesGoToTheImporter) {
  const std::string xml = "<?xml version=\"1.0\"?>\n<map></map>\n";
  WriteBytes(dir.File("reference.xml"), xml);
  auto reference = std::make_unique<TMap>();
  // The expected result is whatever the importer itself says of the same text, so this test checks
  // only the way to it. The two files have different paths, so the comparison also needs a message
  // that does not name the file.
  const Message expected = ImportXml(*reference, dir.File("reference.xml"));
  map->Portals.push_back({1, 2, 3, 4});  // the importer rebuilds the table
  EXPECT_EQ(Load(xml), expected);
  EXPECT_TRUE(map->Portals.empty());
  // Unlike a loaded version 1 or 2 file, an XML file does not become the current map file.
  EXPECT_EQ(mapFileName, "current.qdm");
}

// ---- merging version 2 files ----

struct LevelCase {
  // Cast to the policy enum of the layer. For levels 0 keeps the old value, 1 takes the new one
  // and 2 takes the larger; terrain uses 0 and 1 in the same sense.
  int policy;
  int oldValue;
  int newValue;
  int expected;
};

// An old value of 0 counts as unknown and gives way under any policy: {0, 0, 8, 8} takes 8
// although policy 0 keeps old values. A new 0 is a value like others: {1, 40, 0, 0} wipes out the
// 40, while policies 0 and 2 keep it.
TEST_F(LoaderTest, BarrierAndRadiationPolicies) {
  const std::vector<LevelCase> cases = {
      {2, 7, 5, 7},  {2, 7, 9, 9},   {2, 0, 5, 5},   {0, 7, 9, 7}, {1, 7, 9, 9},
      {1, 40, 0, 0}, {0, 40, 0, 40}, {2, 40, 0, 40}, {0, 6, 6, 6}, {0, 0, 8, 8},
  };
  // Each case at its own location, all in one file per policy.
  for (int policy = 0; policy <= 2; ++policy) {
    map->Clear();
    fresh->Clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const LevelCase& c = cases[i];
      if (c.policy != policy) continue;
      // The case's index picks its column, 0 to 27 in steps of 3, with barriers on row 10 and
      // radiation on row 20, so no two cases share a location. The checking loop must compute x
      // the same way.
      const int x = static_cast<int>(i) * 3;
      map->SetBarrier(x, 10, c.oldValue);
      fresh->SetBarrier(x, 10, c.newValue);
      map->SetRadiation(x, 20, c.oldValue);
      fresh->SetRadiation(x, 20, c.newValue);
    }
    TMergeOptions options;
    options.BarrierPolicy = static_cast<LevelPolicy>(policy);
    options.RadiationPolicy = static_cast<LevelPolicy>(policy);
    ASSERT_FALSE(Merge(*fresh, options));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const LevelCase& c = cases[i];
      if (c.policy != policy) continue;
      const int x = static_cast<int>(i) * 3;
      EXPECT_EQ(map->GetBarrier(x, 10), c.expected)
          << "policy " << policy << " old " << c.oldValue << " new " << c.newValue;
      EXPECT_EQ(map->GetRadiation(x, 20), c.expected)
          << "policy " << policy << " old " << c.oldValue << " new " << c.newValue;
    }
  }
}

TEST_F(LoaderTest, BarrierAndRadiationPoliciesAreIndependent) {
  map->SetBarrier(0, 0, 7);
  map->SetRadiation(0, 0, 7);
  fresh->SetBarrier(0, 0, 9);
  fresh->SetRadiation(0, 0, 9);
  // Only the barrier policy is set; radiation stays at its default, which keeps the old 7 against
  // the new 9.
  TMergeOptions options;
  options.BarrierPolicy = LevelPolicy::kNew;
  ASSERT_FALSE(Merge(*fresh, options));
  EXPECT_EQ(map->GetBarrier(0, 0), 9);
  EXPECT_EQ(map->GetRadiation(0, 0), 7);
}

// Terrain 0 means unknown, and here it loses on both sides: {1, 2, 0, 2} keeps the old 2 even
// though new terrain is preferred, and {0, 0, 3, 3} takes the new 3 even though old terrain is.
TEST_F(LoaderTest, TerrainPolicies) {
  const std::vector<LevelCase> cases = {
      {1, 2, 0, 2}, {1, 2, 3, 3}, {0, 2, 3, 2}, {0, 0, 3, 3}, {1, 0, 1, 1},
  };
  for (const LevelCase& c : cases) {
    map->Clear();
    fresh->Clear();
    map->SetTerrain(4, 4, c.oldValue);
    // The marker lives in the same ground byte as the terrain, so the terrain is merged and read
    // with other bits set beside it.
    map->SetMarker(4, 4, 11);
    fresh->SetTerrain(4, 4, c.newValue);
    TMergeOptions options;
    options.TerrainPolicy = static_cast<TerrainPolicy>(c.policy);
    ASSERT_FALSE(Merge(*fresh, options));
    EXPECT_EQ(map->GetTerrain(4, 4), c.expected)
        << "policy " << c.policy << " old " << c.oldValue << " new " << c.newValue;
  }
}

// Hand-made runs of every length, crossing rows and the ring (which a saved map never fills),
// merged into a grid of noise, the ring included, must give what the rules give location by
// location.
TEST_F(LoaderTest, RunsMergeLocationByLocationByTheRules) {
  // A fixed seed makes the same noise on every run, so a reported location can be looked at again.
  std::uint32_t seed = 99;
  // Gives 0 to n - 1. The arithmetic is unsigned, so it wraps by definition, and the shift drops
  // the lowest bits, which repeat quickly in a generator of this kind.
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  const auto fillOld = [&seed, &next](TMap& m) {
    // Starting from the same seed each time makes every call lay down the same noise. The
    // comparison relies on it: `old` and `map` are filled by separate calls and have to agree
    // before the load.
    seed = 7;
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        // The mask clears bits 2 and 3, the highway bit among them, and leaves random terrain
        // (bits 0 and 1) and marker (bits 4 to 7).
        m.Ground(x, y) = static_cast<std::uint8_t>(next(256) & 0xF3);
        m.Monsters(x, y) = static_cast<std::uint8_t>(next(256));
        // At least a third of the old levels are 0, so the rule for unknown old values is met
        // often. Levels stay below 128.
        m.Barrier(x, y) = static_cast<std::uint8_t>(next(3) == 0 ? 0 : next(128));
        m.Radiation(x, y) = static_cast<std::uint8_t>(next(3) == 0 ? 0 : next(128));
        m.Buildings(x, y) = static_cast<std::uint8_t>(next(256));
      }
    }
  };
  // The incoming values in file order, one layer each, and the file that brings them: the first
  // four sections made here, the rest those of an empty map.
  enum { kTerrain, kMonsters, kBarrier, kRadiation, kBuildings };
  // What a correct reader gets out of the sections below, indexed in file order. It is filled
  // along with the bytes, so every put needs its matching fill.
  std::vector<int> incoming[5];
  for (auto& layer : incoming) layer.assign(kLocations, 0);
  std::string sections[4];
  const auto put = [](std::string& out, int byte) { out.push_back(static_cast<char>(byte)); };
  // Stores only what lies within the grid but returns the uncut end. The last run of a section may
  // therefore reach past the final location, and the loader has to cut it there too.
  const auto fill = [&incoming](int layer, int k, int length, int value) {
    for (int i = k; i < std::min(kLocations, k + length); ++i) incoming[layer][i] = value;
    return k + length;
  };
  // One byte per run: terrain in the top two bits, length less one in the lower six. Terrain 2
  // over 10 locations is 0x80 | 9 = 0x89; the longest run is 64.
  for (int k = 0; k < kLocations;) {
    const int code = next(2) == 0 ? 0 : next(4);
    const int length = 1 + next(64);
    put(sections[0], (code << 6) | (length - 1));
    k = fill(kTerrain, k, length, code);
  }
  // A monsters byte, then a barrier byte. With its high bit clear the pair stands for one
  // location; with it set, a count follows and the pair covers count + 2. Barrier 5 with count 10
  // is written 0x85 0x0A and covers 12 locations.
  for (int k = 0; k < kLocations;) {
    const int monsters = next(2) == 0 ? 0 : next(256);
    const int barrier = next(2) == 0 ? 0 : next(128);
    int length = 1;
    put(sections[1], monsters);
    if (next(4) == 0) {
      put(sections[1], barrier);
    } else {
      const int n = next(256);
      put(sections[1], barrier | 128);
      put(sections[1], n);
      length = n + 2;
    }
    // Both layers come from the same run, so k moves on only with the second fill.
    fill(kMonsters, k, length, monsters);
    k = fill(kBarrier, k, length, barrier);
  }
  // A byte from 1 to 127 is the level of one location; 128 + n stands for n locations without
  // radiation, so 133 skips five. n can be 0, a run that covers nothing and must not move the
  // reader.
  for (int k = 0; k < kLocations;) {
    if (next(2) == 0) {
      const int level = 1 + next(127);
      put(sections[2], level);
      k = fill(kRadiation, k, 1, level);
    } else {
      const int n = next(128);
      put(sections[2], 128 + n);
      k = fill(kRadiation, k, n, 0);
    }
  }
  // A nonzero byte is the buildings of one location; a 0 is followed by a count of empty
  // locations, which may itself be 0.
  for (int k = 0; k < kLocations;) {
    if (next(2) == 0) {
      const int building = 1 + next(255);
      put(sections[3], building);
      k = fill(kBuildings, k, 1, building);
    } else {
      const int n = next(256);
      put(sections[3], 0);
      put(sections[3], n);
      k = fill(kBuildings, k, n, 0);
    }
  }
  std::string ignored;
  ASSERT_FALSE(SaveToFile(*fresh, dir.File("empty.qdm"), ignored));
  // Part 0 goes before the sections made here, and parts 5 to 7 follow them; parts 1 to 4 are what
  // the handmade sections replace.
  const std::vector<std::string> empty =
      test::SplitVersion2(test::ReadBytes(dir.File("empty.qdm")));
  ASSERT_EQ(empty.size(), 8u);
  const std::string file = empty[0] + sections[0] + sections[1] + sections[2] + sections[3] +
                           empty[5] + empty[6] + empty[7];

  // The rule written out a second time, apart from the loader. Old 7 and new 5 give 7, 5 and 7 for
  // kOld, kNew and kLarger; old 0 gives 5 for all three.
  const auto levelRule = [](int before, int value, LevelPolicy policy) {
    if (before == 0 || before == value || policy == LevelPolicy::kNew) return value;
    return policy == LevelPolicy::kLarger ? std::max(before, value) : before;
  };
  // Never loaded into, so it still has the old values once `map` has been merged.
  const std::unique_ptr<TMap> old = std::make_unique<TMap>();
  fillOld(*old);
  // Across the three sets barrier and radiation each meet all three level policies, and never the
  // same one at once, so a mix-up of the two would show.
  const TMergeOptions optionSets[] = {
      {TerrainPolicy::kOld, LevelPolicy::kOld, LevelPolicy::kLarger, false},
      {TerrainPolicy::kNew, LevelPolicy::kNew, LevelPolicy::kOld, false},
      {TerrainPolicy::kOld, LevelPolicy::kLarger, LevelPolicy::kNew, false},
  };
  for (const TMergeOptions& options : optionSets) {
    // fillOld writes five layers only; Clear removes what the previous load left in the others.
    map->Clear();
    fillOld(*map);
    ASSERT_FALSE(Load(file, options));
    // Ends the search after a handful of differences, since one wrong run could otherwise report
    // thousands of locations.
    int wrong = 0;
    for (int x = kMinCoord; x <= kMaxCoord && wrong < 5; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord && wrong < 5; ++y) {
        // The loops go column by column while the file goes row by row, so the expected values
        // need the file's own index.
        const int k = FileIndex(x, y);
        const bool inner = InRange(x, y);  // the setters act only inside the ring
        const int oldTerrain = old->Ground(x, y) & 3;
        const int newTerrain = incoming[kTerrain][k];
        const bool terrainTaken = inner && newTerrain != 0 &&
                                  (oldTerrain == 0 || options.TerrainPolicy == TerrainPolicy::kNew);
        // Terrain and monsters change only inside the ring, while barrier, radiation and buildings
        // are expected to merge on the ring as well. The order has to match `got` and the layer
        // enum.
        const int wanted[5] = {
            terrainTaken ? newTerrain : oldTerrain,
            old->Monsters(x, y) | (inner ? incoming[kMonsters][k] : 0),
            levelRule(old->Barrier(x, y), incoming[kBarrier][k], options.BarrierPolicy),
            levelRule(old->Radiation(x, y), incoming[kRadiation][k], options.RadiationPolicy),
            // Buildings are replaced where the file knows the location.
            incoming[kBuildings][k] != 0 || newTerrain != 0 ? incoming[kBuildings][k]
                                                            : old->Buildings(x, y),
        };
        const int got[5] = {map->Ground(x, y) & 3, map->Monsters(x, y), map->Barrier(x, y),
                            map->Radiation(x, y), map->Buildings(x, y)};
        for (int layer = 0; layer < 5; ++layer) {
          if (got[layer] == wanted[layer]) continue;
          ++wrong;
          ADD_FAILURE() << "layer " << layer << " at " << x << "/" << y << ": " << got[layer]
                        << ", wanted " << wanted[layer] << " (policies "
                        << static_cast<int>(options.TerrainPolicy) << ", "
                        << static_cast<int>(options.BarrierPolicy) << ", "
                        << static_cast<int>(options.RadiationPolicy) << ")";
        }
      }
    }
  }
}

TEST_F(LoaderTest, OtherLayersMerge) {
  // Buildings: replaced where the file knows the location, also by nothing; kept where it does
  // not.
  map->SetBuildings(1, 1, kDome);
  // Known terrain without buildings: this is what makes the file's empty value replace the dome.
  // At 1/2 the file knows nothing, so the office stays.
  fresh->SetTerrain(1, 1, kTerrainRocks);
  map->SetBuildings(1, 2, kOffice);
  map->SetBuildings(2, 2, kMine);
  fresh->SetBuildings(2, 2, kLab);
  // Monsters: ORed.
  map->SetMonsters(3, 3, 1 | 4);
  fresh->SetMonsters(3, 3, 2 | 4);
  // Direction bits only where there were none; the highway bit is ORed.
  map->SetRoads(4, 4, 2);
  // The old direction 2 stays and the new 64 is dropped, yet the highway bit gets through: the two
  // parts of a road value merge by different rules.
  fresh->SetRoads(4, 4, kHighwayBit | 64);
  map->SetRoads(5, 5, kHighwayBit | 16);
  fresh->SetRoads(5, 5, 8);
  fresh->SetRoads(6, 6, kHighwayBit | 1);
  // Markers: replaced where a record ends (with 0 too), kept where the file skips.
  map->SetMarker(7, 7, 7);
  fresh->SetMarker(7, 7, 3);
  map->SetMarker(8, 7, 7);
  // 4095 = 11 * 361 + 124, which is location -56/-169. The marker set in `fresh` comes much later
  // in file order, so this first record is the same as in an empty map. The neighbour at -55 lies
  // inside the next record and keeps its 6.
  const int firstEnd = 4095;  // an empty map's first marker record ends here, with marker 0
  const int ex = kMinCoord + firstEnd % kSide;
  const int ey = kMinCoord + firstEnd / kSide;
  map->SetMarker(ex, ey, 6);
  map->SetMarker(ex + 1, ey, 6);
  // Description lines: appended unless empty or already there.
  map->Descriptions(9, 9).Assign({"a", "b"});
  // "c" comes twice and is added once, the empty line is dropped and "a" is already there. "B" is
  // added beside "b", so the comparison minds case.
  fresh->Descriptions(9, 9).Assign({"c", "", "a", "B", "c", "d"});
  fresh->Descriptions(-180, 9).Add("ring");

  ASSERT_FALSE(Merge(*fresh, {}));
  EXPECT_EQ(map->HasBuildings(1, 1, 255), 0);
  EXPECT_EQ(map->HasBuildings(1, 2, 255), kOffice);
  EXPECT_EQ(map->HasBuildings(2, 2, 255), kLab);
  EXPECT_EQ(map->GetMonsters(3, 3), 1 | 2 | 4);
  EXPECT_EQ(map->GetRoads(4, 4), kHighwayBit | 2);
  EXPECT_EQ(map->GetRoads(5, 5), kHighwayBit | 16);
  EXPECT_EQ(map->GetRoads(6, 6), kHighwayBit | 1);
  EXPECT_EQ(map->GetMarker(7, 7), 3);
  EXPECT_EQ(map->GetMarker(8, 7), 7);
  EXPECT_EQ(map->GetMarker(ex, ey), 0);
  EXPECT_EQ(map->GetMarker(ex + 1, ey), 6);
  EXPECT_EQ(map->Descriptions(9, 9).Lines(), (Lines{"a", "b", "c", "B", "d"}));
  EXPECT_EQ(map->Descriptions(-180, 9).Lines(), Lines{"ring"});
  EXPECT_EQ(mapFileName, dir.File("new.qdm"));
  EXPECT_TRUE(map->Modified);  // set again by the setters used while loading
}

TEST_F(LoaderTest, ModifiedIsRaisedOnlyByRunsThatReachInsideTheRing) {
  // Runs of unknown terrain change no value; the flag follows the setters, which act inside the
  // ring only. The first 361 locations of file order are the ring's row y = -180.
  struct Case {
    // 5 runs cover 320 locations, all within the ring's first row of 361. 6 runs cover 384 and get
    // into row y = -179, whose second location, index 362, is the first one inside the ring.
    int runs;  // of 64 locations each; the file ends after them
    bool modified;
  };
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    map->Modified = true;
    // 0x3F is terrain 0 with a length of 64. The file stops in the middle of the grid, so a
    // message is expected, but what was read before it has taken effect.
    EXPECT_TRUE(Load(std::string("QDM\x02", 4) + std::string(c.runs, '\x3F')));
    EXPECT_EQ(map->Modified, c.modified) << c.runs;
  }
}

TEST_F(LoaderTest, TheDescribedLocationsFollowTheLinesALoadBrings) {
  fresh->Descriptions(-180, -180).Add("first");
  fresh->Descriptions(5, 7).Add("new");
  fresh->Descriptions(180, 180).Add("last");
  map->Descriptions(5, 7).Add("old");
  map->Descriptions(-3, 0).Add("kept");
  ASSERT_FALSE(Merge(*fresh, {}));
  std::vector<int> described;
  // NextDescribed gives the first described location at or after its argument and kLocations when
  // there is none, hence the i + 1 to move on. 5/7 had lines on both sides and must come up once.
  for (int i = map->NextDescribed(0); i < kLocations; i = map->NextDescribed(i + 1)) {
    described.push_back(i);
  }
  EXPECT_EQ(described,
            (std::vector<int>{Index(-180, -180), Index(-3, 0), Index(5, 7), Index(180, 180)}));
  EXPECT_EQ(std::as_const(*map).Descriptions(5, 7).Lines(), (Lines{"old", "new"}));
  map->Clear();
  EXPECT_EQ(map->NextDescribed(0), kLocations);
}

TEST_F(LoaderTest, Version2LinesAreNotSearchedForKeywords) {
  // In a version 1 file these words would set the highway bit and a laboratory.
  fresh->Descriptions(0, 0).Add(Utf8ToCp1251("Асфальт, лаборатория"));
  ASSERT_FALSE(Merge(*fresh, {}));
  EXPECT_EQ(map->GetRoads(0, 0), 0);
  EXPECT_EQ(map->HasBuildings(0, 0, 255), 0);
}

// ---- version 0 ----

TEST_F(LoaderTest, Version0ReplacesGroundRadiationAndMonsters) {
  // The explicit length keeps the version byte: taken as a C string, the text would end before the
  // zero.
  std::string file("QDM\x00", 4);
  for (int k = 0; k < kLocations; ++k) file += std::string(3, '\0');
  // Four bytes of header, then three bytes per location in file order: ground, radiation,
  // monsters.
  auto at = [&](int x, int y) { return 4 + 3 * static_cast<std::size_t>(FileIndex(x, y)); };
  // The replacement is read as a C string, so none of its three bytes may be 0: a shorter one
  // would shrink the file and shift every location after it.
  file.replace(at(1, 2), 3, "\x57\xC8\x09");  // marker 5, highway, terrain 3; radiation 200
  file.replace(at(-180, 0), 3, "\x02\x05\x06");
  map->SetMonsters(1, 2, 0x30);
  map->SetBuildings(1, 2, kDome);
  map->SetRoads(1, 2, 16);
  map->SetRadiation(3, 3, 4);
  ASSERT_FALSE(Load(file));
  EXPECT_EQ(map->Ground(1, 2), 0x57);
  EXPECT_EQ(map->GetRoads(1, 2), kHighwayBit | 16);
  EXPECT_EQ(map->GetRadiation(1, 2), 200);
  // Replaced and not ORed: the old 0x30 is gone. Radiation also ignores the merge policy, as the 4
  // at 3/3 falls to the file's 0.
  EXPECT_EQ(map->GetMonsters(1, 2), 9);
  EXPECT_EQ(map->HasBuildings(1, 2, 255), kDome);
  EXPECT_EQ(map->GetRadiation(3, 3), 0);
  EXPECT_EQ(map->Ground(-180, 0), 2);
  EXPECT_EQ(map->Radiation(-180, 0), 5);
  EXPECT_EQ(map->Monsters(-180, 0), 6);
  EXPECT_FALSE(map->Modified);  // nothing goes through a setter
}

// ---- version 1 ----

TEST_F(LoaderTest, Version1LocationRecordFields) {
  // Old values in four layers, each with a rule of its own: monsters are ORed, buildings replaced,
  // roads left alone and the barrier kept.
  map->SetMonsters(0, 0, 0x40);
  map->SetBuildings(0, 0, kLab);
  map->SetRoads(0, 0, kHighwayBit);
  map->SetBarrier(0, 0, 3);
  // terrain 2; other, dome, mine, portal; marker 2, radiation 33; barrier 7, monsters 5
  ASSERT_FALSE(Load(test::Version1File({{0, 0, 0x80 | 32 | 16 | 8 | 4 | 2, 2 << 6 | 33, 7 << 4 | 5},
                                        {-180, 3, 0x80 | 1, 1 << 6 | 63, 15 << 4 | 15}})));
  EXPECT_EQ(map->GetTerrain(0, 0), 2);
  EXPECT_EQ(map->HasBuildings(0, 0, 255), kOtherBuilding | kDome | kMine | kPortal);
  EXPECT_EQ(map->GetMarker(0, 0), 2);
  EXPECT_EQ(map->GetRadiation(0, 0), 33);
  EXPECT_EQ(map->GetBarrier(0, 0), 3);  // barrier rule, trusting the old map
  EXPECT_EQ(map->GetMonsters(0, 0), 0x45);
  EXPECT_EQ(map->GetRoads(0, 0), kHighwayBit);
  // Straight into storage, outer ring included.
  EXPECT_EQ(map->Ground(-180, 3), 0x11);
  EXPECT_EQ(map->Radiation(-180, 3), 63);
  EXPECT_EQ(map->Barrier(-180, 3), 15);
  EXPECT_EQ(map->Monsters(-180, 3), 15);
  EXPECT_EQ(mapFileName, path);
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<int, int>> roads;  // road records in file order
  std::vector<std::pair<std::pair<int, int>, int>> expected;
};

// Each link is one bit, set from both ends: 64 leads to x + 1 and 2 back, 16 to y + 1 and 8 back,
// 128 to the diagonal x + 1, y + 1 and 1 back. In the L shape 0/0 gets 16 for 0/1 and 128 for 1/1.
// A road without neighbours gets 64, so it still shows as a road.
TEST_F(LoaderTest, Version1RoadLinking) {
  const std::vector<LinkCase> cases = {
      {"pair in a row", {{0, 0}, {1, 0}}, {{{0, 0}, 64}, {{1, 0}, 2}}},
      {"pair in a column", {{0, 0}, {0, 1}}, {{{0, 0}, 16}, {{0, 1}, 8}}},
      {"alone", {{5, 5}}, {{{5, 5}, 64}}},
      {"diagonal", {{0, 0}, {1, 1}}, {{{0, 0}, 128}, {{1, 1}, 1}}},
      {"three in a row", {{0, 0}, {1, 0}, {2, 0}}, {{{0, 0}, 64}, {{1, 0}, 2 | 64}, {{2, 0}, 2}}},
      {"corner of the grid", {{-180, -180}}, {{{-180, -180}, 64}}},
      {"last location", {{180, 180}, {179, 180}}, {{{179, 180}, 64}, {{180, 180}, 2}}},
      {"L shape",
       {{0, 0}, {0, 1}, {1, 1}},
       {{{0, 0}, 16 | 128}, {{0, 1}, 8 | 64}, {{1, 1}, 1 | 2}}},
  };
  for (const LinkCase& c : cases) {
    map->Clear();
    std::vector<V1Record> records;
    for (auto [x, y] : c.roads) records.push_back({x, y, 0x80 | 64, 0, 0});
    // Puts the records in file order whichever way a case lists them; "last location" names
    // 180/180 first.
    std::sort(records.begin(), records.end(), [](const V1Record& a, const V1Record& b) {
      return FileIndex(a.x, a.y) < FileIndex(b.x, b.y);
    });
    ASSERT_FALSE(Load(test::Version1File(records))) << c.name;
    for (auto [at, bits] : c.expected) {
      EXPECT_EQ(map->RoadLinks(at.first, at.second), bits)
          << c.name << " at " << at.first << "/" << at.second;
    }
  }
}

TEST_F(LoaderTest, Version1RoadsMeetTheOldMap) {
  map->RoadLinks(10, 11) = 1;  // an old road below
  // Its link leads to 4/5, which has no road. The road record for 5/5 neither changes the link nor
  // gives 4/5 one.
  map->RoadLinks(5, 5) = 2;    // an old road on the location itself: not relinked
  map->RoadLinks(4, 5) = 0;
  ASSERT_FALSE(Load(test::Version1File({{5, 5, 0x80 | 64, 0, 0}, {10, 10, 0x80 | 64, 0, 0}})));
  EXPECT_EQ(map->RoadLinks(10, 10), 16);
  EXPECT_EQ(map->RoadLinks(10, 11), 1 | 8);
  EXPECT_EQ(map->RoadLinks(5, 5), 2);
  EXPECT_EQ(map->RoadLinks(4, 5), 0);
}

TEST_F(LoaderTest, Version1KeywordRules) {
  const std::string asphaltLab = Utf8ToCp1251("Асфальт и Лаборатория");
  // (0, 0): road record and "other" building; the line names a highway and a laboratory.
  // (1, 0): the same line is already there, so nothing happens.
  // (2, 0): words in another case do not count.
  // (3, 0): several kinds at once.
  // (-180, 0): on the outer ring the line is added but changes nothing else.
  map->Descriptions(1, 0).Add(asphaltLab);
  const std::string file =
      test::Version1File({{-180, 0, 0x80 | 32, 0, 0},
                          {0, 0, 0x80 | 64 | 32, 0, 0},
                          {1, 0, 0x80 | 32, 0, 0},
                          {2, 0, 0x80 | 32, 0, 0},
                          {3, 0, 0x80 | 16, 0, 0}},
                         {{FileIndex(-180, 0), {asphaltLab}},
                          {FileIndex(0, 0), {asphaltLab}},
                          {FileIndex(1, 0), {asphaltLab}},
                          {FileIndex(2, 0), {Utf8ToCp1251("АСФАЛЬТ, LAB, ОФИС, шОССЕ")}},
                          {FileIndex(3, 0), {"zavod", Utf8ToCp1251("Офис и plant"), "", "Ofic"}}});
  ASSERT_FALSE(Load(file));
  // 64 is the link of a lone road, from the record; the highway bit comes from the line. The
  // laboratory named there takes the place of "other building".
  EXPECT_EQ(map->GetRoads(0, 0), kHighwayBit | 64);
  EXPECT_EQ(map->HasBuildings(0, 0, 255), kLab);
  EXPECT_EQ(map->GetRoads(1, 0), 0);
  EXPECT_EQ(map->HasBuildings(1, 0, 255), kOtherBuilding);
  EXPECT_EQ(map->Descriptions(1, 0).size(), 1u);
  EXPECT_EQ(map->GetRoads(2, 0), 0);
  EXPECT_EQ(map->HasBuildings(2, 0, 255), kOtherBuilding);
  EXPECT_EQ(map->GetRoads(3, 0), 0);
  // The dome from the record stays: a named kind pushes out only "other building". Plant and
  // office come from three different lines, and the empty line is dropped.
  EXPECT_EQ(map->HasBuildings(3, 0, 255), kDome | kPlant | kOffice);
  EXPECT_EQ(map->Descriptions(3, 0).Lines(),
            (Lines{"zavod", Utf8ToCp1251("Офис и plant"), "Ofic"}));
  EXPECT_EQ(map->Buildings(-180, 0), kOtherBuilding);
  EXPECT_EQ(map->Ground(-180, 0), 0);
  EXPECT_EQ(map->Descriptions(-180, 0).Lines(), Lines{asphaltLab});
}

TEST_F(LoaderTest, Version1HighwayWords) {
  // No location record here, so the bit can come from the line alone. "сфальт" without its first
  // letter matches the word with a capital or a small one.
  for (const char* word : {"шоссе", "сфальт", "Шоссе"}) {
    map->Clear();
    ASSERT_FALSE(Load(test::Version1File({}, {{FileIndex(7, 7), {Utf8ToCp1251(word)}}})));
    EXPECT_EQ(map->GetRoads(7, 7), kHighwayBit) << word;
  }
  for (const char* word : {"Lab", "lab", "Лаб", "лаб"}) {
    map->Clear();
    ASSERT_FALSE(Load(test::Version1File({}, {{FileIndex(7, 7), {Utf8ToCp1251(word)}}})));
    EXPECT_EQ(map->HasBuildings(7, 7, 255), kLab) << word;
  }
  for (const char* word : {"Plant", "plant", "zavod", "заво", "Заво", "Factory"}) {
    map->Clear();
    ASSERT_FALSE(Load(test::Version1File({}, {{FileIndex(7, 7), {Utf8ToCp1251(word)}}})));
    EXPECT_EQ(map->HasBuildings(7, 7, 255), kPlant) << word;
  }
  for (const char* word : {"Офис", "офис", "Office", "office", "Ofic", "ofis"}) {
    map->Clear();
    ASSERT_FALSE(Load(test::Version1File({}, {{FileIndex(7, 7), {Utf8ToCp1251(word)}}})));
    EXPECT_EQ(map->HasBuildings(7, 7, 255), kOffice) << word;
  }
}

TEST_F(LoaderTest, Version1SkipsAndTruncatedDescriptions) {
  // A skip record reaching past the end of the grid is cut there; the descriptions follow.
  std::string file("QDM\x01", 4);
  // Three skips cover 98301 locations and the fourth reaches 131068, 747 past the end. The bytes
  // after it must still be read as descriptions.
  file += "\x7F\xFF\x7F\xFF\x7F\xFF\x7F\xFF";  // 4 x 32767 > 130321
  file += test::DescriptionSection({{FileIndex(0, 0), {"x"}}});
  ASSERT_FALSE(Load(file));
  EXPECT_EQ(map->Descriptions(0, 0).Lines(), Lines{"x"});
  // Only the last byte is missing, so the grid was read in full and the count is the progress
  // through the descriptions: index 65160 of 0/0, that location itself, and 32767 more make 97928.
  EXPECT_EQ(Load(file.substr(0, file.size() - 1)),
            "Файл " + path +
                " обрезан: карта загружена не полностью; прочитано локаций: 97928 из " + "130321");
}

}  // namespace
}  // namespace veldmap
