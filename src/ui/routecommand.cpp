// The route command: the route dialog and the search it starts.
#include "ui/mainwindow.h"

namespace veldmap::ui {

void MainWindow::findRoute() {}

}  // namespace veldmap::ui
