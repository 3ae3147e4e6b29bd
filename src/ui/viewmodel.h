#pragma once

#include <QObject>
#include <cstdint>

#include "view/geometry.h"

namespace veldmap::ui {

// The places the window works with: its place (the view centre, the current and the marked
// location, the scale, the overlay's tick counter) and the ends of the last route search.
// Start-up fills the place, close stores it, and every view reads it.
struct ViewRecord : ViewPlace {
  std::int32_t RouteStartX = 0;
  std::int32_t RouteStartY = 0;
  std::int32_t RouteEndX = 0;
  std::int32_t RouteEndY = 0;
};

// The one record of the view state, with a signal for every change of it.
class ViewModel : public QObject {
  Q_OBJECT
 public:
  // What a change touched, as bits of changed().
  enum Change {
    kCentre = 1,
    kCurrent = 2,
    kMarker = 4,
    kScale = 8,
    kFrame = 16,
  };

  explicit ViewModel(QObject* parent = nullptr);

  const ViewRecord& record() const { return record_; }
  // The record as the drawings read it, for a window client area of the given size.
  ViewState drawState(int clientWidth, int clientHeight) const;

  void setCentre(std::int32_t x, std::int32_t y);
  void setCurrent(std::int32_t x, std::int32_t y);
  // The location becomes the current one and the view centre.
  void goTo(std::int32_t x, std::int32_t y);
  void setMarker(std::int32_t x, std::int32_t y);
  void setScale(std::int32_t scale);
  void setRouteStart(std::int32_t x, std::int32_t y);
  void setRouteEnd(std::int32_t x, std::int32_t y);
  void setFrameCounter(std::int32_t counter);
  // Everything at once, as start-up sets it.
  void reset(const ViewRecord& record);

 signals:
  // `changes` holds the Change bits of what differs now.
  void changed(int changes);

 private:
  void emitChanges(int changes);
  ViewRecord record_;
};

}  // namespace veldmap::ui
