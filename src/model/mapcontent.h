#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/tmap.h"

namespace veldmap {

// What the player keeps about one location: every stored byte of it and its description lines.
// An edit that leaves this as it was changed nothing.
struct LocationContent {
  std::uint8_t Ground = 0;
  std::uint8_t Buildings = 0;
  std::uint8_t Radiation = 0;
  std::uint8_t Monsters = 0;
  std::uint8_t Barrier = 0;
  std::uint8_t RoadLinks = 0;
  std::string Lines;  // every line followed by a 0 byte, as the list keeps them
  bool operator==(const LocationContent&) const = default;
};

// The content of a location of the stored grid (outer ring included); `x`, `y` must be InGrid.
LocationContent ContentAt(const TMap& map, std::int32_t x, std::int32_t y);

// Makes the location of the stored grid (`x`, `y` InGrid) hold `content`: every stored byte and
// the description lines. Modified and the portal link table are left alone.
void SetContent(TMap& map, std::int32_t x, std::int32_t y, const LocationContent& content);
// The same for the stored bytes only: the location keeps its lines.
void SetLayers(TMap& map, std::int32_t x, std::int32_t y, const LocationContent& content);

// What one change did to one location: what it held before and after. The lines are kept only
// when they changed (LinesChanged); otherwise both are empty and the location's lines stay.
struct LocationChange {
  int Index = 0;  // the storage index of the location
  LocationContent Before;
  LocationContent After;
  bool LinesChanged = false;
};

// The change from `before` to `after` at one location, the lines kept only when they differ.
LocationChange ChangeOf(int index, LocationContent before, LocationContent after);

// True when the location holds the same in both maps.
bool SameLocation(const TMap& a, const TMap& b, std::int32_t x, std::int32_t y);

// True when the two maps hold the same: every layer a file keeps and every description line.
// The route marks, the portal link table (built from the lines) and Modified are not content.
bool SameContent(const TMap& a, const TMap& b);

// True when the map holds nothing at all.
bool HoldsNothing(const TMap& map);

// What a map holds at one moment (as SameContent sees it), to tell afterwards whether anything
// changed; much smaller than a second map. Take may be called again to reuse the buffers.
class MapSnapshot {
 public:
  void Take(const TMap& map);
  // True when `map` holds exactly what it held when the snapshot was taken.
  bool Matches(const TMap& map) const;
  // Every location that holds something else in `map` now, in storage order, with what it held
  // when the snapshot was taken and what it holds now.
  std::vector<LocationChange> Changes(const TMap& map) const;

 private:
  std::vector<std::uint8_t> layers_;  // the six layers one after another
  // The locations with lines in storage order, each with where its list's buffer ends in
  // `lines_`, which holds them all one after another: no allocation per location.
  std::vector<std::pair<int, std::size_t>> described_;
  std::string lines_;
};

// Makes `to` hold what `from` holds (as SameContent sees it); its route marks are cleared and its
// portal link table and Modified are left alone.
void CopyContent(const TMap& from, TMap& to);

}  // namespace veldmap
