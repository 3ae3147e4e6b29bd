#pragma once

#include <QDialog>

#include "export/xlsxexport.h"
#include "view/geometry.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace veldmap::ui {

// The part of the world the main map shows (its first and last visible columns and rows), within
// the locations the export takes.
ExportRect VisiblePart(const MapGeometry& g);

// The part of the map a spreadsheet export takes: two corner locations, or the whole map.
class ExportDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the corners of `part`.
  explicit ExportDialog(const ExportRect& part, QWidget* parent = nullptr);

  // The part chosen: the corners ordered, or the whole map when "Вся карта" is checked.
  ExportRect Part() const;

  QSpinBox* x1Box = nullptr;
  QSpinBox* y1Box = nullptr;
  QSpinBox* x2Box = nullptr;
  QSpinBox* y2Box = nullptr;
  QCheckBox* wholeMapCheck = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;
};

}  // namespace veldmap::ui
