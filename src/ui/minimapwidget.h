#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "view/mapview.h"

namespace veldmap::ui {

class MainMapWidget;
class MapDocument;
class MapSettings;
class Navigator;
class ViewModel;

// The mini-map panel of the left column: the whole world at one pixel per location, its rulers
// and the frame of what the main map shows. It owns its drawing: it rebuilds the picture when a
// layer it shows changes (one pixel for one location), and moves the frame when the main map's
// view or size does. Its mouse and wheel events go to the navigation rules in its own pixels.
class MiniMapWidget : public QWidget {
  Q_OBJECT
 public:
  MiniMapWidget(const MapDocument& document, const ViewModel& model, MapSettings& settings,
                const MainMapWidget& mainMap, Navigator& navigator, QWidget* parent);

  const MiniMapDrawing& drawing() const { return drawing_; }
  // Tints every location by its age class (MiniMapDrawing::SetAgeClasses), indexed as TMap's
  // Index(x, y); empty: no tint. Only the pixels whose class changed are made again.
  void setAgeClasses(std::vector<std::uint8_t> classes);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The whole picture is built again at the next paint.
  void invalidate();
  // Only the frame moves.
  void invalidateFrame();
  void locationChanged(std::int32_t x, std::int32_t y, int layers);
  void wholeMapChanged(int layers);

  const MapDocument& document_;
  MapSettings& settings_;
  const MainMapWidget& mainMap_;
  Navigator& navigator_;
  MiniMapDrawing drawing_;
  bool mapDirty_ = true;
  bool frameDirty_ = true;
};

}  // namespace veldmap::ui
