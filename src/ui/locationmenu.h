#pragma once

#include <QMenu>
#include <array>
#include <cstdint>
#include <optional>

namespace veldmap {
class TMap;
}

namespace veldmap::ui {

// The menu of a right press on the main map: the location itself, the route search towards it,
// the location added to the route's points to pass and, for a portal, up to ten of its
// destinations. Each item carries its location as data. In a clan the menu also turns the age
// tint of the maps on and off ("Давность наблюдений").
class LocationMenu : public QMenu {
  Q_OBJECT
 public:
  explicit LocationMenu(QWidget* parent);

  // Sets the items for location (x, y) of `map`.
  void prepare(const TMap& map, std::int32_t x, std::int32_t y);

  // The location an item leads to, if it is one that goes somewhere.
  static std::optional<QPoint> LocationOf(const QAction* item);
  QAction* routeAction() const { return routeAction_; }
  QAction* viaAction() const { return viaAction_; }
  // The age tint's item: shown in a clan only, checked while the tint is on.
  QAction* ageAction() const { return ageAction_; }
  void showAgeItem(bool inClan, bool tinted);

 private:
  QAction* locationAction_ = nullptr;
  QAction* routeAction_ = nullptr;
  QAction* viaAction_ = nullptr;
  QAction* ageAction_ = nullptr;
  std::array<QAction*, 10> destinationActions_{};
};

}  // namespace veldmap::ui
