// The route command: the route dialog and the search it starts.
#include <algorithm>

#include "route/route.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/routedialog.h"

namespace veldmap::ui {

void MainWindow::findRoute() {
  RouteDialog dialog(this);
  dialog.SetEnds({CurrentX, CurrentY, RouteEndX, RouteEndY});
  const int result = platform_.RunDialog(dialog);
  const std::optional<RouteEnds> ends = dialog.Ends();
  if (result == RouteDialog::kClearRoute) {
    std::fill(Map->RouteData(), Map->RouteData() + kLocations, 0);
  }
  // The find button is enabled only for ends the search takes.
  if (result != RouteDialog::kFindRoute || !ends) {
    BuildMiniMap();
    PaintWindow();
    return;
  }
  RouteStartX = ends->startX;
  RouteStartY = ends->startY;
  RouteEndX = ends->endX;
  RouteEndY = ends->endY;

  platform_.SetWaitCursor(true);
  // The window is not repainted while the wave runs; only its caption counts the minutes.
  const RouteResult route =
      FindRoute(*Map, RouteStartX, RouteStartY, RouteEndX, RouteEndY,
                [this](int minutes) { setWindowTitle(QString::number(minutes)); });
  platform_.SetWaitCursor(false);
  BuildMiniMap();
  PaintWindow();
  if (route.status != RouteStatus::kFound) {
    platform_.ShowMessage(this, QStringLiteral("Путь не найден"));
  }
}

}  // namespace veldmap::ui
