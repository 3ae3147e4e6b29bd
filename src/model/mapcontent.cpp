/*
 * Reads, writes, compares and copies what a map's locations hold: six one-byte layers and the
 * packed description lines. Comparing or copying whole maps handles each layer as one block of
 * memory, then hops between described locations with NextDescribed. A snapshot has to be filled by
 * Take first; Matches then tells whether the map still agrees with it, while Changes sweeps the
 * whole grid and builds an entry through ChangeOf for each location that differs.
 */
#include "model/mapcontent.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "model/descriptionlist.h"

namespace veldmap {

namespace {

// The layers a file keeps, each as a whole array in storage order.
template <typename Map>
auto Layers(Map& map) {
  // The order is relied on elsewhere: snapshots store the layers in this sequence, and Changes
  // fills the fields of LocationContent by position from it. A layer moved here has to move there
  // too.
  return std::array{map.GroundData(),   map.BuildingsData(), map.RadiationData(),
                    map.MonstersData(), map.BarrierData(),   map.RoadLinksData()};
}

const DescriptionList& ListAt(const TMap& map, int index) {
  return map.Descriptions(IndexX(index), IndexY(index));
}

}  // namespace

LocationContent ContentAt(const TMap& map, std::int32_t x, std::int32_t y) {
  return {map.Ground(x, y),
          map.Buildings(x, y),
          map.Radiation(x, y),
          map.Monsters(x, y),
          map.Barrier(x, y),
          map.RoadLinks(x, y),
          map.Descriptions(x, y).Buffer()};
}

void SetLayers(TMap& map, std::int32_t x, std::int32_t y, const LocationContent& content) {
  map.Ground(x, y) = content.Ground;
  map.Buildings(x, y) = content.Buildings;
  map.Radiation(x, y) = content.Radiation;
  map.Monsters(x, y) = content.Monsters;
  map.Barrier(x, y) = content.Barrier;
  map.RoadLinks(x, y) = content.RoadLinks;
}

// The emptiness test goes through std::as_const because the writable Descriptions would create the
// block of lists and mark the location merely by being called.
void SetContent(TMap& map, std::int32_t x, std::int32_t y, const LocationContent& content) {
  SetLayers(map, x, y, content);
  // A location that holds no lines and gets none keeps its list unmade.
  if (content.Lines.empty() && std::as_const(map).Descriptions(x, y).empty()) return;
  map.Descriptions(x, y).AssignBuffer(content.Lines);
}

LocationChange ChangeOf(int index, LocationContent before, LocationContent after) {
  LocationChange change{index, std::move(before), std::move(after), false};
  // Compared after the moves, so on the members and not on the emptied parameters.
  change.LinesChanged = change.Before.Lines != change.After.Lines;
  if (!change.LinesChanged) {
    std::string().swap(change.Before.Lines);
    std::string().swap(change.After.Lines);
  }
  return change;
}

// Coordinates must be InGrid, since the storage is read without a range check.
bool SameLocation(const TMap& a, const TMap& b, std::int32_t x, std::int32_t y) {
  return a.Ground(x, y) == b.Ground(x, y) && a.Buildings(x, y) == b.Buildings(x, y) &&
         a.Radiation(x, y) == b.Radiation(x, y) && a.Monsters(x, y) == b.Monsters(x, y) &&
         a.Barrier(x, y) == b.Barrier(x, y) && a.RoadLinks(x, y) == b.RoadLinks(x, y) &&
         a.Descriptions(x, y).Buffer() == b.Descriptions(x, y).Buffer();
}

bool SameContent(const TMap& a, const TMap& b) {
  const auto layersA = Layers(a);
  const auto layersB = Layers(b);
  for (std::size_t i = 0; i < layersA.size(); ++i) {
    if (std::memcmp(layersA[i], layersB[i], kLocations) != 0) return false;
  }
  // Only the locations that hold lines are visited, in step in both maps.
  int i = a.NextDescribed(0);
  int j = b.NextDescribed(0);
  // Both walks must stop at the same index. If `a` has lines at 5 and 9 and `b` only at 5, the
  // second step gives 9 against kLocations and the maps differ.
  while (i == j && i < kLocations) {
    if (ListAt(a, i).Buffer() != ListAt(b, j).Buffer()) return false;
    i = a.NextDescribed(i + 1);
    j = b.NextDescribed(j + 1);
  }
  return i == j;
}

bool HoldsNothing(const TMap& map) {
  // Made zeroed on the first call and kept for all later ones.
  static const auto* zeros = new std::uint8_t[kLocations]();
  for (const std::uint8_t* layer : Layers(map)) {
    if (std::memcmp(layer, zeros, kLocations) != 0) return false;
  }
  return map.NextDescribed(0) == kLocations;
}

void MapSnapshot::Take(const TMap& map) {
  const auto layers = Layers(map);
  // Copied in, not zero-filled first: the copy is the whole cost of a snapshot.
  layers_.clear();
  layers_.reserve(layers.size() * kLocations);
  for (const std::uint8_t* layer : layers) layers_.insert(layers_.end(), layer, layer + kLocations);
  described_.clear();
  lines_.clear();
  for (int i = map.NextDescribed(0); i < kLocations; i = map.NextDescribed(i + 1)) {
    lines_ += ListAt(map, i).Buffer();
    // Stores where the list ends, taken after the append; its start is the previous entry's end.
    // Buffers of 4 and 6 bytes give ends 4 and 10, so the second list is bytes 4 to 9.
    described_.emplace_back(i, lines_.size());
  }
}

bool MapSnapshot::Matches(const TMap& map) const {
  const auto layers = Layers(map);
  // A snapshot never taken has no layers and matches no map, not even an empty one.
  if (layers_.size() != layers.size() * kLocations) return false;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (std::memcmp(layers_.data() + i * kLocations, layers[i], kLocations) != 0) return false;
  }
  int at = map.NextDescribed(0);
  std::size_t start = 0;
  for (const auto& [index, end] : described_) {
    const std::string_view lines(lines_.data() + start, end - start);
    // The index is compared first: `at` may already be kLocations, which has no list to read.
    if (at != index || ListAt(map, at).Buffer() != lines) return false;
    at = map.NextDescribed(at + 1);
    start = end;
  }
  // Anything lower means the map has a described location that the snapshot lacks.
  return at == kLocations;
}

std::vector<LocationChange> MapSnapshot::Changes(const TMap& map) const {
  std::vector<LocationChange> out;
  const auto layers = Layers(map);
  // Without a taken snapshot there is nothing to compare with, so the result is empty.
  if (layers_.size() != layers.size() * kLocations) return out;
  auto described = described_.begin();
  std::size_t start = 0;
  for (int i = 0; i < kLocations; ++i) {
    std::string_view oldLines;
    // Both `described_` and this loop run in storage order, so one cursor is enough. A location
    // without an entry keeps an empty `oldLines`, which equals the empty buffer of a list without
    // lines.
    if (described != described_.end() && described->first == i) {
      oldLines = std::string_view(lines_.data() + start, described->second - start);
      start = described->second;
      ++described;
    }
    bool sameLayers = true;
    for (std::size_t k = 0; k < layers.size(); ++k) {
      sameLayers =
          sameLayers && layers_[k * kLocations + static_cast<std::size_t>(i)] == layers[k][i];
    }
    const std::string& newLines = ListAt(map, i).Buffer();
    const bool sameLines = oldLines == newLines;
    if (sameLayers && sameLines) continue;
    LocationContent before{layers_[static_cast<std::size_t>(i)],
                           layers_[kLocations + static_cast<std::size_t>(i)],
                           layers_[2 * kLocations + static_cast<std::size_t>(i)],
                           layers_[3 * kLocations + static_cast<std::size_t>(i)],
                           layers_[4 * kLocations + static_cast<std::size_t>(i)],
                           layers_[5 * kLocations + static_cast<std::size_t>(i)],
                           sameLines ? std::string() : std::string(oldLines)};
    LocationContent after{layers[0][i],
                          layers[1][i],
                          layers[2][i],
                          layers[3][i],
                          layers[4][i],
                          layers[5][i],
                          sameLines ? std::string() : newLines};
    // Equal lines were left out on both sides above, so ChangeOf finds two empty strings and
    // reports them as unchanged.
    out.push_back(ChangeOf(i, std::move(before), std::move(after)));
  }
  return out;
}

void CopyContent(const TMap& from, TMap& to) {
  // Clearing the target would otherwise wipe the source before it is read.
  if (&from == &to) return;
  // Needed for the lists: the loop below visits only locations described in `from`, so lines that
  // only `to` has would stay.
  to.Clear();
  const auto source = Layers(from);
  const auto target = Layers(to);
  for (std::size_t i = 0; i < source.size(); ++i) std::memcpy(target[i], source[i], kLocations);
  for (int i = from.NextDescribed(0); i < kLocations; i = from.NextDescribed(i + 1)) {
    // The writable Descriptions also marks the location, without which NextDescribed would pass
    // over the copied lines.
    to.Descriptions(IndexX(i), IndexY(i)) = ListAt(from, i);
  }
}

}  // namespace veldmap
