#pragma once

#include <QWidget>

namespace veldmap {
class MapView;
struct TMapParams;
}  // namespace veldmap

namespace veldmap::ui {

class MapDocument;
class ViewModel;

// The mini-map panel of the left column: the whole world at one pixel per location, its rulers
// and the frame of what the main map shows. It rebuilds its picture when a layer it shows
// changes and moves the frame when the view does. Mouse events go on to the window.
class MiniMapWidget : public QWidget {
  Q_OBJECT
 public:
  MiniMapWidget(MapView& view, const MapDocument& document, const ViewModel& model,
                const TMapParams& params, QWidget* parent);

  // The whole picture is built again at the next paint (after a settings change).
  void invalidate();
  // Only the frame moves (the window's size changed).
  void invalidateFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void documentChanged(int layers);

  MapView& view_;
  const MapDocument& document_;
  const ViewModel& model_;
  const TMapParams& params_;
  bool mapDirty_ = true;
  bool frameDirty_ = true;
};

}  // namespace veldmap::ui
