#pragma once

#include <QUndoCommand>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/mapcontent.h"

namespace veldmap::ui {

class MapDocument;
enum class EditKind;

// What one step of the history changed: one edit of one location, or a whole merge, which keeps
// only the locations it changed.
struct StepRecord {
  bool merge = false;
  EditKind what{};  // for an edit
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::vector<LocationChange> changes;
  std::int64_t at = 0;  // when the step was taken (a merge: its newest file's time), ms since 1970
  std::size_t bytes = 0;  // the memory the record holds, for the history's bound

  // Counts `bytes` afresh.
  void Measure();
};

// One step of the document's history. Taking it back or making it again goes through the
// document, which sets the contents it recorded and, once the history has moved, tells what
// changed. The record
// is shared so that the history can be rebuilt without copying it.
class MapStep : public QUndoCommand {
 public:
  // `done`: the change is already in the map, so the first redo (push's) does nothing.
  MapStep(MapDocument& document, std::shared_ptr<StepRecord> record, bool done);

  void undo() override;
  void redo() override;
  // Changes of the same spin box at the same location, one after another, are one step.
  int id() const override;
  bool mergeWith(const QUndoCommand* other) override;

  const std::shared_ptr<StepRecord>& record() const { return record_; }
  // The location of an edit; none for a merge.
  std::optional<std::pair<std::int32_t, std::int32_t>> location() const;

 private:
  MapDocument& document_;
  std::shared_ptr<StepRecord> record_;
  bool skipRedo_;
};

}  // namespace veldmap::ui
