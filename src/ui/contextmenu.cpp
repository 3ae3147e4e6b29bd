// The location menu of a right press on the main map. Its first item's caption is the only
// record of the pressed location: the commands read the location back from it.
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "text/cp1251.h"
#include "text/wholenumber.h"
#include "ui/mainwindow.h"
#include "ui/menucaptions.h"
#include "ui/platform.h"

namespace veldmap::ui {

void MainWindow::openContextMenu(QPoint clientPos) {
  const std::int32_t x = NormalizeCoord(ColumnAt(clientPos.x()));
  const std::int32_t y = NormalizeCoord(RowAt(clientPos.y()));
  setWindowTitle(DistanceCaption(x, y));
  locationAction->setText(LocationItemCaption(x, y));
  for (QAction* item : destinationActions) item->setVisible(false);
  // Only a portal lists destinations, whatever the link table holds for the location.
  if (Map->HasBuildings(x, y, kPortal) != 0) {
    std::size_t shown = 0;
    for (const PortalLink& link : Map->Portals) {
      if (shown == destinationActions.size()) break;
      if (link.SrcX != x || link.SrcY != y) continue;
      QAction* item = destinationActions[shown++];
      item->setText(DestinationItemCaption(link.DstX, link.DstY));
      item->setVisible(true);
    }
  }
  QAction* chosen = platform_.RunMenu(*contextMenu, mapToGlobal(clientPos));
  if (chosen == nullptr) return;
  if (chosen == routeAction) {
    findRouteToMenuLocation();
  } else if (chosen == locationAction ||
             std::find(destinationActions.begin(), destinationActions.end(), chosen) !=
                 destinationActions.end()) {
    goToMenuLocation(chosen);
  }
}

void MainWindow::goToMenuLocation(QAction* item) {
  Updating = true;
  if (const auto texts = FindKeyTexts(item->text())) {
    xEdit->setText(texts->x);
    yEdit->setText(texts->y);
  }
  Updating = false;
  // As if typed: the location, clamped, becomes the current one and the view's centre.
  takeTypedCoordinates();
}

void MainWindow::findRouteToMenuLocation() {
  // A text that is no number keeps that end coordinate and the one after it.
  if (const auto texts = FindKeyTexts(locationAction->text())) {
    if (const auto x = ParseWholeNumber(Utf8ToCp1251(texts->x.toStdString()))) {
      RouteEndX = *x;
      if (const auto y = ParseWholeNumber(Utf8ToCp1251(texts->y.toStdString()))) RouteEndY = *y;
    }
  }
  findRoute();
}

}  // namespace veldmap::ui
