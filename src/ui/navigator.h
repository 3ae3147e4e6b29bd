#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>

class QWidget;

namespace veldmap::ui {

class MapDocument;
class ViewModel;

// The rules that turn the mouse, the wheel and the arrow keys into moves of the view centre and
// the current location. Every rule is measured in the main window's client pixels, whichever
// of its views the event reached: the views hand their events on in window coordinates.
class Navigator : public QObject {
  Q_OBJECT
 public:
  Navigator(const MapDocument& document, ViewModel& model, QWidget& window);

  // The location column or row under a window pixel of the main map, not wrapped.
  std::int64_t columnAt(int x) const;
  std::int64_t rowAt(int y) const;

 public slots:
  // A press of `button` at a window pixel: the mini-map centres there, the main map selects.
  void pressAt(QPoint pos, Qt::MouseButton button);
  // A release at a window pixel: a drag pans the main map.
  void releaseAt(QPoint pos);
  // The pointer at a window pixel: the status bar and the caption name what is under it.
  void pointerAt(QPoint pos);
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
  const MapDocument& document_;
  ViewModel& model_;
  QWidget& window_;
};

}  // namespace veldmap::ui
