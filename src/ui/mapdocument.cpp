#include "ui/mapdocument.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUndoStack>
#include <algorithm>
#include <string_view>

#include "ui/mapstep.h"
#include "ui/nativepath.h"

namespace veldmap::ui {
namespace {

// What one location holds, to tell whether an edit changed anything; nothing outside the grid.
LocationContent ContentOf(const TMap& map, std::int32_t x, std::int32_t y) {
  return InGrid(x, y) ? ContentAt(map, x, y) : LocationContent{};
}

// The layers a map file keeps at a location: what another keeper's change may touch.
constexpr int kContentLayers = kAllLayers & ~(kRouteLayer | kPortalLinks);

std::int64_t Now() {
  return QDateTime::currentMSecsSinceEpoch();
}

// The lines of a list's buffer (each followed by a 0 byte).
std::vector<std::string_view> LinesOf(std::string_view buffer) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (from < buffer.size()) {
    std::size_t end = buffer.find('\0', from);
    if (end == std::string_view::npos) end = buffer.size();
    lines.push_back(buffer.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

bool Holds(const std::vector<std::string_view>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// `now` with the lines that `from` -> `to` removed taken out and those it added put at the end:
// the change of one keeper laid over lines another keeper may have changed meanwhile.
std::string ChangeLines(std::string_view now, std::string_view from, std::string_view to) {
  const std::vector<std::string_view> had = LinesOf(from);
  const std::vector<std::string_view> has = LinesOf(to);
  std::vector<std::string_view> lines;
  for (std::string_view line : LinesOf(now)) {
    if (!Holds(had, line) || Holds(has, line)) lines.push_back(line);
  }
  for (std::string_view line : has) {
    if (!Holds(had, line) && !Holds(lines, line)) lines.push_back(line);
  }
  std::string buffer;
  for (std::string_view line : lines) {
    buffer += line;
    buffer += '\0';
  }
  return buffer;
}

// The parts of the ground byte that are layers of their own: terrain, the highway bit (one
// layer with the road links), bit 3 and the marker.
constexpr std::uint8_t kTerrainBits = 0x03;
constexpr std::uint8_t kHighwayBits = 0x04;
constexpr std::uint8_t kGroundParts[] = {kTerrainBits, kHighwayBits, 0x08, 0xF0};

// `now` with every layer that differs between `from` and `to` set to `to`'s value; the others
// stay as `now` holds them. Lines only when `lines`.
LocationContent ChangeLayers(const LocationContent& now, const LocationContent& from,
                             const LocationContent& to, bool lines) {
  LocationContent out = now;
  const bool roads =
      ((from.Ground ^ to.Ground) & kHighwayBits) != 0 || from.RoadLinks != to.RoadLinks;
  for (const std::uint8_t part : kGroundParts) {
    const bool changed = part == kHighwayBits ? roads : ((from.Ground ^ to.Ground) & part) != 0;
    if (changed) out.Ground = static_cast<std::uint8_t>((out.Ground & ~part) | (to.Ground & part));
  }
  if (roads) out.RoadLinks = to.RoadLinks;
  if (from.Buildings != to.Buildings) out.Buildings = to.Buildings;
  if (from.Radiation != to.Radiation) out.Radiation = to.Radiation;
  if (from.Monsters != to.Monsters) out.Monsters = to.Monsters;
  if (from.Barrier != to.Barrier) out.Barrier = to.Barrier;
  if (lines && from.Lines != to.Lines) {
    // Unchanged since the step, the lines are set whole, in their order.
    out.Lines = now.Lines == from.Lines ? to.Lines : ChangeLines(now.Lines, from.Lines, to.Lines);
  }
  return out;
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
  // The history's own signals are not followed: the document tells its state once a change is
  // complete (tellState).
}

MapDocument::~MapDocument() = default;

void MapDocument::setFileName(const std::string& fileName) {
  if (!fileName.empty()) openedFile_.clear();
  if (fileName == fileName_) return;
  fileName_ = fileName;
  emit fileNameChanged(FromNative(fileName_));
}

void MapDocument::setOpenedFile(const std::string& fileName) {
  openedFile_ = fileName;
  setFileName({});
}

bool MapDocument::isModified() const {
  // Where the history stands against where it was saved; a map taken with changes its file does
  // not hold has no such place (resetClean). The clan's changes not yet in the file join here.
  return !history_->isClean() || clanUnsaved_;
}

void MapDocument::setModified(bool modified) {
  if (modified) {
    history_->resetClean();
  } else {
    clanUnsaved_ = false;
    history_->setClean();
  }
  tellModified();
}

void MapDocument::tellModified() {
  const bool told = toldModified_;
  toldModified_ = isModified();
  if (toldModified_ != told) emit modifiedChanged(toldModified_);
}

void MapDocument::tellState() {
  tellModified();
  emit historyChanged();
}

void MapDocument::restartHistory(bool modified) {
  history_->clear();
  clanUnsaved_ = false;
  if (modified) {
    history_->resetClean();
  } else {
    history_->setClean();
  }
}

const MapStep* MapDocument::stepAt(int index) const {
  return static_cast<const MapStep*>(history_->command(index));
}

void MapDocument::undo() {
  if (!history_->canUndo()) return;
  const std::shared_ptr<StepRecord> step = stepAt(history_->index() - 1)->record();
  replayed_ = {};
  history_->undo();
  tellStep(*step, false);
}

void MapDocument::redo() {
  if (!history_->canRedo()) return;
  const std::shared_ptr<StepRecord> step = stepAt(history_->index())->record();
  replayed_ = {};
  history_->redo();
  tellStep(*step, true);
}

void MapDocument::tellStep(const StepRecord& step, bool forward) {
  // Taken back or made again, a step is a new change of the map, dated now.
  replayed_.at = Now();
  if (!replayed_.changes.empty()) emit stepTaken(replayed_);
  replayed_ = {};
  StepLocation location;
  if (step.merge) {
    emit wholeMapChanged(kAllLayers);
  } else {
    emit locationChanged(step.x, step.y, LayersOf(step.what));
    location = std::make_pair(step.x, step.y);
  }
  if (forward) {
    emit stepRedone(location);
  } else {
    emit stepUndone(location);
  }
  tellState();
}

std::size_t MapDocument::historyBytes() const {
  std::size_t total = 0;
  for (int i = 0; i < history_->count(); ++i) total += stepAt(i)->record()->bytes;
  return total;
}

void MapDocument::replayStep(const StepRecord& step, bool forward) {
  for (const LocationChange& change : step.changes) {
    const LocationContent& from = forward ? change.Before : change.After;
    const LocationContent& to = forward ? change.After : change.Before;
    const std::int32_t x = IndexX(change.Index);
    const std::int32_t y = IndexY(change.Index);
    LocationContent now = ContentAt(*map_, x, y);
    LocationContent next = ChangeLayers(now, from, to, change.LinesChanged);
    if (next == now) continue;
    if (change.LinesChanged) {
      SetContent(*map_, x, y, next);
    } else {
      SetLayers(*map_, x, y, next);
    }
    replayed_.changes.push_back(ChangeOf(change.Index, std::move(now), std::move(next)));
  }
  // As after the merge itself: the portal lines may have changed anywhere.
  if (step.merge) map_->BuildPortalLinks();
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

Message MapDocument::open(const std::string& fileName, const TMergeOptions& options, bool* taken) {
  OpenedMap read = OpenMap(fileName, options);
  if (taken != nullptr) *taken = read.map != nullptr;
  if (!read.map) return read.message;
  map_ = std::move(read.map);
  restartHistory(false);
  if (read.SavedToItsFile()) {
    setFileName(fileName);
  } else {
    setOpenedFile(fileName);
  }
  emit wholeMapChanged(kAllLayers);
  emit opened();
  tellState();
  return read.message;
}

void MapDocument::adopt(std::unique_ptr<TMap> map) {
  map_ = std::move(map);
  restartHistory(false);
  emit wholeMapChanged(kAllLayers);
  emit opened();
  tellState();
}

std::vector<Message> MapDocument::merge(const std::vector<std::string>& fileNames,
                                        const TMergeOptions& options) {
  MapSnapshot before;
  before.Take(*map_);
  MergeResult result = MergeMaps(*map_, fileNames, options);
  if (result.changed) {
    // The step keeps only what the merge changed.
    auto step = std::make_shared<StepRecord>();
    step->merge = true;
    step->changes = before.Changes(*map_);
    step->at = 0;
    for (const std::string& name : fileNames) {
      const QFileInfo file(FromNative(name));
      if (file.exists())
        step->at = std::max<std::int64_t>(step->at, file.lastModified().toMSecsSinceEpoch());
    }
    if (step->at <= 0) step->at = Now();
    emit stepTaken({step->changes, step->at});
    pushStep(std::move(step));
    emit wholeMapChanged(kAllLayers);
    emit merged();
    tellState();
  }
  std::vector<Message> messages;
  for (std::string& message : result.messages) messages.emplace_back(std::move(message));
  return messages;
}

Message MapDocument::save(const std::string& fileName) {
  const std::string previousName = fileName_;
  const Message message = SaveToFile(*map_, fileName, fileName_);
  if (!message) {
    openedFile_.clear();
    clanUnsaved_ = false;
    history_->setClean();
  }
  if (fileName_ != previousName) emit fileNameChanged(FromNative(fileName_));
  if (message) return message;
  emit saved();
  tellModified();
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
      if (InGrid(x, y)) map_->Descriptions(x, y).Assign(edit.lines);
      break;
  }
  LocationContent now = ContentOf(*map_, x, y);
  // Nothing differs: no edit, and nothing to tell.
  if (now == old) return;
  auto step = std::make_shared<StepRecord>();
  step->what = edit.what;
  step->x = x;
  step->y = y;
  step->changes.push_back(ChangeOf(Index(x, y), old, std::move(now)));
  step->at = Now();
  emit stepTaken({step->changes, step->at});
  pushStep(std::move(step));
  const int layers = LayersOf(edit.what);
  emit locationChanged(x, y, layers);
  emit locationEdited(x, y, layers);
  tellState();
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

void MapDocument::storeDescriptions(std::int32_t x, std::int32_t y,
                                    const std::vector<std::string>& typed,
                                    const std::vector<std::string>& baseline) {
  if (!InGrid(x, y)) return;
  DescriptionList list;
  list.Assign(baseline);
  const std::string now = map_->Descriptions(x, y).Buffer();
  if (now == list.Buffer()) {
    setDescriptions(x, y, typed);
    return;
  }
  const std::string from = list.Buffer();
  list.Assign(typed);
  const std::string lines = ChangeLines(now, from, list.Buffer());
  list.AssignBuffer(lines);
  setDescriptions(x, y, list.Lines());
}

void MapDocument::clearRoute() {
  std::fill(map_->RouteData(), map_->RouteData() + kLocations, 0);
  emit wholeMapChanged(kRouteLayer);
  emit routeCleared();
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
  emit routeFound();
  return result;
}

RouteResult MapDocument::findNearestUnexplored(std::int32_t x, std::int32_t y,
                                               const RouteOptions& options,
                                               const RouteProgress& progress) {
  const RouteResult result = FindNearestUnexplored(*map_, x, y, options, progress);
  emit wholeMapChanged(kRouteLayer);
  emit routeFound();
  return result;
}

void MapDocument::applyFromOutside(const std::vector<OutsideChange>& changes) {
  std::vector<std::pair<std::int32_t, std::int32_t>> changed;
  for (const OutsideChange& change : changes) {
    if (!InGrid(change.x, change.y) || ContentAt(*map_, change.x, change.y) == change.content) {
      continue;
    }
    SetContent(*map_, change.x, change.y, change.content);
    changed.emplace_back(change.x, change.y);
  }
  if (changed.empty()) return;
  for (const auto& [x, y] : changed) emit locationChanged(x, y, kContentLayers);
  emit changedFromOutside();
}

std::size_t MapDocument::applyFromClan(const std::vector<OutsideChange>& changes) {
  std::vector<std::pair<std::int32_t, std::int32_t>> changed;
  changed.reserve(changes.size());
  bool lines = false;
  for (const OutsideChange& change : changes) {
    if (!InGrid(change.x, change.y)) continue;
    const LocationContent now = ContentAt(*map_, change.x, change.y);
    if (now == change.content) continue;
    lines = lines || now.Lines != change.content.Lines;
    SetContent(*map_, change.x, change.y, change.content);
    changed.emplace_back(change.x, change.y);
  }
  if (changed.empty()) return 0;
  // New lines may name portals.
  if (lines) map_->BuildPortalLinks();
  clanUnsaved_ = true;
  applyingFromClan_ = true;
  emit locationsChanged(changed, kContentLayers);
  emit changedFromClan();
  applyingFromClan_ = false;
  tellModified();
  return changed.size();
}

bool MapDocument::unsavedSteps(TMap& base, std::vector<StepChanges>& steps) const {
  steps.clear();
  CopyContent(*map_, base);
  const int clean = history_->cleanIndex();
  const int index = history_->index();
  if (clean < 0 || clean > index) return false;
  // Taken back on the copy, newest first, the steps leave what was saved.
  for (int i = index - 1; i >= clean; --i) {
    const StepRecord& step = *stepAt(i)->record();
    for (const LocationChange& change : step.changes) {
      const std::int32_t x = IndexX(change.Index);
      const std::int32_t y = IndexY(change.Index);
      if (change.LinesChanged) {
        SetContent(base, x, y, change.Before);
      } else {
        SetLayers(base, x, y, change.Before);
      }
    }
  }
  for (int i = clean; i < index; ++i) {
    const StepRecord& step = *stepAt(i)->record();
    steps.push_back({step.changes, step.at});
  }
  return true;
}

void MapDocument::changeWholeMap(const std::function<void(TMap&)>& change) {
  const bool wasModified = isModified();
  // The setters `change` calls raise it: that is how the change says it modified the map.
  map_->Modified = false;
  change(*map_);
  // A change outside the history: no step before it could be taken back over it.
  restartHistory(wasModified || map_->Modified);
  emit wholeMapChanged(kAllLayers);
  emit opened();
  tellState();
}

}  // namespace veldmap::ui
