#pragma once

#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "view/geometry.h"
#include "view/mapview.h"

class QPainter;

namespace veldmap::ui {

// The device pixel ratio the drawings of a widget are made at: 1 or 2.
int ViewRatio(const QWidget& widget);

class MapDocument;
class MapSettings;
class Navigator;
class ViewModel;

// The main map: right of the left column, as high as the window. It owns its drawing, draws the
// map when what it shows changed (the whole map, or the squares of a location edited) and
// paints the animated overlay over it. Its mouse and wheel events go to the navigation rules in
// its own pixels. It takes the keyboard focus (the arrow keys move the current location) and
// holds it for every view that is not a text box.
class MainMapWidget : public QWidget {
  Q_OBJECT
 public:
  MainMapWidget(const MapDocument& document, const ViewModel& model, MapSettings& settings,
                Navigator& navigator, QWidget* parent);

  // The view state as the drawings read it, with the client size of a window whose map area
  // this widget is.
  ViewState drawState() const;
  const MainMapDrawing& drawing() const { return drawing_; }
  // Tints every location by its age class (MainMapDrawing::SetAgeClasses), indexed as TMap's
  // Index(x, y); empty: no tint. The tint coming or going draws the whole map again; otherwise
  // only the squares in sight whose class changed.
  void setAgeClasses(std::vector<std::uint8_t> classes);

 signals:
  // An arrow key (or any other key) pressed while the map has the focus.
  void keyPressed(int key);
  // The part of the world shown changed size with the widget.
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Asks for the whole map to be drawn again at the next paint.
  void invalidate();
  void locationChanged(std::int32_t x, std::int32_t y, int layers);
  void locationsChanged(const std::vector<std::pair<std::int32_t, std::int32_t>>& locations,
                        int layers);
  void wholeMapChanged(int layers);
  void viewChanged(int changes);
  // Shows the overlay's pixels again where it was and where it is now; the portals only when
  // their frame changed.
  void updateOverlay(bool portals);
  // Draws and shows again the parts of the map where the selection squares were and are.
  void moveSelection();
  // Paints the exposed part of the drawing with the overlay straight into the window's pixels;
  // false (and nothing painted) when the painter does not paint into such an image.
  bool paintDirectly(QPainter& painter, const QRegion& exposed, const ViewState& state);

  const MapDocument& document_;
  const ViewModel& model_;
  MapSettings& settings_;
  Navigator& navigator_;
  MainMapDrawing drawing_;
  bool dirty_ = true;
  QRegion pin_;        // where the pin was when it was last shown
  QRegion selection_;  // where the selection squares are in the back buffer
  QRegion stale_;      // parts of the back buffer to draw again before they are shown
  QImage scratch_;     // the part being painted, composed, where it cannot be painted directly
};

}  // namespace veldmap::ui
