#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/descriptionlist.h"

namespace veldmap {

// Size of the world: coordinates run from -180 to 180 in both directions.
inline constexpr int kMinCoord = -180;
inline constexpr int kMaxCoord = 180;
inline constexpr int kSide = 361;
inline constexpr int kLocations = kSide * kSide;  // 130,321

// Terrain codes (two low bits of Ground).
enum Terrain : int { kTerrainOther = 0, kTerrainRocks = 1, kTerrainGrass = 2, kTerrainSand = 3 };

// Buildings mask bits.
enum BuildingBits : int {
  kDome = 1,
  kMine = 2,
  kPlant = 4,
  kLab = 8,
  kOffice = 16,
  kPortal = 32,
  kOtherBuilding = 128,
};
// The bits that make a location count as built up: every bit but the mine and the portal.
inline constexpr int kBuiltUp = 0xFF & ~(kMine | kPortal);
static_assert(kBuiltUp == 221);

inline constexpr int kHighwayBit = 256;  // bit 8 of a roads value

// Direction bit for a step (dx, dy), dx and dy in -1..1; the centre is 0.
inline constexpr int kRoadBit[3][3] = {{1, 2, 4}, {8, 0, 16}, {32, 64, 128}};
inline constexpr int RoadBit(int dx, int dy) {
  return kRoadBit[dx + 1][dy + 1];
}

// The eight road directions in bit order, each with the step it leads to.
struct RoadDirection {
  int bit;
  int dx, dy;
};
inline constexpr std::array<RoadDirection, 8> kRoadDirections = [] {
  std::array<RoadDirection, 8> out{};
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int bit = RoadBit(dx, dy);
      if (bit == 0) continue;
      int k = 0;
      while ((1 << k) != bit) ++k;
      out[static_cast<std::size_t>(k)] = {bit, dx, dy};
    }
  }
  return out;
}();

// Wraps any coordinate into -179..180 with period 360.
std::int32_t NormalizeCoord(std::int64_t value);

// True when both coordinates lie within -179..179 (what the accessors serve).
inline constexpr bool InRange(std::int32_t x, std::int32_t y) {
  return x >= -179 && x <= 179 && y >= -179 && y <= 179;
}
// True when the location is part of the stored grid, outer ring included.
inline constexpr bool InGrid(std::int32_t x, std::int32_t y) {
  return x >= kMinCoord && x <= kMaxCoord && y >= kMinCoord && y <= kMaxCoord;
}
// Storage index of a location of the stored grid: x is the first index, so y varies fastest.
inline constexpr int Index(std::int32_t x, std::int32_t y) {
  return (x + 180) * kSide + (y + 180);
}
// The location of a storage index.
inline constexpr std::int32_t IndexX(int index) {
  return index / kSide - 180;
}
inline constexpr std::int32_t IndexY(int index) {
  return index % kSide - 180;
}

// One entry of the portal link table: a portal location and a destination named in its lines.
struct PortalLink {
  std::int32_t SrcX = 0;
  std::int32_t SrcY = 0;
  std::int32_t DstX = 0;
  std::int32_t DstY = 0;
  bool operator==(const PortalLink&) const = default;
};

// The world grid: every layer of the 361 x 361 locations, the description lines, the portal
// link table and the flag of unsaved changes. Large (several megabytes): keep it on the heap.
class TMap {
 public:
  TMap();

  // A map whose memory is made present in one call before its layers are written, rather than a
  // page fault at a time: for the start-up's read, which the first frame waits on. Any other map
  // takes its pages as its layers are written: making more than a megabyte present costs a map
  // that is made and soon dropped (a small command, a fuzzer's run) more than the faults.
  static std::unique_ptr<TMap> MakePresent();

  // Value accessors. They serve -179..179: getters give 0 outside, setters do nothing there and
  // set Modified otherwise.
  int GetTerrain(std::int32_t x, std::int32_t y) const;
  void SetTerrain(std::int32_t x, std::int32_t y, int code);
  int GetRoads(std::int32_t x, std::int32_t y) const;
  void SetRoads(std::int32_t x, std::int32_t y, int value);
  // Reads the stored grid, outer ring included; 0 outside -180..180.
  int HasBuildings(std::int32_t x, std::int32_t y, int mask) const;
  void SetBuildings(std::int32_t x, std::int32_t y, int mask);
  int GetRadiation(std::int32_t x, std::int32_t y) const;
  void SetRadiation(std::int32_t x, std::int32_t y, int level);
  int GetMonsters(std::int32_t x, std::int32_t y) const;
  void SetMonsters(std::int32_t x, std::int32_t y, int mask);
  int GetBarrier(std::int32_t x, std::int32_t y) const;
  void SetBarrier(std::int32_t x, std::int32_t y, int level);
  int GetMarker(std::int32_t x, std::int32_t y) const;
  void SetMarker(std::int32_t x, std::int32_t y, int index);

  // Empties every layer and description list of the whole grid. Leaves Modified and the portal
  // link table alone.
  void Clear();
  // The terrain edit rule: a location with roads or a dome keeps no barrier; any other gets the
  // default barrier 5 unless it has one.
  void ApplyGroundRule(std::int32_t x, std::int32_t y);
  // Rebuilds the portal link table from the lines of every portal location.
  void BuildPortalLinks();

  // Direct storage of the stored grid (-180..180), for the file readers and writers, the route
  // search and the views. Callers check InGrid first.
  std::uint8_t& Ground(std::int32_t x, std::int32_t y) { return ground_[Index(x, y)]; }
  std::uint8_t& Buildings(std::int32_t x, std::int32_t y) { return buildings_[Index(x, y)]; }
  std::uint8_t& Radiation(std::int32_t x, std::int32_t y) { return radiation_[Index(x, y)]; }
  std::uint8_t& Monsters(std::int32_t x, std::int32_t y) { return monsters_[Index(x, y)]; }
  std::uint8_t& Barrier(std::int32_t x, std::int32_t y) { return barrier_[Index(x, y)]; }
  std::uint8_t& RoadLinks(std::int32_t x, std::int32_t y) { return roadLinks_[Index(x, y)]; }
  std::int32_t& Route(std::int32_t x, std::int32_t y) { return route_[Index(x, y)]; }
  // The list handed out here may be filled by the caller, so the location counts as one that may
  // hold lines until the next Clear. Take the list anew after a Clear before filling it.
  DescriptionList& Descriptions(std::int32_t x, std::int32_t y) {
    const int i = Index(x, y);
    std::unique_ptr<DescriptionList[]>& block = listBlocks_[i / kListBlock];
    if (!block) block = std::make_unique<DescriptionList[]>(kListBlock);
    mayHoldLines_[i / 64] |= std::uint64_t{1} << (i % 64);
    return block[i % kListBlock];
  }
  std::uint8_t Ground(std::int32_t x, std::int32_t y) const { return ground_[Index(x, y)]; }
  std::uint8_t Buildings(std::int32_t x, std::int32_t y) const { return buildings_[Index(x, y)]; }
  std::uint8_t Radiation(std::int32_t x, std::int32_t y) const { return radiation_[Index(x, y)]; }
  std::uint8_t Monsters(std::int32_t x, std::int32_t y) const { return monsters_[Index(x, y)]; }
  std::uint8_t Barrier(std::int32_t x, std::int32_t y) const { return barrier_[Index(x, y)]; }
  std::uint8_t RoadLinks(std::int32_t x, std::int32_t y) const { return roadLinks_[Index(x, y)]; }
  std::int32_t Route(std::int32_t x, std::int32_t y) const { return route_[Index(x, y)]; }
  const DescriptionList& Descriptions(std::int32_t x, std::int32_t y) const {
    const int i = Index(x, y);
    const std::unique_ptr<DescriptionList[]>& block = listBlocks_[i / kListBlock];
    return block ? block[i % kListBlock] : NoLines();
  }

  // The storage index of the first location from `index` on whose description list holds lines,
  // or kLocations when there is none: a walk over the described locations in storage order costs
  // what they hold, not what the whole grid does.
  int NextDescribed(int index) const;

  // Whole layers in storage order, for the file readers and writers that sweep them.
  std::uint8_t* GroundData() { return ground_.data(); }
  std::uint8_t* BuildingsData() { return buildings_.data(); }
  std::uint8_t* RadiationData() { return radiation_.data(); }
  std::uint8_t* MonstersData() { return monsters_.data(); }
  std::uint8_t* BarrierData() { return barrier_.data(); }
  std::uint8_t* RoadLinksData() { return roadLinks_.data(); }
  const std::uint8_t* GroundData() const { return ground_.data(); }
  const std::uint8_t* BuildingsData() const { return buildings_.data(); }
  const std::uint8_t* RadiationData() const { return radiation_.data(); }
  const std::uint8_t* MonstersData() const { return monsters_.data(); }
  const std::uint8_t* BarrierData() const { return barrier_.data(); }
  const std::uint8_t* RoadLinksData() const { return roadLinks_.data(); }

  // The whole route layer in storage order, for searches that sweep it.
  std::int32_t* RouteData() { return route_.data(); }
  const std::int32_t* RouteData() const { return route_.data(); }

  // The portal link table, in scan order; PortalCount() entries.
  std::vector<PortalLink> Portals;
  int PortalCount() const { return static_cast<int>(Portals.size()); }

  // The map has changes that are not saved.
  bool Modified = false;

 private:
  using Layer = std::array<std::uint8_t, kLocations>;
  Layer ground_{};
  Layer buildings_{};
  Layer radiation_{};
  Layer monsters_{};
  Layer barrier_{};
  Layer roadLinks_{};
  std::array<std::int32_t, kLocations> route_{};
  // The description lists, made a block of 64 locations (one word of mayHoldLines_) at a time
  // when one of the block is first handed out: all 130,321 are 5 MB, most of which a map with few
  // described locations (a first run's, the empty one start-up begins with) never touches. A
  // location without its block reads as holding no lines.
  static constexpr int kListBlock = 64;
  std::array<std::unique_ptr<DescriptionList[]>, (kLocations + kListBlock - 1) / kListBlock>
      listBlocks_;
  // The list of a location whose mayHoldLines_ bit is set (so its block exists).
  DescriptionList& ListAt(int i) { return listBlocks_[i / kListBlock][i % kListBlock]; }
  const DescriptionList& ListAt(int i) const { return listBlocks_[i / kListBlock][i % kListBlock]; }
  static const DescriptionList& NoLines();
  // One bit per location whose list was handed out for writing since the last Clear: a location
  // without its bit holds no lines, one with it may (its list may have been emptied again).
  std::array<std::uint64_t, (kLocations + 63) / 64> mayHoldLines_{};
};

}  // namespace veldmap
