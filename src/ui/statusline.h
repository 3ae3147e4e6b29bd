#pragma once

#include <QStatusBar>
#include <array>
#include <cstdint>

class QLabel;

namespace veldmap::ui {

// The status bar along the window's bottom, over the main map's lowest rows: the lines of the
// location under the pointer, then its x and y; after a route search, a field at the right tells
// the route until the next search or until the route is cleared. In a clan, two more fields
// follow it: who saw the current location last and when, and the clan's state; without a clan
// neither takes a pixel.
class StatusLine : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent);

  QLabel* panel(int i) const { return panels_[static_cast<std::size_t>(i)]; }
  QLabel* routePanel() const { return route_; }
  QLabel* seenPanel() const { return seen_; }
  QLabel* clanPanel() const { return clan_; }

 public slots:
  void showDescriptions(const QString& text);
  void showLocation(std::int32_t x, std::int32_t y);
  // The route field; an empty text hides it.
  void showRoute(const QString& text);
  // The clan's fields; an empty text hides each.
  void showSeen(const QString& text);
  void showClanState(const QString& text);

 private:
  std::array<QLabel*, 3> panels_{};
  QLabel* route_ = nullptr;
  QLabel* seen_ = nullptr;
  QLabel* clan_ = nullptr;
};

}  // namespace veldmap::ui
