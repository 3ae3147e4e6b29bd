#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
// the setters act); returns the location after them. A row of file order is a column of
// storage, so `i` steps by a whole side; the ring's two columns are dealt with apart, so that
// the loops over the rest ask nothing per location.
template <typename Apply>
int ForRun(int k, int count, Apply apply) {
  const int end = std::min(kLocations, k + count);
  for (int p = k; p < end;) {
    const int row = p / kSide;    // y + 180
    const int first = p % kSide;  // x + 180
    const int stop = first + std::min(end - p, kSide - first);
    int i = first * kSide + row;
    int col = first;
    if (col == 0) {
      apply(i, false);
      ++col;
      i += kSide;
    }
    const int middle = std::min(stop, kSide - 1);
    if (row != 0 && row != kSide - 1) {
      for (; col < middle; ++col, i += kSide) apply(i, true);
    } else {
      for (; col < middle; ++col, i += kSide) apply(i, false);
    }
    if (col < stop) apply(i, false);  // the ring's last column
    p = row * kSide + stop;
  }
  return end;
}

// A run of one barrier or radiation level merged into `layer` by the level rule, with the
// rule's choice made once for the run.
void MergeLevelRun(std::uint8_t* layer, int k, int count, int level, LevelPolicy policy) {
  const auto value = static_cast<std::uint8_t>(level);
  switch (policy) {
    case LevelPolicy::kNew:
      ForRun(k, count, [layer, value](int i, bool) { layer[i] = value; });
      break;
    case LevelPolicy::kLarger:  // also right for an old 0 or an equal old level
      ForRun(k, count, [layer, value](int i, bool) { layer[i] = std::max(layer[i], value); });
      break;
    case LevelPolicy::kOld:  // only an unknown level takes the new one
      ForRun(k, count, [layer, value](int i, bool) {
        if (layer[i] == 0) layer[i] = value;
      });
      break;
  }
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

// A description list with an index of its lines, so that a long record asks "is it there?" in
// constant time. The index holds where each line starts in the list's buffer, which stays right
// while the buffer grows, in one open-addressed table: no allocation per line.
class ListIndex {
 public:
  explicit ListIndex(DescriptionList& list) : list_(list) {
    Grow(std::max<std::size_t>(64, 2 * list.size()));
    const std::string& buffer = list.Buffer();
    for (std::size_t at = 0; at < buffer.size(); at = buffer.find('\0', at) + 1) {
      if (!Contains(LineAt(at))) Insert(at);
    }
  }

  bool Contains(std::string_view line) const {
    for (std::size_t slot = Hash(line) & mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == 0) return false;
      if (LineAt(slots_[slot] - 1) == line) return true;
    }
  }

  // Adds a line the list does not hold yet.
  void AddLine(std::string_view line) {
    const std::size_t at = list_.Buffer().size();
    list_.Add(line);
    Insert(at);
  }

 private:
  static std::size_t Hash(std::string_view line) { return std::hash<std::string_view>{}(line); }
  std::string_view LineAt(std::size_t at) const {
    const std::string& buffer = list_.Buffer();
    return std::string_view(buffer.data() + at, buffer.find('\0', at) - at);
  }
  void Insert(std::size_t at) {
    if (2 * (count_ + 1) > slots_.size()) Grow(2 * slots_.size());
    std::size_t slot = Hash(LineAt(at)) & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = at + 1;
    ++count_;
  }
  void Grow(std::size_t wanted) {
    std::size_t size = 1;
    while (size < wanted) size *= 2;
    std::vector<std::size_t> old = std::move(slots_);
    slots_.assign(size, 0);
    mask_ = size - 1;
    count_ = 0;
    for (const std::size_t entry : old) {
      if (entry != 0) Insert(entry - 1);
    }
  }

  DescriptionList& list_;
  std::vector<std::size_t> slots_;  // start of a line + 1; 0 is an empty slot
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The lines of one record gathered before they are stored; kept between records so that reading
// them allocates nothing.
std::string& PackedLines() {
  thread_local std::string packed;
  return packed;
}

// True when `packed` (lines each followed by a 0 byte) holds `line`.
bool PackedContains(std::string_view packed, std::string_view line) {
  while (!packed.empty()) {
    const std::size_t stop = packed.find('\0');
    if (packed.substr(0, stop) == line) return true;
    packed.remove_prefix(stop + 1);
  }
  return false;
}

// Appends the `n` lines of one description record to `list`, dropping empty lines and lines the
// list already has. `appended(line)` sees every line that was added.
template <typename OnAppend>
void ReadRecordLines(fileio::ByteReader& in, DescriptionList& list, int n, std::string& scratch,
                     OnAppend appended) {
  // Scanning the list for every line is fine for the usual handful of lines; a long record, or
  // one meeting a long list, gets a hash set so that the work stays linear.
  if (list.empty() && n <= 8) {
    // A location read for the first time, as in every fresh load: the record's lines are
    // gathered first and stored with one allocation, not grown line by line.
    std::string& packed = PackedLines();
    packed.clear();
    std::size_t added = 0;
    try {
      for (int i = 0; i < n; ++i) {
        const std::string_view line = in.ReadZeroTerminated(scratch);
        if (line.empty() || PackedContains(packed, line)) continue;
        packed.append(line);
        packed.push_back('\0');
        ++added;
        appended(line);
      }
    } catch (...) {
      // A file cut inside the record keeps the lines read before the cut.
      if (added != 0) list.AddPacked(packed, added);
      throw;
    }
    if (added != 0) list.AddPacked(packed, added);
    return;
  }
  if (n <= 8 || list.size() + static_cast<std::size_t>(n) <= 64) {
    for (int i = 0; i < n; ++i) {
      const std::string_view line = in.ReadZeroTerminated(scratch);
      if (line.empty() || list.Contains(line)) continue;
      list.Add(line);
      appended(line);
    }
    return;
  }
  // The count comes from the file, which may end long before that many lines: the index grows
  // with the lines actually added.
  ListIndex seen(list);
  for (int i = 0; i < n; ++i) {
    const std::string_view line = in.ReadZeroTerminated(scratch);
    if (line.empty() || seen.Contains(line)) continue;
    seen.AddLine(line);
    appended(line);
  }
}

// The descriptions section, common to versions 1 and 2. `appended(x, y, line)` sees every line
// that was added.
template <typename OnAppend>
void ReadDescriptions(fileio::ByteReader& in, TMap& map, ReadProgress& progress,
                      OnAppend appended) {
  std::string scratch;
  for (int k = 0; k < kLocations;) {
    progress.locations = k;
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

// Reads the terrain section; `known` (storage order) gets 1 where the file gives a terrain.
void ReadTerrainV2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                   std::uint8_t* known) {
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
    // What SetTerrain does, on the storage itself. The lambdas of these loops take copies:
    // a byte written through a pointer may alias anything reached through a reference, which
    // would be read again for every location.
    const int end = std::min(kLocations, k + (b & 63) + 1);
    if (RunHasInner(k, end)) map.Modified = true;
    ForRun(k, end - k, [known](int i, bool) { known[i] = 1; });
    std::uint8_t* ground = map.GroundData();
    const auto terrain = static_cast<std::uint8_t>(code);
    if (options.TerrainPolicy == TerrainPolicy::kNew) {
      ForRun(k, end - k, [ground, terrain](int i, bool inner) {
        if (inner) ground[i] = static_cast<std::uint8_t>((ground[i] & 0xFC) | terrain);
      });
    } else {  // a known terrain stays
      ForRun(k, end - k, [ground, terrain](int i, bool inner) {
        if (inner && (ground[i] & 3) == 0)
          ground[i] = static_cast<std::uint8_t>(ground[i] | terrain);
      });
    }
    k = end;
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
    const int end = std::min(kLocations, k + length);
    if (RunHasInner(k, end)) map.Modified = true;  // what SetMonsters does inside the ring
    if (monsters != 0) {
      std::uint8_t* masks = map.MonstersData();
      const auto mask = static_cast<std::uint8_t>(monsters);
      ForRun(k, end - k, [masks, mask](int i, bool inner) {
        if (inner) masks[i] = static_cast<std::uint8_t>(masks[i] | mask);
      });
    }
    // Level 0 leaves every level as it is unless the new map is trusted.
    if (barrier != 0 || options.BarrierPolicy == LevelPolicy::kNew) {
      MergeLevelRun(map.BarrierData(), k, end - k, barrier, options.BarrierPolicy);
    }
    k = end;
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
    MergeLevelRun(map.RadiationData(), k, length, level, options.RadiationPolicy);
    k = std::min(kLocations, k + length);
  }
}

// Buildings replace the old ones where the file knows the location: where it gives a building or
// a terrain (`known`). Where it knows neither, the file has simply not been there, and the
// buildings of the map stay.
void ReadBuildingsV2(fileio::ByteReader& in, TMap& map, const std::uint8_t* known) {
  // The section writes only locations ahead of those it wrote: in a map without buildings, the
  // empty runs find nothing to empty.
  const bool empty = LayerIsEmpty(map.BuildingsData());
  std::uint8_t* buildings = map.BuildingsData();
  for (int k = 0; k < kLocations;) {
    const std::uint8_t b = in.ReadByte();
    if (b != 0) {
      k = ForRun(k, 1, [buildings, b](int i, bool) { buildings[i] = b; });
      continue;
    }
    const int length = in.ReadByte();
    if (empty) {
      k = std::min(kLocations, k + length);
      continue;
    }
    k = ForRun(k, length, [buildings, known](int i, bool) {
      if (known[i] != 0) buildings[i] = 0;
    });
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

void ReadLocationRecordsV1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                           ReadProgress& progress) {
  // Road locations given the provisional link, until the post-pass settles them.
  std::vector<GridPoint> ProvisionalRoads;
  for (int k = 0; k < kLocations;) {
    progress.locations = k;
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

void ReadVersion0(fileio::ByteReader& in, TMap& map, ReadProgress& progress) {
  for (int k = 0; k < kLocations; ++k) {
    progress.locations = k;
    // A location is taken only whole: a file cut inside its three bytes leaves it alone.
    const std::uint8_t ground = in.ReadByte();
    const std::uint8_t radiation = in.ReadByte();
    const std::uint8_t monsters = in.ReadByte();
    const int x = FileX(k);
    const int y = FileY(k);
    map.Ground(x, y) = ground;
    map.Radiation(x, y) = radiation;
    map.Monsters(x, y) = monsters;
  }
}

void ReadVersion1(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                  ReadProgress& progress) {
  ReadLocationRecordsV1(in, map, options, progress);
  progress = {1, 0};
  ReadDescriptions(in, map, progress,
                   [&map](int x, int y, std::string_view line) { ApplyKeywords(map, x, y, line); });
  progress = {2, kLocations};
}

void ReadVersion2(fileio::ByteReader& in, TMap& map, const TMergeOptions& options,
                  ReadProgress& progress) {
  // Where the file gives a terrain, in storage order.
  const auto known = std::make_unique<std::uint8_t[]>(kLocations);
  ReadTerrainV2(in, map, options, known.get());
  progress.sections = 1;
  ReadMonstersAndBarrierV2(in, map, options);
  progress.sections = 2;
  ReadRadiationV2(in, map, options);
  progress.sections = 3;
  ReadBuildingsV2(in, map, known.get());
  progress.sections = 4;
  ReadRoadsV2(in, map);
  progress.sections = 5;
  ReadMarkersV2(in, map);
  progress.sections = 6;
  ReadDescriptions(in, map, progress, [](int, int, std::string_view) {});
  progress.sections = 7;
}

}  // namespace veldmap::native
