#pragma once

#include <QRegion>
#include <QWidget>

#include "view/geometry.h"

namespace veldmap {
class MapView;
struct TMapParams;
}  // namespace veldmap

class QPainter;

namespace veldmap::ui {

// The device pixel ratio the drawings of a widget are made at: 1 or 2.
int ViewRatio(const QWidget& widget);

class MapDocument;
class ViewModel;

// The main map: right of the left column, as high as the window. It draws the map when what it
// shows changed and paints the animated overlay over it. Mouse events are not its own: they go
// on to the window, whose rules count in window pixels. It takes the keyboard focus (the arrow
// keys move the current location) and holds it for every view that is not a text box.
class MainMapWidget : public QWidget {
  Q_OBJECT
 public:
  MainMapWidget(MapView& view, const MapDocument& document, const ViewModel& model,
                const TMapParams& params, QWidget* parent);

  // The view state as the drawings read it, with the window's client size.
  ViewState drawState() const;
  // Asks for the map to be drawn again at the next paint.
  void invalidate();

 signals:
  // An arrow key (or any other key) pressed while the map has the focus.
  void keyPressed(int key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void documentChanged(int layers);
  void viewChanged(int changes);
  // Shows the overlay's pixels again where it was and where it is now; the portals only when
  // their frame changed.
  void updateOverlay(bool portals);
  // Draws and shows again the parts of the map where the selection squares were and are.
  void moveSelection();
  // Paints the exposed part of the drawing with the overlay straight into the window's pixels;
  // false (and nothing painted) when the painter does not paint into such an image.
  bool paintDirectly(QPainter& painter, const QRegion& exposed, const ViewState& state);

  MapView& view_;
  const MapDocument& document_;
  const ViewModel& model_;
  const TMapParams& params_;
  bool dirty_ = true;
  QRegion pin_;        // where the pin was when it was last shown
  QRegion selection_;  // where the selection squares are in the back buffer
  QRegion stale_;      // parts of the back buffer to draw again before they are shown
  QImage scratch_;     // the part being painted, composed, where it cannot be painted directly
};

}  // namespace veldmap::ui
