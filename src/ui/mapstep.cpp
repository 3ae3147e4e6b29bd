/*
 * Carries the document's history as undo commands that never touch the map themselves: undo and
 * redo hand the shared record to the document, which sets the recorded contents. Pushing a command
 * makes the undo stack call redo at once, so a step whose change is already in the map lets that
 * first call pass. Consecutive turns of one spin box at one location fold into a single command.
 */
#include "ui/mapstep.h"

#include <string>

#include "model/locationkey.h"
#include "ui/mapdocument.h"

namespace veldmap::ui {
namespace {

// The name a step has in the undo and redo tooltips.
const char* StepName(EditKind what) {
  switch (what) {
    case EditKind::kTerrain:
      return "рельеф";
    case EditKind::kBuildings:
      return "здания";
    case EditKind::kMonsters:
      return "монстры";
    case EditKind::kRadiation:
      return "радиация";
    case EditKind::kBarrier:
      return "заслон";
    case EditKind::kHighway:
      return "шоссе";
    case EditKind::kRoads:
      return "дороги";
    case EditKind::kMarker:
      return "метка";
    case EditKind::kDescriptions:
      return "описание";
  }
  return "";
}

bool IsSpin(EditKind what) {
  return what == EditKind::kRadiation || what == EditKind::kBarrier;
}

}  // namespace

// Capacities are counted rather than sizes, because reserved memory is held too; lines count only
// where they changed.
void StepRecord::Measure() {
  bytes = sizeof(StepRecord) + changes.capacity() * sizeof(LocationChange);
  for (const LocationChange& change : changes) {
    if (change.LinesChanged)
      bytes += change.Before.Lines.capacity() + change.After.Lines.capacity();
  }
}

MapStep::MapStep(MapDocument& document, std::shared_ptr<StepRecord> record, bool done)
    : document_(document), record_(std::move(record)), skipRedo_(done) {
  if (record_->merge) {
    setText(QString::fromUtf8("наложение карт"));
  } else {
    setText(QString::fromUtf8(StepName(record_->what)) + QLatin1Char(' ') +
            QString::fromStdString(LocationKey(record_->x, record_->y)));
  }
}

// While the history is rebuilt, its steps are moved, not replayed.
void MapStep::undo() {
  if (!document_.rebuildingHistory()) document_.replayStep(*record_, false);
}

void MapStep::redo() {
  if (skipRedo_) {
    skipRedo_ = false;
    return;
  }
  if (!document_.rebuildingHistory()) document_.replayStep(*record_, true);
}

// The undo stack offers a merge only between commands with equal ids other than -1. Radiation
// gives 4 and barrier 5, so the two never join.
int MapStep::id() const {
  return !record_->merge && IsSpin(record_->what) ? 1 + static_cast<int>(record_->what) : -1;
}

// Keeps the first Before and takes the newest After: a turn from 2 to 3 followed by one from 3 to
// 5 becomes 2 to 5. On false the stack keeps both steps.
bool MapStep::mergeWith(const QUndoCommand* other) {
  const auto* next = dynamic_cast<const MapStep*>(other);
  if (next == nullptr || document_.rebuildingHistory()) return false;
  const StepRecord& later = *next->record_;
  if (later.merge || later.what != record_->what || later.x != record_->x ||
      later.y != record_->y || later.changes.size() != 1 || record_->changes.size() != 1) {
    return false;
  }
  // A spin box changes no lines, so neither change keeps any.
  LocationChange& change = record_->changes.front();
  change.After = later.changes.front().After;
  // A spin box turned back to where it started leaves no step.
  setObsolete(change.Before == change.After);
  record_->Measure();
  return true;
}

std::optional<std::pair<std::int32_t, std::int32_t>> MapStep::location() const {
  if (record_->merge) return std::nullopt;
  return std::make_pair(record_->x, record_->y);
}

}  // namespace veldmap::ui
