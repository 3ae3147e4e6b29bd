#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/mapfile_testing.h"
#include "files/mapfile.h"
#include "io/fileio.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::FileIndex;
using test::ReadBytes;
using test::SplitVersion2;
using test::TempDir;
using test::WriteBytes;

constexpr int kLast = kLocations - 1;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

// Compares every stored value and description list of two maps; reports the first difference.
::testing::AssertionResult SameMaps(const TMap& a, const TMap& b) {
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const auto at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      if (a.Ground(x, y) != b.Ground(x, y)) return ::testing::AssertionFailure() << "ground " << at;
      if (a.Buildings(x, y) != b.Buildings(x, y)) {
        return ::testing::AssertionFailure() << "buildings " << at;
      }
      if (a.Radiation(x, y) != b.Radiation(x, y)) {
        return ::testing::AssertionFailure() << "radiation " << at;
      }
      if (a.Monsters(x, y) != b.Monsters(x, y)) {
        return ::testing::AssertionFailure() << "monsters " << at;
      }
      if (a.Barrier(x, y) != b.Barrier(x, y))
        return ::testing::AssertionFailure() << "barrier " << at;
      if (a.RoadLinks(x, y) != b.RoadLinks(x, y)) {
        return ::testing::AssertionFailure() << "roads " << at;
      }
      if (a.Descriptions(x, y).Buffer() != b.Descriptions(x, y).Buffer()) {
        return ::testing::AssertionFailure() << "descriptions " << at;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class NativeFileTest : public ::testing::Test {
 protected:
  void TearDown() override { fileio_testing::Reset(); }

  // Saves `m` and returns the file's bytes.
  std::string SaveBytes(TMap& m) {
    const std::string path = dir.File("saved.qdm");
    std::string name;
    Message failure = SaveToFile(m, path, name);
    EXPECT_FALSE(failure) << *failure;
    return ReadBytes(path);
  }
  // The seven sections of the file `m` is saved as.
  std::vector<std::string> SaveSections(TMap& m) {
    auto parts = SplitVersion2(SaveBytes(m));
    EXPECT_EQ(parts.size(), 8u);
    parts.resize(8);
    return parts;
  }
  // Loads `bytes` as a file into `into` (cleared first); the message.
  Message LoadBytes(const std::string& bytes, TMap& into, const TMergeOptions& options = {}) {
    const std::string path = dir.File("loaded.qdm");
    WriteBytes(path, bytes);
    into.Clear();
    std::string name;
    return LoadFromFile(into, path, options, name);
  }

  // What LoadBytes says of a file cut short, with how far it was read.
  std::string CutShort(const std::string& howFar) const {
    return "Файл " + dir.File("loaded.qdm") + " обрезан: карта загружена не полностью; " + howFar;
  }

  TempDir dir;
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  std::unique_ptr<TMap> loaded = std::make_unique<TMap>();
};

TEST_F(NativeFileTest, EmptyMapIsSavedAs7731Bytes) {
  const std::string file = SaveBytes(*map);
  ASSERT_EQ(file.size(), 7731u);
  const auto parts = SplitVersion2(file);
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[0], std::string("QDM\x02", 4));
  // Terrain: 2036 runs of 64, then 17 locations.
  EXPECT_EQ(parts[1], std::string(2036, '\x3F') + Bytes({16}));
  // Monsters and barrier: 509 runs of 256, then 17.
  EXPECT_EQ(parts[2], Repeat(Bytes({0, 128, 254}), 509) + Bytes({0, 128, 15}));
  // Radiation: 1026 zero runs of 127, then 19.
  EXPECT_EQ(parts[3], std::string(1026, '\xFF') + Bytes({128 + 19}));
  // Buildings: 511 zero runs of 255, then 16.
  EXPECT_EQ(parts[4], Repeat(Bytes({0, 255}), 511) + Bytes({0, 16}));
  // Roads: 1018 records of 127 skipped and one empty location, then a final skip of 17.
  EXPECT_EQ(parts[5], Repeat(Bytes({254, 0}), 1018) + Bytes({34}));
  // Markers: 31 records of 4095 skipped and one unmarked location, then a final skip of 3345.
  EXPECT_EQ(parts[6], Repeat(Bytes({0x0F, 0xFF}), 31) + Bytes({0x0D, 0x11}));
  // Descriptions: three skips of 32767, then 32020.
  EXPECT_EQ(parts[7], Repeat(Bytes({0x7F, 0xFF}), 3) + Bytes({0x7D, 0x14}));

  EXPECT_FALSE(LoadBytes(file, *loaded));
  EXPECT_TRUE(SameMaps(*loaded, *map));
}

TEST_F(NativeFileTest, SaveSetsTheFileNameAndClearsModified) {
  map->SetTerrain(1, 1, 2);
  ASSERT_TRUE(map->Modified);
  std::string name = "old.qdm";
  EXPECT_FALSE(SaveToFile(*map, dir.File("a.qdm"), name));
  EXPECT_EQ(name, dir.File("a.qdm"));
  EXPECT_FALSE(map->Modified);
}

TEST_F(NativeFileTest, TerrainRunsHoldUpTo64Locations) {
  // Terrain goes through the getter, so the runs are placed inside the outer ring.
  for (int x = -179; x < -179 + 64; ++x) map->SetTerrain(x, 0, kTerrainGrass);
  EXPECT_EQ(SaveSections(*map)[1].find(Bytes({0x80 | 63, 0x80})), std::string::npos);
  EXPECT_NE(SaveSections(*map)[1].find(Bytes({0x80 | 63})), std::string::npos);
  map->SetTerrain(-179 + 64, 0, kTerrainGrass);
  const std::string section = SaveSections(*map)[1];
  EXPECT_NE(section.find(Bytes({0x80 | 63, 0x80 | 0})), std::string::npos);
  int grassBytes = 0;
  for (char c : section) grassBytes += (static_cast<unsigned char>(c) >> 6) == kTerrainGrass;
  EXPECT_EQ(grassBytes, 2);
}

TEST_F(NativeFileTest, MonsterAndBarrierRunsHoldUpTo256Locations) {
  for (int x = -179; x < -179 + 256; ++x) {
    map->SetMonsters(x, 0, 5);
    map->SetBarrier(x, 0, 9);
  }
  std::string section = SaveSections(*map)[2];
  EXPECT_NE(section.find(Bytes({5, 128 + 9, 254, 0})), std::string::npos);
  map->SetMonsters(-179 + 256, 0, 5);
  map->SetBarrier(-179 + 256, 0, 9);
  section = SaveSections(*map)[2];
  EXPECT_NE(section.find(Bytes({5, 128 + 9, 254, 5, 9, 0})), std::string::npos);
}

TEST_F(NativeFileTest, RadiationBytesAndZeroRuns) {
  map->SetRadiation(0, 0, 5);
  map->SetRadiation(1, 0, 6);
  map->SetRadiation(10, 0, 5);
  map->SetRadiation(14, 0, 7);
  const std::string section = SaveSections(*map)[3];
  // 5 and 6 side by side need no zero run between them; 5 then three zeros is 5, 131.
  EXPECT_NE(section.find(Bytes({5, 6, 128 + 8, 5, 131, 7})), std::string::npos);
}

TEST_F(NativeFileTest, BuildingsOfTheOuterRingAreKeptButNotItsTerrain) {
  map->Buildings(-180, 7) = kMine | kPortal;
  map->Ground(-180, 7) = kTerrainSand;
  map->Descriptions(-180, 7).Add("ring");
  ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
  EXPECT_EQ(loaded->Buildings(-180, 7), kMine | kPortal);
  EXPECT_EQ(loaded->Ground(-180, 7), 0);
  EXPECT_EQ(loaded->Descriptions(-180, 7).Lines(), std::vector<std::string>{"ring"});
}

TEST_F(NativeFileTest, RoadSkipsOver300EmptyLocations) {
  // File position 300 is on the first row (the outer ring); roads come straight from storage.
  const int roadX = kMinCoord + 300;
  map->RoadLinks(roadX, kMinCoord) = 16;
  map->Ground(roadX, kMinCoord) |= 4;
  map->Ground(kMinCoord + 127, kMinCoord) |= 4;  // highway where the first record ends
  const std::string section = SaveSections(*map)[5];
  EXPECT_EQ(section.substr(0, 6), Bytes({254 + 1, 0, 254, 0, 2 * 44 + 1, 16}));
}

TEST_F(NativeFileTest, HighwayWithoutDirectionBitsIsLost) {
  map->SetRoads(5, 5, kHighwayBit);
  map->SetRoads(6, 5, kHighwayBit | 2);
  ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
  EXPECT_EQ(loaded->GetRoads(5, 5), 0);
  EXPECT_EQ(loaded->GetRoads(6, 5), kHighwayBit | 2);
}

TEST_F(NativeFileTest, DescriptionSkipsOf70000Locations) {
  map->Descriptions(147, 13).Add("here");
  ASSERT_EQ(FileIndex(147, 13), 70000);
  const std::string section = SaveSections(*map)[7];
  EXPECT_EQ(section.substr(0, 13),
            Bytes({0x7F, 0xFF, 0x7F, 0xFF, 0x11, 0x72, 0x80, 0x01, 'h', 'e', 'r', 'e', 0}));
}

TEST_F(NativeFileTest, EmptyLineIsWrittenButNotReadBack) {
  map->Descriptions(3, 3).Assign({"first", "", "second"});
  const std::string section = SaveSections(*map)[7];
  EXPECT_NE(section.find(std::string("\x80\x03"
                                     "first\0\0second\0",
                                     16)),
            std::string::npos);
  ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
  EXPECT_EQ(loaded->Descriptions(3, 3).Lines(), (std::vector<std::string>{"first", "second"}));
}

// Levels the file cannot hold must not break it: they are written as the largest it can.
TEST_F(NativeFileTest, LevelsAbove127AreWrittenAs127) {
  map->SetRadiation(0, 0, 200);
  map->SetRadiation(1, 0, 128);
  map->SetBarrier(0, 0, 130);
  map->SetBarrier(2, 0, 255);
  map->SetBuildings(50, 50, kLab);
  map->SetMarker(60, 60, 9);
  map->Descriptions(70, 70).Add("after");
  ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
  EXPECT_EQ(loaded->GetRadiation(0, 0), 127);
  EXPECT_EQ(loaded->GetRadiation(1, 0), 127);
  EXPECT_EQ(loaded->GetRadiation(2, 0), 0);
  EXPECT_EQ(loaded->GetBarrier(0, 0), 127);
  EXPECT_EQ(loaded->GetBarrier(1, 0), 0);
  EXPECT_EQ(loaded->GetBarrier(2, 0), 127);
  EXPECT_EQ(loaded->HasBuildings(50, 50, 255), kLab);
  EXPECT_EQ(loaded->GetMarker(60, 60), 9);
  EXPECT_EQ(loaded->Descriptions(70, 70).Lines(), std::vector<std::string>{"after"});
}

// When the grid's last location ends a road or marker record, the section is complete there: a
// further record would be read as the start of the next section.
TEST_F(NativeFileTest, SectionEndsWithTheRecordOfTheLastLocation) {
  map->RoadLinks(kMaxCoord, kMaxCoord) = 3;
  map->Ground(kMaxCoord, kMaxCoord) = 0x54;  // marker 5, highway
  map->Ground(kMaxCoord - 1, kMaxCoord) = 0x20;
  map->Descriptions(kMaxCoord, kMaxCoord).Add("last");
  map->SetMarker(0, 0, 4);
  const std::string file = SaveBytes(*map);
  const auto parts = SplitVersion2(file);
  ASSERT_EQ(parts.size(), 8u);
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  EXPECT_EQ(total, file.size());
  // Roads: 1018 records of 128 locations, then 16 skipped and the last location.
  EXPECT_EQ(parts[5].substr(parts[5].size() - 4), Bytes({254, 0, 2 * 16 + 1, 3}));
  // Markers: the one before the last, then the last with nothing skipped.
  EXPECT_EQ(static_cast<unsigned char>(parts[6][parts[6].size() - 4]) >> 4, 2);
  EXPECT_EQ(parts[6].substr(parts[6].size() - 2), Bytes({0x50, 0}));

  ASSERT_FALSE(LoadBytes(file, *loaded));
  EXPECT_EQ(loaded->RoadLinks(kMaxCoord, kMaxCoord), 3);
  EXPECT_EQ(loaded->Ground(kMaxCoord, kMaxCoord), 4);  // markers go through the setter
  EXPECT_EQ(loaded->GetMarker(0, 0), 4);
  EXPECT_EQ(loaded->Descriptions(kMaxCoord, kMaxCoord).Lines(), std::vector<std::string>{"last"});
  EXPECT_EQ(loaded->Descriptions(0, 0).size(), 0u);
}

TEST_F(NativeFileTest, FinalMarkerRecordIgnoresItsMarkerBits) {
  map->Descriptions(0, 0).Add("after the markers");
  std::string file = SaveBytes(*map);
  auto parts = SplitVersion2(file);
  ASSERT_EQ(parts.size(), 8u);
  const std::size_t finalRecord = file.size() - parts[7].size() - 2;
  ASSERT_EQ(file[finalRecord], 0x0D);
  file[finalRecord] = static_cast<char>(0xFD);
  ASSERT_FALSE(LoadBytes(file, *loaded));
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) ASSERT_EQ(loaded->GetMarker(x, y), 0);
  }
  EXPECT_EQ(loaded->Descriptions(0, 0).Lines(), std::vector<std::string>{"after the markers"});
}

// A record holds at most 32767 lines; a location with more keeps the first 32767 in the file
// instead of a count that would make the rest of the file unreadable.
TEST_F(NativeFileTest, LocationWithMoreLinesThanARecordHolds) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) lines.push_back("line " + std::to_string(i));
  map->Descriptions(0, 0).Assign(lines);
  map->Descriptions(1, 0).Add("next");
  ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
  lines.resize(32767);
  EXPECT_EQ(loaded->Descriptions(0, 0).Lines(), lines);
  EXPECT_EQ(loaded->Descriptions(1, 0).Lines(), std::vector<std::string>{"next"});
}

// A map with random content, with runs long and short in every layer.
void FillRandom(TMap& m, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int terrain = 0, monsters = 0, barrier = 0, radiation = 0, buildings = 0, roads = 0, marker = 0;
  // Values change now and then, so that runs of every length occur.
  auto next = [&](int& value, int range, int changeOneIn) {
    if (pick(changeOneIn) == 0) value = pick(4) == 0 ? 0 : pick(range);
    return value;
  };
  for (int y = kMinCoord; y <= kMaxCoord; ++y) {
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      m.Ground(x, y) = static_cast<std::uint8_t>(next(terrain, 4, 40) | next(marker, 16, 3) << 4);
      m.Monsters(x, y) = static_cast<std::uint8_t>(next(monsters, 256, 100));
      m.Barrier(x, y) = static_cast<std::uint8_t>(next(barrier, 128, 200));
      m.Radiation(x, y) = static_cast<std::uint8_t>(next(radiation, 128, 5));
      m.Buildings(x, y) = static_cast<std::uint8_t>(next(buildings, 256, 300));
      m.RoadLinks(x, y) = static_cast<std::uint8_t>(next(roads, 256, 150));
      if (m.RoadLinks(x, y) != 0 && pick(2) == 0) m.Ground(x, y) |= 4;
      if (pick(500) == 0) {
        for (int i = pick(5); i >= 0; --i) {
          std::string line =
              "[" + std::to_string(x) + "/" + std::to_string(y) + "] " + std::to_string(i);
          line.push_back(static_cast<char>(0xC0 + pick(64)));
          m.Descriptions(x, y).Add(line);
        }
      }
    }
  }
}

// What a map looks like after a save and a load into an empty map: the outer ring loses what
// goes through the getters and setters, levels are cut to what the file holds.
std::unique_ptr<TMap> AfterRoundTrip(const TMap& m) {
  auto out = std::make_unique<TMap>();
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const bool ring = !InRange(x, y);
      std::uint8_t ground = ring ? 0 : static_cast<std::uint8_t>(m.Ground(x, y) & 0xF3);
      if (m.RoadLinks(x, y) != 0) ground = static_cast<std::uint8_t>(ground | (m.Ground(x, y) & 4));
      out->Ground(x, y) = ground;
      // Levels above 127 are written as 127.
      out->Radiation(x, y) = ring ? 0 : std::min<std::uint8_t>(m.Radiation(x, y), 127);
      out->Barrier(x, y) = ring ? 0 : std::min<std::uint8_t>(m.Barrier(x, y), 127);
      out->Monsters(x, y) = ring ? 0 : m.Monsters(x, y);
      out->Buildings(x, y) = m.Buildings(x, y);
      out->RoadLinks(x, y) = m.RoadLinks(x, y);
      for (std::string_view line : m.Descriptions(x, y)) out->Descriptions(x, y).Add(line);
    }
  }
  return out;
}

TEST_F(NativeFileTest, RandomMapsSurviveARoundTrip) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    map->Clear();
    FillRandom(*map, seed);
    ASSERT_FALSE(LoadBytes(SaveBytes(*map), *loaded));
    EXPECT_TRUE(SameMaps(*loaded, *AfterRoundTrip(*map))) << "seed " << seed;
  }
}

// A file cut short anywhere after its first record gives the end-of-file message, names the
// file, and keeps what was read before the cut.
TEST_F(NativeFileTest, TruncatedVersion2Files) {
  FillRandom(*map, 7);
  const std::string file = SaveBytes(*map);
  const auto parts = SplitVersion2(file);
  ASSERT_EQ(parts.size(), 8u);
  std::vector<std::size_t> cuts = {0, 1, 3};
  std::size_t boundary = 0;
  for (const auto& p : parts) {
    boundary += p.size();
    for (std::size_t c : {boundary - 1, boundary, boundary + 1, boundary - p.size() / 2}) {
      if (c < file.size()) cuts.push_back(c);
    }
  }
  for (std::size_t c = 5; c < file.size(); c += file.size() / 37) cuts.push_back(c);
  const char* const names[] = {"рельеф", "монстры и заслоны", "радиация", "здания", "дороги",
                               "метки",  "описания"};
  const std::string path = dir.File("cut.qdm");
  for (std::size_t cut : cuts) {
    WriteBytes(path, file.substr(0, cut));
    loaded->Clear();
    std::string name = "before";
    // Up to the first terrain record nothing whole was read: that is no map. After it, the file
    // tells the sections it holds whole, and is not the file the map is saved to.
    std::string read;
    std::size_t end = parts[0].size();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      end += parts[i].size();
      if (end > cut) break;
      read += (read.empty() ? "" : ", ") + std::string(names[i - 1]);
    }
    const std::string cutShort = "Файл " + path +
                                 " обрезан: карта загружена не полностью; прочитаны разделы: " +
                                 (read.empty() ? "нет" : read);
    const bool noMap = cut < 5;
    EXPECT_EQ(LoadFromFile(*loaded, path, {}, name),
              noMap ? "Файл " + path + " не содержит карты" : cutShort)
        << cut;
    EXPECT_EQ(name, "before") << cut;
  }

  // Cut at the start of the descriptions: every layer is there, no line is.
  const std::size_t descriptionsStart = file.size() - parts[7].size();
  WriteBytes(path, file.substr(0, descriptionsStart));
  loaded->Clear();
  std::string name;
  EXPECT_EQ(LoadFromFile(*loaded, path, {}, name),
            "Файл " + path +
                " обрезан: карта загружена не полностью; прочитаны разделы: рельеф, монстры и "
                "заслоны, радиация, здания, дороги, метки");
  auto expected = AfterRoundTrip(*map);
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) expected->Descriptions(x, y).Clear();
  }
  EXPECT_TRUE(SameMaps(*loaded, *expected));
}

TEST_F(NativeFileTest, TruncatedInsideADescriptionRecordKeepsTheLinesBefore) {
  map->Descriptions(4, 4).Assign({"one", "two", "three"});
  const std::string file = SaveBytes(*map);
  const std::size_t cut = file.find("three");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(LoadBytes(file.substr(0, cut + 2), *loaded),
            CutShort("прочитаны разделы: рельеф, монстры и заслоны, радиация, здания, дороги, "
                     "метки"));
  EXPECT_EQ(loaded->Descriptions(4, 4).Lines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(NativeFileTest, TruncatedVersion0And1Files) {
  std::string v0("QDM\x00", 4);
  for (int k = 0; k < kLocations; ++k) v0 += Bytes({0x12, k % 200, 3});
  std::string v1 = test::Version1File({{0, 0, 0xC2, 0x45, 0x23}, {1, 0, 0xC1, 0, 0}},
                                      {{FileIndex(0, 0), {"Асфальт"}}});
  // Before its first whole record (three bytes of a location in version 0, the two bytes of the
  // first skip in version 1) a file holds no map.
  const std::size_t firstRecord[2] = {4 + 3, 4 + 2};
  for (const std::string& file : {v0, v1}) {
    const std::size_t whole = firstRecord[file[3] == 0 ? 0 : 1];
    for (std::size_t cut : {std::size_t{4}, std::size_t{5}, std::size_t{6}, std::size_t{7},
                            file.size() / 2, file.size() - 1}) {
      const std::string noMap = "Файл " + dir.File("loaded.qdm") + " не содержит карты";
      const Message message = LoadBytes(file.substr(0, cut), *loaded);
      if (cut < whole) {
        EXPECT_EQ(message, noMap) << file[3] + 0 << " cut at " << cut;
      } else {
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->starts_with(CutShort("прочитано локаций: ")))
            << file[3] + 0 << " cut at " << cut << ": " << *message;
      }
    }
    EXPECT_FALSE(LoadBytes(file, *loaded));
  }
  // A version 0 file cut after the first location keeps it, and takes no part of the next.
  EXPECT_EQ(LoadBytes(v0.substr(0, 4 + 3 + 2), *loaded),
            CutShort("прочитано локаций: 1 из 130321"));
  EXPECT_EQ(loaded->Ground(-180, -180), 0x12);
  EXPECT_EQ(loaded->Radiation(-180, -180), 0);
  EXPECT_EQ(loaded->Monsters(-180, -180), 3);
  EXPECT_EQ(loaded->Ground(-179, -180), 0);
  EXPECT_EQ(loaded->Radiation(-179, -180), 0);
}

// Whatever follows the header, a load ends: with a message or without, never by hanging or
// touching memory it should not, and what it read is a map the program saves and reads back.
TEST_F(NativeFileTest, ArbitraryBytesAfterTheHeader) {
  std::mt19937 rng(99);
  for (int round = 0; round < 150; ++round) {
    std::string file("QDM", 3);
    file.push_back(static_cast<char>(round % 3));
    const int size = static_cast<int>(rng() % 3000);
    const int bias = round % 4;  // some files are mostly zeros or mostly 0xFF
    for (int i = 0; i < size; ++i) {
      int b = static_cast<int>(rng() & 0xFF);
      if (bias == 1 && rng() % 4 != 0) b = 0;
      if (bias == 2 && rng() % 4 != 0) b = 0xFF;
      file.push_back(static_cast<char>(b));
    }
    // What a damaged file gives is a map like any other: it is refused only for its end, and
    // once saved, what is read back is what was written.
    const Message message = LoadBytes(file, *loaded);
    if (message) {
      EXPECT_TRUE(message->starts_with(CutShort(""))) << "round " << round << ": " << *message;
    }
    const std::string first = SaveBytes(*loaded);
    ASSERT_FALSE(LoadBytes(first, *map)) << "round " << round;
    const std::string second = SaveBytes(*map);
    ASSERT_FALSE(LoadBytes(second, *loaded)) << "round " << round;
    EXPECT_TRUE(SameMaps(*loaded, *map)) << "round " << round;
    // Old versions may hold values a version 2 file has no place for, which the first save
    // drops; a damaged version 2 file saves as it was read at once.
    if (round % 3 == 2) {
      EXPECT_TRUE(first == second) << "round " << round;
    }
  }
  // Records that cover no location at all: the loop is bounded by the file, not the grid.
  std::string file = std::string("QDM\x02", 4) + std::string(2037, '\x3F');
  file += Repeat(Bytes({0, 128, 255}), 508);
  file += std::string(200000, '\x80');  // radiation runs of no locations
  EXPECT_EQ(LoadBytes(file, *loaded), CutShort("прочитаны разделы: рельеф, монстры и заслоны"));
}

TEST_F(NativeFileTest, LongDescriptionRecordsStayFast) {
  // Two locations with the most lines a record holds; loaded twice, so that every line of the
  // second load meets 32767 lines already there.
  std::map<int, std::vector<std::string>> records;
  for (int k : {FileIndex(0, 0), FileIndex(1, 0)}) {
    auto& lines = records[k];
    for (int i = 0; i < 32767; ++i) lines.push_back(std::to_string(k) + ":" + std::to_string(i));
  }
  records[FileIndex(0, 0)][100] = records[FileIndex(0, 0)][5];  // a duplicate inside a record
  const std::string path = dir.File("long.qdm");
  WriteBytes(path, SaveBytes(*map).substr(0, 7731 - 8) + test::DescriptionSection(records));
  std::string name;
  EXPECT_FALSE(LoadFromFile(*loaded, path, {}, name));
  EXPECT_EQ(loaded->Descriptions(0, 0).size(), 32766u);
  EXPECT_EQ(loaded->Descriptions(1, 0).size(), 32767u);
  EXPECT_FALSE(LoadFromFile(*loaded, path, {}, name));
  EXPECT_EQ(loaded->Descriptions(0, 0).size(), 32766u);
  EXPECT_EQ(loaded->Descriptions(1, 0).size(), 32767u);
}

// A short record read into a location without lines, and into one that has some: empty lines
// and lines already there (in the record or in the map) are dropped, the order kept.
TEST_F(NativeFileTest, ShortRecordsDropEmptyAndRepeatedLines) {
  struct Case {
    std::vector<std::string> before;  // the location's lines before the load
    std::vector<std::string> record;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{}, {"a", "", "b", "a", "b", "c"}, {"a", "b", "c"}},
      {{}, {"", ""}, {}},
      {{}, {"only"}, {"only"}},
      {{"b"}, {"a", "b", "a", "c"}, {"b", "a", "c"}},
  };
  const std::string path = dir.File("short.qdm");
  for (const Case& c : cases) {
    std::map<int, std::vector<std::string>> records{{FileIndex(3, -4), c.record}};
    WriteBytes(path, SaveBytes(*map).substr(0, 7731 - 8) + test::DescriptionSection(records));
    loaded->Clear();
    loaded->Descriptions(3, -4).Assign(c.before);
    std::string name;
    EXPECT_FALSE(LoadFromFile(*loaded, path, {}, name));
    EXPECT_EQ(loaded->Descriptions(3, -4).Lines(), c.after) << c.record.size();
    EXPECT_EQ(loaded->Descriptions(3, -4).size(), c.after.size());
  }
}

// A save that fails is reported, keeps the old file and the map's state.
TEST_F(NativeFileTest, FailedSaveChangesNothing) {
  const std::string path = dir.File("map.qdm");
  WriteBytes(path, "old contents");
  FillRandom(*map, 5);
  map->Modified = true;
  for (std::int64_t limit : {0, 100, 70000}) {
    fileio_testing::FailWritesAfter(limit);
    std::string name = "current.qdm";
    EXPECT_EQ(SaveToFile(*map, path, name),
              fileio::FailureText(fileio::FileAction::kSave, path, ENOSPC));
    EXPECT_EQ(name, "current.qdm");
    EXPECT_TRUE(map->Modified);
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
  fileio_testing::Reset();

#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs there: the save over a pipe is left out";
#else
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string name = "current.qdm";
  EXPECT_EQ(SaveToFile(*map, fifo, name), fileio::NotRegularFileText(fifo));
  EXPECT_EQ(name, "current.qdm");
  EXPECT_TRUE(map->Modified);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
#endif
}

}  // namespace
}  // namespace veldmap
