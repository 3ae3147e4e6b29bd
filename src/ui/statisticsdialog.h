#pragma once

#include <QDialog>

namespace veldmap {
struct MapStatistics;
}

namespace veldmap::ui {

// The "Информация" dialog: the program's title and version, the current map file and the five
// counts of the map, as they were when it was made. The main window makes one with
// CountStatistics of its map and its map file, runs it with Platform::RunDialog and discards
// it; its one button closes it with QDialog::Accepted (1).
class StatisticsDialog : public QDialog {
  Q_OBJECT

 public:
  StatisticsDialog(const MapStatistics& statistics, const QString& mapFile,
                   QWidget* parent = nullptr);

  // Lists, below the rest, the other maps whose unsaved changes can be recovered (one line
  // each); nothing is added for none.
  void listLeftMaps(const QStringList& lines);
};

}  // namespace veldmap::ui
