#include "ui/mapdocument.h"

#include <QFile>
#include <algorithm>

#include "model/mapcontent.h"

namespace veldmap::ui {
namespace {

// What one location holds, to tell whether an edit changed anything; nothing outside the grid.
LocationContent ContentOf(const TMap& map, std::int32_t x, std::int32_t y) {
  return InGrid(x, y) ? ContentAt(map, x, y) : LocationContent{};
}

}  // namespace

int LayersOf(EditKind what) {
  switch (what) {
    case EditKind::kTerrain:
      return kTerrainLayer | kBarrierLayer;
    case EditKind::kBuildings:
      return kBuildingsLayer;
    case EditKind::kMonsters:
      return kMonstersLayer;
    case EditKind::kRadiation:
      return kRadiationLayer;
    case EditKind::kBarrier:
      return kBarrierLayer;
    case EditKind::kHighway:
    case EditKind::kRoads:
      return kRoadsLayer;
    case EditKind::kMarker:
      return kMarkerLayer;
    case EditKind::kDescriptions:
      return kDescriptionsLayer;
  }
  return kAllLayers;
}

MapDocument::MapDocument(QObject* parent) : QObject(parent), map_(std::make_unique<TMap>()) {
  map_->Clear();
}

MapDocument::~MapDocument() = default;

void MapDocument::setFileName(const std::string& fileName) {
  if (fileName == fileName_) return;
  fileName_ = fileName;
  emit fileNameChanged(QFile::decodeName(fileName_.c_str()));
}

void MapDocument::setModified(bool modified) {
  const bool before = map_->Modified;
  map_->Modified = modified;
  tellModified(before);
}

void MapDocument::tellModified(bool before) {
  if (map_->Modified != before) emit modifiedChanged(map_->Modified);
}

Message MapDocument::open(const std::string& fileName, const TMergeOptions& options, bool* taken) {
  OpenedMap opened = OpenMap(fileName, options);
  if (taken != nullptr) *taken = opened.map != nullptr;
  if (!opened.map) return opened.message;
  const bool before = map_->Modified;
  map_ = std::move(opened.map);
  map_->Modified = false;
  if (opened.native) setFileName(fileName);
  emit wholeMapChanged(kAllLayers);
  tellModified(before);
  return opened.message;
}

void MapDocument::adopt(std::unique_ptr<TMap> map) {
  const bool before = map_->Modified;
  map_ = std::move(map);
  map_->Modified = false;
  emit wholeMapChanged(kAllLayers);
  tellModified(before);
}

std::vector<Message> MapDocument::merge(const std::vector<std::string>& fileNames,
                                        const TMergeOptions& options) {
  const bool before = map_->Modified;
  MergeResult result = MergeMaps(*map_, fileNames, options);
  if (result.changed) emit wholeMapChanged(kAllLayers);
  tellModified(before);
  std::vector<Message> messages;
  for (std::string& message : result.messages) messages.emplace_back(std::move(message));
  return messages;
}

Message MapDocument::save(const std::string& fileName) {
  const bool before = map_->Modified;
  const std::string previousName = fileName_;
  const Message message = SaveToFile(*map_, fileName, fileName_);
  if (fileName_ != previousName) emit fileNameChanged(QFile::decodeName(fileName_.c_str()));
  tellModified(before);
  return message;
}

void MapDocument::apply(const LocationEdit& edit) {
  const std::int32_t x = edit.x;
  const std::int32_t y = edit.y;
  const LocationContent old = ContentOf(*map_, x, y);
  const bool before = map_->Modified;
  switch (edit.what) {
    case EditKind::kTerrain:
      map_->SetTerrain(x, y, edit.value);
      map_->ApplyGroundRule(x, y);
      break;
    case EditKind::kBuildings:
      map_->SetBuildings(x, y, edit.value);
      break;
    case EditKind::kMonsters:
      map_->SetMonsters(x, y, edit.value);
      break;
    case EditKind::kRadiation:
      map_->SetRadiation(x, y, edit.value);
      break;
    case EditKind::kBarrier:
      map_->SetBarrier(x, y, edit.value);
      break;
    case EditKind::kHighway:
    case EditKind::kRoads:
      map_->SetRoads(x, y, edit.value);
      break;
    case EditKind::kMarker:
      map_->SetMarker(x, y, edit.value);
      break;
    case EditKind::kDescriptions:
      if (InGrid(x, y)) {
        map_->Descriptions(x, y).Assign(edit.lines);
        map_->Modified = true;
      }
      break;
  }
  if (ContentOf(*map_, x, y) == old) {
    // Nothing differs: no edit, and nothing to tell.
    map_->Modified = before;
    return;
  }
  emit locationChanged(x, y, LayersOf(edit.what));
  tellModified(before);
}

void MapDocument::setTerrain(std::int32_t x, std::int32_t y, int terrain) {
  apply({x, y, EditKind::kTerrain, terrain, {}});
}
void MapDocument::setBuildings(std::int32_t x, std::int32_t y, int mask) {
  apply({x, y, EditKind::kBuildings, mask, {}});
}
void MapDocument::setMonsters(std::int32_t x, std::int32_t y, int mask) {
  apply({x, y, EditKind::kMonsters, mask, {}});
}
void MapDocument::setRadiation(std::int32_t x, std::int32_t y, int level) {
  apply({x, y, EditKind::kRadiation, level, {}});
}
void MapDocument::setBarrier(std::int32_t x, std::int32_t y, int level) {
  apply({x, y, EditKind::kBarrier, level, {}});
}
void MapDocument::setHighway(std::int32_t x, std::int32_t y, bool highway) {
  const int links = map_->GetRoads(x, y) & (kHighwayBit - 1);
  apply({x, y, EditKind::kHighway, (highway ? kHighwayBit : 0) + links, {}});
}
void MapDocument::toggleRoad(std::int32_t x, std::int32_t y, int bit) {
  // The link of this location only: the neighbour's link back is its own edit.
  apply({x, y, EditKind::kRoads, map_->GetRoads(x, y) ^ bit, {}});
}
void MapDocument::setMarker(std::int32_t x, std::int32_t y, int index) {
  apply({x, y, EditKind::kMarker, index, {}});
}
void MapDocument::setDescriptions(std::int32_t x, std::int32_t y,
                                  const std::vector<std::string>& lines) {
  apply({x, y, EditKind::kDescriptions, 0, lines});
}

void MapDocument::clearRoute() {
  std::fill(map_->RouteData(), map_->RouteData() + kLocations, 0);
  emit wholeMapChanged(kRouteLayer);
}

RouteResult MapDocument::findRoute(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, const RouteProgress& progress) {
  const RouteResult result = FindRoute(*map_, x1, y1, x2, y2, progress);
  emit wholeMapChanged(kRouteLayer);
  return result;
}

void MapDocument::changeWholeMap(const std::function<void(TMap&)>& change) {
  const bool before = map_->Modified;
  change(*map_);
  emit wholeMapChanged(kAllLayers);
  tellModified(before);
}

}  // namespace veldmap::ui
