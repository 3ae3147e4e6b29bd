// The location inspector: the controls of the current location and their edits.
#include <QLineEdit>

#include "ui/mainwindow.h"

namespace veldmap::ui {

void MainWindow::ShowLocation() {
  Updating = true;
  setWindowTitle(QStringLiteral("%1 : %2").arg(CurrentX).arg(CurrentY));
  xEdit->setText(QString::number(CurrentX));
  yEdit->setText(QString::number(CurrentY));
  DrawRoadPanel();
  Updating = false;
}

void MainWindow::setTerrain(int /*terrain*/) {}
void MainWindow::storeRadiation(int /*value*/) {}
void MainWindow::storeBarrier(int /*value*/) {}
void MainWindow::storeBuildings() {}
void MainWindow::storeMonsters() {}
void MainWindow::storeHighway() {}
void MainWindow::pressInspectorPanel(QPoint /*pos*/) {}
void MainWindow::pickMarker(QPoint /*pos*/) {}
void MainWindow::beginDescriptionEdit() {}
void MainWindow::storeDescriptions() {}

}  // namespace veldmap::ui
