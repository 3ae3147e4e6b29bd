/*
 * Builds the actions once in the constructor; prepare then only rewrites texts, data and
 * visibility for the given location. A target travels as a QPoint in an item's data, which
 * LocationOf reads back. The age item stands apart: showAgeItem sets it, and it carries no point.
 */
#include "ui/locationmenu.h"

#include "model/tmap.h"
#include "ui/menucaptions.h"

namespace veldmap::ui {

LocationMenu::LocationMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("locationMenu"));
  locationAction_ = addAction(InitialLocationItemCaption());
  locationAction_->setData(QPoint(0, 0));
  routeAction_ = addAction(RouteItemCaption());
  viaAction_ = addAction(QStringLiteral("Добавить в путь как промежуточную точку"));
  // By reference, so that the array itself receives the new actions.
  for (QAction*& item : destinationActions_) {
    item = addAction(InitialDestinationItemCaption());
    item->setData(QPoint(0, 0));
    item->setVisible(false);
  }
  // Last, so that the items of a map without a clan stay where they always were.
  ageAction_ = addAction(QStringLiteral("Давность наблюдений"));
  ageAction_->setCheckable(true);
  ageAction_->setVisible(false);
}

void LocationMenu::showAgeItem(bool inClan, bool tinted) {
  ageAction_->setVisible(inClan);
  ageAction_->setChecked(tinted);
}

void LocationMenu::prepare(const TMap& map, std::int32_t x, std::int32_t y) {
  locationAction_->setText(LocationItemCaption(x, y));
  locationAction_->setData(QPoint(x, y));
  routeAction_->setData(QPoint(x, y));
  viaAction_->setData(QPoint(x, y));
  // Clears what an earlier location left, since the return below skips the refill.
  for (QAction* item : destinationActions_) item->setVisible(false);
  // Only a portal lists destinations, whatever the link table holds for the location.
  if (map.HasBuildings(x, y, kPortal) == 0) return;
  std::size_t shown = 0;
  for (const PortalLink& link : map.Portals) {
    // A portal with twelve links shows the first ten in table order.
    if (shown == destinationActions_.size()) break;
    if (link.SrcX != x || link.SrcY != y) continue;
    QAction* item = destinationActions_[shown++];
    item->setText(DestinationItemCaption(link.DstX, link.DstY));
    item->setData(QPoint(link.DstX, link.DstY));
    item->setVisible(true);
  }
}

std::optional<QPoint> LocationMenu::LocationOf(const QAction* item) {
  // The age item's data is an invalid QVariant, which cannot convert, so it gives nullopt and not
  // (0, 0).
  if (item == nullptr || !item->data().canConvert<QPoint>()) return std::nullopt;
  return item->data().toPoint();
}

}  // namespace veldmap::ui
