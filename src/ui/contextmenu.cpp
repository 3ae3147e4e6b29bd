// The location menu of a right press on the main map.
#include "ui/mainwindow.h"

namespace veldmap::ui {

void MainWindow::openContextMenu(QPoint /*clientPos*/) {}
void MainWindow::goToMenuLocation(QAction* /*item*/) {}
void MainWindow::findRouteToMenuLocation() {}

}  // namespace veldmap::ui
