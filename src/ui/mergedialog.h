#pragma once

#include <QDialog>

#include "files/mapfile.h"

class QButtonGroup;
class QCheckBox;

namespace veldmap::ui {

// The merge options dialog: which map wins where a loaded file meets what the map already
// knows. The choices are the item numbers of its three radio groups.
class MergeDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows `options` as the dialog's choices.
  explicit MergeDialog(const TMergeOptions& options, QWidget* parent = nullptr);

  // The choices as the dialog shows them now.
  TMergeOptions Options() const;

  QButtonGroup* terrainGroup = nullptr;
  QButtonGroup* barrierGroup = nullptr;
  QButtonGroup* radiationGroup = nullptr;
  QCheckBox* optimizeRoadsCheck = nullptr;  // kept, but never shown
};

}  // namespace veldmap::ui
