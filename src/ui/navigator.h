#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>

#include "view/geometry.h"

class QWidget;

namespace veldmap::ui {

class MainMapWidget;
class MapDocument;
class ViewModel;

// Which part of the main window an event reached: the window's bare face (and the widgets that
// leave their events to it), the main map or the mini-map panel.
enum class EventArea { kFace, kMainMap, kMiniMap };

// The rules that turn the mouse, the wheel and the arrow keys into moves of the view centre and
// the current location. Each view hands on its events in its own pixels with its area; the
// rules' bounds are the layout's fixed numbers (WindowLayout), turned into the view's pixels by
// where it sits, so every rule holds to the pixel whichever view the event reached.
class Navigator : public QObject {
  Q_OBJECT
 public:
  Navigator(const MapDocument& document, ViewModel& model, QWidget& window);

  // The main map, whose size and view the rules measure with.
  void setMainMap(const MainMapWidget& mainMap) { mainMap_ = &mainMap; }

  // The location column or row under a window pixel of the main map, not wrapped.
  std::int64_t columnAt(int x) const;
  std::int64_t rowAt(int y) const;

  // A press of `button` at `pos` of a view: the mini-map centres there, the main map selects.
  void pressAt(EventArea area, QPoint pos, Qt::MouseButton button);
  // A release at `pos` of the view that had the press: a drag pans the main map.
  void releaseAt(EventArea area, QPoint pos);
  // The pointer at `pos` of a view: the status bar and the caption name what is under it.
  void pointerAt(EventArea area, QPoint pos);
  // A wheel turned by `angle` (eighths of a degree, > 0 up): whole steps move the view, the
  // rest is kept for the next turn whichever view it reaches.
  void wheelTurned(int angle);

 public slots:
  // Wheel steps, > 0 up, < 0 down.
  void wheelSteps(int steps);
  // The double click's mark; `screenPos` is the pointer on the screen.
  void markAt(QPoint screenPos);
  // An arrow key moves the current location, and the view when it reaches the edge; other keys
  // do nothing. Returns whether the key was an arrow.
  bool moveCurrentByKey(int key);

 signals:
  // The window caption shows a scratch text.
  void captionChanged(const QString& caption);
  // The status bar: the lines of the location under the pointer, and its coordinates.
  void descriptionsUnderPointer(const QString& text);
  void locationUnderPointer(std::int32_t x, std::int32_t y);
  // A right press on the main map asks for the location menu of (x, y) at a window pixel.
  void locationMenuRequested(QPoint pos, std::int32_t x, std::int32_t y);

 private:
  // The rules in window pixels.
  void pressInWindow(QPoint pos, Qt::MouseButton button);
  void releaseInWindow(QPoint pos);
  void pointerInWindow(QPoint pos);
  // The main map's geometry as drawn now.
  ViewState mapState() const;

  const MapDocument& document_;
  ViewModel& model_;
  QWidget& window_;
  const MainMapWidget* mainMap_ = nullptr;
  int wheelRemainder_ = 0;  // wheel angle not yet worth a whole step
};

}  // namespace veldmap::ui
