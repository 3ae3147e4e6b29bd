#include "ui/mapdocument.h"

#include <QFile>
#include <QSignalBlocker>
#include <QUndoStack>
#include <algorithm>

#include "model/mapcontent.h"
#include "ui/mapstep.h"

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

MapDocument::MapDocument(QObject* parent)
    : QObject(parent), map_(std::make_unique<TMap>()), history_(new QUndoStack(this)) {
  map_->Clear();
  connect(history_, &QUndoStack::cleanChanged, this, &MapDocument::followHistory);
  connect(history_, &QUndoStack::indexChanged, this, &MapDocument::historyChanged);
}

MapDocument::~MapDocument() = default;

void MapDocument::setFileName(const std::string& fileName) {
  if (!fileName.empty()) openedFile_.clear();
  if (fileName == fileName_) return;
  fileName_ = fileName;
  emit fileNameChanged(QFile::decodeName(fileName_.c_str()));
}

void MapDocument::setOpenedFile(const std::string& fileName) {
  openedFile_ = fileName;
  setFileName({});
}

void MapDocument::setModified(bool modified) {
  if (modified) {
    history_->resetClean();
  } else {
    history_->setClean();
  }
  followHistory();
}

void MapDocument::followHistory() {
  const bool modified = !history_->isClean();
  map_->Modified = modified;
  if (modified == modified_) return;
  modified_ = modified;
  emit modifiedChanged(modified);
}

void MapDocument::restartHistory(bool modified) {
  {
    const QSignalBlocker blocker(history_);
    history_->clear();
    if (modified) {
      history_->resetClean();
    } else {
      history_->setClean();
    }
  }
  followHistory();
  emit historyChanged();
}

const MapStep* MapDocument::stepAt(int index) const {
  return static_cast<const MapStep*>(history_->command(index));
}

void MapDocument::undo() {
  history_->undo();
}

void MapDocument::redo() {
  history_->redo();
}

std::optional<std::pair<std::int32_t, std::int32_t>> MapDocument::undoLocation() const {
  if (!history_->canUndo()) return std::nullopt;
  return stepAt(history_->index() - 1)->location();
}

std::optional<std::pair<std::int32_t, std::int32_t>> MapDocument::redoLocation() const {
  if (!history_->canRedo()) return std::nullopt;
  return stepAt(history_->index())->location();
}

std::size_t MapDocument::historyBytes() const {
  std::size_t total = 0;
  for (int i = 0; i < history_->count(); ++i) total += stepAt(i)->record()->bytes;
  return total;
}

void MapDocument::replayStep(const StepRecord& step, bool forward) {
  for (const LocationChange& change : step.changes) {
    const LocationContent& content = forward ? change.After : change.Before;
    const std::int32_t x = IndexX(change.Index);
    const std::int32_t y = IndexY(change.Index);
    if (change.LinesChanged) {
      SetContent(*map_, x, y, content);
    } else {
      SetLayers(*map_, x, y, content);
    }
  }
  if (step.merge) {
    // As after the merge itself: the portal lines may have changed anywhere.
    map_->BuildPortalLinks();
    emit wholeMapChanged(kAllLayers);
  } else {
    emit locationChanged(step.x, step.y, LayersOf(step.what));
  }
}

void MapDocument::pushStep(std::shared_ptr<StepRecord> step) {
  step->Measure();
  history_->push(new MapStep(*this, std::move(step), true));
  boundHistory();
}

void MapDocument::boundHistory() {
  const int count = history_->count();
  std::size_t total = historyBytes();
  int drop = 0;
  while (drop < count && total > kHistoryLimit) total -= stepAt(drop++)->record()->bytes;
  if (drop == 0) return;
  // A step is pushed only at the end of the history, so every step is in the map: the history
  // is made anew from the steps kept, none of them replayed.
  std::vector<std::shared_ptr<StepRecord>> kept;
  for (int i = drop; i < count; ++i) kept.push_back(stepAt(i)->record());
  const int clean = history_->cleanIndex();
  {
    const QSignalBlocker blocker(history_);
    rebuilding_ = true;
    history_->clear();
    for (std::shared_ptr<StepRecord>& step : kept) {
      history_->push(new MapStep(*this, std::move(step), false));
    }
    if (clean >= drop) {
      history_->setIndex(clean - drop);
      history_->setClean();
      history_->setIndex(count - drop);
    } else {
      // The state last saved is gone from the history: no undo reaches it any more.
      history_->resetClean();
    }
    rebuilding_ = false;
  }
  followHistory();
  emit historyChanged();
}

Message MapDocument::open(const std::string& fileName, const TMergeOptions& options, bool* taken) {
  OpenedMap opened = OpenMap(fileName, options);
  if (taken != nullptr) *taken = opened.map != nullptr;
  if (!opened.map) return opened.message;
  map_ = std::move(opened.map);
  map_->Modified = modified_;
  if (opened.SavedToItsFile()) {
    setFileName(fileName);
  } else {
    setOpenedFile(fileName);
  }
  emit wholeMapChanged(kAllLayers);
  restartHistory(false);
  return opened.message;
}

void MapDocument::adopt(std::unique_ptr<TMap> map) {
  map_ = std::move(map);
  map_->Modified = modified_;
  emit wholeMapChanged(kAllLayers);
  restartHistory(false);
}

std::vector<Message> MapDocument::merge(const std::vector<std::string>& fileNames,
                                        const TMergeOptions& options) {
  MapSnapshot before;
  before.Take(*map_);
  MergeResult result = MergeMaps(*map_, fileNames, options);
  map_->Modified = modified_;
  if (result.changed) {
    // The step keeps only what the merge changed.
    auto step = std::make_shared<StepRecord>();
    step->merge = true;
    step->changes = before.Changes(*map_);
    emit wholeMapChanged(kAllLayers);
    pushStep(std::move(step));
  }
  std::vector<Message> messages;
  for (std::string& message : result.messages) messages.emplace_back(std::move(message));
  return messages;
}

Message MapDocument::save(const std::string& fileName) {
  const std::string previousName = fileName_;
  const Message message = SaveToFile(*map_, fileName, fileName_);
  if (!message) openedFile_.clear();
  if (fileName_ != previousName) emit fileNameChanged(QFile::decodeName(fileName_.c_str()));
  if (!message) history_->setClean();
  followHistory();
  return message;
}

void MapDocument::apply(const LocationEdit& edit) {
  const std::int32_t x = edit.x;
  const std::int32_t y = edit.y;
  const LocationContent old = ContentOf(*map_, x, y);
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
  // The accessors raise Modified; the history decides it.
  map_->Modified = modified_;
  LocationContent now = ContentOf(*map_, x, y);
  // Nothing differs: no edit, and nothing to tell.
  if (now == old) return;
  emit locationChanged(x, y, LayersOf(edit.what));
  auto step = std::make_shared<StepRecord>();
  step->what = edit.what;
  step->x = x;
  step->y = y;
  step->changes.push_back(ChangeOf(Index(x, y), old, std::move(now)));
  pushStep(std::move(step));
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
  return findRoute(x1, y1, x2, y2, RouteOptions{}, progress);
}

RouteResult MapDocument::findRoute(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, const RouteOptions& options,
                                   const RouteProgress& progress) {
  const RouteResult result = FindRoute(*map_, x1, y1, x2, y2, options, progress);
  emit wholeMapChanged(kRouteLayer);
  return result;
}

RouteResult MapDocument::findNearestUnexplored(std::int32_t x, std::int32_t y,
                                               const RouteOptions& options,
                                               const RouteProgress& progress) {
  const RouteResult result = FindNearestUnexplored(*map_, x, y, options, progress);
  emit wholeMapChanged(kRouteLayer);
  return result;
}

void MapDocument::changeWholeMap(const std::function<void(TMap&)>& change) {
  map_->Modified = modified_;
  change(*map_);
  const bool modified = map_->Modified;
  map_->Modified = modified_;
  emit wholeMapChanged(kAllLayers);
  // A change outside the history: no step before it could be taken back over it.
  restartHistory(modified);
}

}  // namespace veldmap::ui
