#include "ui/minimapwidget.h"

#include <QPainter>

#include "ui/mainmapwidget.h"
#include "ui/mapdocument.h"
#include "ui/viewmodel.h"
#include "view/mapview.h"

namespace veldmap::ui {
namespace {

// The layers a mini-map pixel depends on.
constexpr int kShownLayers =
    kTerrainLayer | kBuildingsLayer | kBarrierLayer | kRoadsLayer | kRouteLayer;

}  // namespace

MiniMapWidget::MiniMapWidget(MapView& view, const MapDocument& document, const ViewModel& model,
                             const TMapParams& params, QWidget* parent)
    : QWidget(parent), view_(view), document_(document), model_(model), params_(params) {
  setObjectName(QStringLiteral("miniMap"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setGeometry(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide);
  connect(&document, &MapDocument::locationChanged, this,
          [this](std::int32_t, std::int32_t, int layers) { documentChanged(layers); });
  connect(&document, &MapDocument::wholeMapChanged, this, &MiniMapWidget::documentChanged);
  connect(&model, &ViewModel::changed, this, [this](int changes) {
    if ((changes & (ViewModel::kCentre | ViewModel::kScale)) != 0) invalidateFrame();
  });
}

void MiniMapWidget::invalidate() {
  mapDirty_ = true;
  invalidateFrame();
}

void MiniMapWidget::invalidateFrame() {
  frameDirty_ = true;
  update();
}

void MiniMapWidget::documentChanged(int layers) {
  if ((layers & kShownLayers) != 0) invalidate();
}

void MiniMapWidget::paintEvent(QPaintEvent*) {
  const int ratio = ViewRatio(*this);
  view_.SetDevicePixelRatio(ratio);
  if (view_.MiniPanel().devicePixelRatio() != ratio || view_.MiniPanel().isNull()) {
    frameDirty_ = true;
  }
  if (mapDirty_) {
    view_.BuildMiniMap(document_.map(), params_);
    mapDirty_ = false;
  }
  if (frameDirty_) {
    const QWidget* window = this->window();
    view_.PaintMiniMap(params_, model_.drawState(window->width(), window->height()));
    frameDirty_ = false;
  }
  QPainter painter(this);
  // At a fractional ratio the panel is scaled: smoothly, so that no line drops out.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPointF(0, 0), view_.MiniPanel());
}

}  // namespace veldmap::ui
