#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/nativeformat.h"
#include "text/cp1251.h"

namespace veldmap::native {

namespace {

// Terrain conflict rule: a known terrain gives way only to another known one, and only when the
// new map is trusted.
int TerrainRule(int oldCode, int newCode, TerrainPolicy policy) {
  if (oldCode == 0) return newCode;
  if (newCode != 0 && policy == TerrainPolicy::kNew) return newCode;
  return oldCode;
}

// Barrier and radiation conflict rule.
int LevelRule(int oldLevel, int newLevel, LevelPolicy policy) {
  if (oldLevel == 0 || oldLevel == newLevel) return newLevel;
  switch (policy) {
    case LevelPolicy::kNew:
      return newLevel;
    case LevelPolicy::kLarger:
      return std::max(oldLevel, newLevel);
    case LevelPolicy::kOld:
      break;
  }
  return oldLevel;
}

// Runs `apply(i, inner)` for `count` locations from `k` on, cut at the end of the grid, where
// `i` is the location's storage index and `inner` tells whether it lies inside the ring (where
// the setters act); returns the location after them.
template <typename Apply>
int ForRun(int k, int count, Apply apply) {
  const int end = std::min(kLocations, k + count);
  int row = k / kSide;  // y + 180
  int col = k % kSide;  // x + 180
  for (int p = k; p < end; ++p) {
    apply(col * kSide + row, row != 0 && row != kSide - 1 && col != 0 && col != kSide - 1);
    if (++col == kSide) {
      col = 0;
      ++row;
    }
  }
  return end;
}

// True when a run of locations [k, end) of file order holds a location inside the ring, where
// the setters act.
bool RunHasInner(int k, int end) {
  const int firstRow = k / kSide;
  const int lastRow = (end - 1) / kSide;
  for (int row = firstRow; row <= lastRow; ++row) {
    if (row == 0 || row == kSide - 1) continue;
    const int first = row == firstRow ? k % kSide : 0;
    const int last = row == lastRow ? (end - 1) % kSide : kSide - 1;
    if (std::max(first, 1) <= std::min(last, kSide - 2)) return true;
  }
  return false;
}

// True when every byte of a storage layer is 0, looked at eight bytes at a time.
bool LayerIsEmpty(const std::uint8_t* layer) {
  std::size_t i = 0;
  for (; i + 8 <= kLocations; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, layer + i, 8);
    if (w != 0) return false;
  }
  for (; i < kLocations; ++i) {
    if (layer[i] != 0) return false;
  }
  return true;
}

// Appends the `n` lines of one description record to `list`, dropping empty lines and lines the
// list already has. `appended(line)` sees every line that was added.
template <typename OnAppend>
void ReadRecordLines(fileio::ByteReader& in, DescriptionList& list, int n, std::string& scratch,
                     OnAppend appended) {
  // Scanning the list for every line is fine for the usual handful of lines; a long record, or
  // one meeting a long list, gets a hash set so that the work stays linear.
  if (n <= 8 || list.size() + static_cast<std::size_t>(n) <= 64) {
    for (int i = 0; i < n; ++i) {
      const std::string_view line = in.ReadZeroTerminated(scratch);
      if (line.empty() || list.Contains(line)) continue;
      list.Add(line);
      appended(line);
    }
    return;
  }
  std::unordered_set<std::string> seen;
  // The count comes from the file, which may end long before that many lines: the set grows
  // with the lines actually read beyond a first share.
  seen.reserve(list.size() + static_cast<std::size_t>(std::min(n, 1024)));
  for (std::string_view line : list) seen.emplace(line);
  for (int i = 0; i < n; ++i) {
    const std::string_view line = in.ReadZeroTerminated(scratch);
    if (line.empty() || !seen.emplace(line).second) continue;
    list.Add(line);
    appended(line);
  }
}

// The descriptions section, common to versions 1 and 2. `appended(x, y, line)` sees every line
// that was added.
template <typename OnAppend>
void ReadDescriptions(fileio::ByteReader& in, TMap& map, OnAppend appended) {
  std::string scratch;
  for (int k = 0; k < kLocations;) {
    const int count = in.ReadBigEndian16();
    if ((count & 0x8000) == 0) {
      k = std::min(kLocations, k + count);
      continue;
    }
    const int x = FileX(k);
    const int y = FileY(k);
    ReadRecordLines(in, map.Descriptions(x, y), count & 0x7FFF, scratch,
                    [&](std::string_view line) { appended(x, y, line); });
    ++k;
  }
}

// ---- version 2 ----

void ReadTerrainV2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  for (int k = 0; k < kLocations;) {
    const std::uint8_t b = in.ReadByte();
    const int code = b >> 6;
    if (code == 0) {
      // Unknown terrain never replaces a known one: the run changes nothing but the flag the
      // setter raises inside the ring.
      const int end = std::min(kLocations, k + (b & 63) + 1);
      if (RunHasInner(k, end)) map.Modified = true;
      k = end;
      continue;
    }
    // What SetTerrain does, on the storage itself.
    std::uint8_t* ground = map.GroundData();
    k = ForRun(k, (b & 63) + 1, [&](int i, bool inner) {
      if (!inner) return;
      const int terrain = TerrainRule(ground[i] & 3, code, options.TerrainPolicy);
      ground[i] = static_cast<std::uint8_t>((ground[i] & 0xFC) | terrain);
      map.Modified = true;
    });
  }
}

void ReadMonstersAndBarrierV2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  for (int k = 0; k < kLocations;) {
    const int monsters = in.ReadByte();
    int barrier = in.ReadByte();
    int length = 1;
    if (barrier & 128) {
      barrier &= 127;
      length = in.ReadByte() + 2;
    }
    if (monsters == 0 && barrier == 0 && options.BarrierPolicy != LevelPolicy::kNew) {
      // Nothing to add, and a barrier level 0 only replaces old levels when the new map is
      // trusted: only the flag the monsters setter raises inside the ring changes.
      const int end = std::min(kLocations, k + length);
      if (RunHasInner(k, end)) map.Modified = true;
      k = end;
      continue;
    }
    std::uint8_t* monsterMasks = map.MonstersData();
    std::uint8_t* barriers = map.BarrierData();
    k = ForRun(k, length, [&](int i, bool inner) {
      if (inner) {  // what SetMonsters does
        monsterMasks[i] = static_cast<std::uint8_t>(monsterMasks[i] | monsters);
        map.Modified = true;
      }
      barriers[i] =
          static_cast<std::uint8_t>(LevelRule(barriers[i], barrier, options.BarrierPolicy));
    });
  }
}

void ReadRadiationV2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  for (int k = 0; k < kLocations;) {
    const int b = in.ReadByte();
    // 1..127 one location at that level, 0 one location at level 0, 128 + n n zero locations.
    const int level = b < 128 ? b : 0;
    const int length = b < 128 ? 1 : b - 128;
    if (level == 0 && options.RadiationPolicy != LevelPolicy::kNew) {
      k = std::min(kLocations, k + length);  // level 0 only replaces old levels when trusted
      continue;
    }
    std::uint8_t* radiation = map.RadiationData();
    k = ForRun(k, length, [&](int i, bool) {
      radiation[i] =
          static_cast<std::uint8_t>(LevelRule(radiation[i], level, options.RadiationPolicy));
    });
  }
}

void ReadBuildingsV2(fileio::ByteReader& in, TMap& map) {
  // The section writes only locations ahead of those it wrote: in a map without buildings, the
  // empty runs find nothing to empty.
  const bool empty = LayerIsEmpty(map.BuildingsData());
  for (int k = 0; k < kLocations;) {
    const std::uint8_t b = in.ReadByte();
    const int length = b != 0 ? 1 : in.ReadByte();
    if (b == 0 && empty) {
      k = std::min(kLocations, k + length);
      continue;
    }
    std::uint8_t* buildings = map.BuildingsData();
    k = ForRun(k, length, [&](int i, bool) { buildings[i] = b; });
  }
}

void ReadRoadsV2(fileio::ByteReader& in, TMap& map) {
  for (int k = 0; k < kLocations;) {
    const std::uint8_t b = in.ReadByte();
    k = std::min(kLocations, k + (b >> 1));
    if (k == kLocations) break;  // the skip reached the end of the grid
    const std::uint8_t links = in.ReadByte();
    const int x = FileX(k);
    const int y = FileY(k);
    if (b & 1) map.Ground(x, y) |= 4;
    if (map.RoadLinks(x, y) == 0) map.RoadLinks(x, y) = links;
    ++k;
  }
}

void ReadMarkersV2(fileio::ByteReader& in, TMap& map) {
  for (int k = 0; k < kLocations;) {
    const int hi = in.ReadByte();
    const int lo = in.ReadByte();
    k = std::min(kLocations, k + (hi & 15) * 256 + lo);
    if (k == kLocations) break;  // the skip reached the end; the marker bits mean nothing
    map.SetMarker(FileX(k), FileY(k), hi >> 4);
    ++k;
  }
}

// ---- version 1 ----

struct GridPoint {
  int x;
  int y;
};

// Description words that tell what a version 1 location holds, in the program's code page.
struct Keywords {
  std::vector<std::string> highway;
  std::vector<std::pair<std::string, int>> buildings;  // text, building bit

  Keywords() {
    for (const char* text : {"шоссе", "сфальт", "Шоссе"}) highway.push_back(Utf8ToCp1251(text));
    auto add = [this](int bit, std::initializer_list<const char*> texts) {
      for (const char* text : texts) buildings.emplace_back(Utf8ToCp1251(text), bit);
    };
    add(kLab, {"Lab", "lab", "Лаб", "лаб"});
    add(kPlant, {"Plant", "plant", "zavod", "заво", "Заво", "Factory"});
    add(kOffice, {"Офис", "офис", "Office", "office", "Ofic", "ofis"});
  }
};

const Keywords& KeywordTable() {
  static const Keywords table;
  return table;
}

// Marks the location from the words of a newly added description line: a highway, and the kinds
// of buildings, which take the place of the generic "other" building.
void ApplyKeywords(TMap& map, int x, int y, std::string_view line) {
  const Keywords& words = KeywordTable();
  for (const std::string& text : words.highway) {
    if (line.find(text) != std::string_view::npos) {
      map.SetRoads(x, y, map.RoadLinks(x, y) + kHighwayBit);
      break;
    }
  }
  int found = 0;
  for (const auto& [text, bit] : words.buildings) {
    if ((found & bit) == 0 && line.find(text) != std::string_view::npos) found |= bit;
  }
  if (found != 0) map.SetBuildings(x, y, (map.Buildings(x, y) & ~kOtherBuilding) | found);
}

// Links a road location of a version 1 file to every neighbour that already has roads; one
// without such a neighbour gets the provisional link to the right and is remembered.
void LinkRoad(TMap& map, int x, int y, std::vector<GridPoint>& provisionalRoads) {
  if (map.RoadLinks(x, y) != 0) return;
  bool linked = false;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const int nx = x + dx;
      const int ny = y + dy;
      if (!InGrid(nx, ny) || map.RoadLinks(nx, ny) == 0) continue;
      map.RoadLinks(x, y) |= static_cast<std::uint8_t>(RoadBit(dx, dy));
      map.RoadLinks(nx, ny) |= static_cast<std::uint8_t>(RoadBit(-dx, -dy));
      linked = true;
    }
  }
  if (!linked) {
    map.RoadLinks(x, y) = static_cast<std::uint8_t>(RoadBit(1, 0));
    provisionalRoads.push_back({x, y});
  }
}

void ReadLocationRecordsV1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  // Road locations given the provisional link, until the post-pass settles them.
  std::vector<GridPoint> ProvisionalRoads;
  for (int k = 0; k < kLocations;) {
    const int b = in.ReadByte();
    if (b < 128) {
      const int c = in.ReadByte();
      k = std::min(kLocations, k + b * 256 + c);
      continue;
    }
    const int r1 = in.ReadByte();
    const int r2 = in.ReadByte();
    const int x = FileX(k);
    const int y = FileY(k);
    std::uint8_t& ground = map.Ground(x, y);
    const int terrain = TerrainRule(ground & 3, b & 3, options.TerrainPolicy);
    ground = static_cast<std::uint8_t>((ground & 0x0C) | terrain | ((r1 >> 6) << 4));
    int buildings = 0;
    if (b & 32) buildings |= kOtherBuilding;
    if (b & 16) buildings |= kDome;
    if (b & 8) buildings |= kMine;
    if (b & 4) buildings |= kPortal;
    map.Buildings(x, y) = static_cast<std::uint8_t>(buildings);
    std::uint8_t& radiation = map.Radiation(x, y);
    radiation = static_cast<std::uint8_t>(LevelRule(radiation, r1 & 63, options.RadiationPolicy));
    std::uint8_t& barrier = map.Barrier(x, y);
    barrier = static_cast<std::uint8_t>(LevelRule(barrier, r2 >> 4, options.BarrierPolicy));
    map.Monsters(x, y) |= static_cast<std::uint8_t>(r2 & 15);
    if (b & 64) LinkRoad(map, x, y, ProvisionalRoads);
    ++k;
  }
  // A provisional link that was joined by a later road is dropped unless it has become real.
  for (const GridPoint& p : ProvisionalRoads) {
    std::uint8_t& links = map.RoadLinks(p.x, p.y);
    const bool rightHasRoads = InGrid(p.x + 1, p.y) && map.RoadLinks(p.x + 1, p.y) != 0;
    if (links != RoadBit(1, 0) && !rightHasRoads) {
      links = static_cast<std::uint8_t>(links & ~RoadBit(1, 0));
    }
  }
}

}  // namespace

void ReadVersion0(fileio::ByteReader& in, TMap& map) {
  for (int k = 0; k < kLocations; ++k) {
    const int x = FileX(k);
    const int y = FileY(k);
    map.Ground(x, y) = in.ReadByte();
    map.Radiation(x, y) = in.ReadByte();
    map.Monsters(x, y) = in.ReadByte();
  }
}

void ReadVersion1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  ReadLocationRecordsV1(in, map, options);
  ReadDescriptions(in, map,
                   [&map](int x, int y, std::string_view line) { ApplyKeywords(map, x, y, line); });
}

void ReadVersion2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options) {
  ReadTerrainV2(in, map, options);
  ReadMonstersAndBarrierV2(in, map, options);
  ReadRadiationV2(in, map, options);
  ReadBuildingsV2(in, map);
  ReadRoadsV2(in, map);
  ReadMarkersV2(in, map);
  ReadDescriptions(in, map, [](int, int, std::string_view) {});
}

}  // namespace veldmap::native
