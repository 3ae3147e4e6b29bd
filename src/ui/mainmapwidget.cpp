#include "ui/mainmapwidget.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui/mapdocument.h"
#include "ui/viewmodel.h"
#include "view/mapview.h"

namespace veldmap::ui {
namespace {

// Everything the main map draws but the monsters and the lines.
constexpr int kShownLayers = kAllLayers & ~(kMonstersLayer | kDescriptionsLayer | kPortalLinks);

}  // namespace

MainMapWidget::MainMapWidget(MapView& view, const MapDocument& document, const ViewModel& model,
                             const TMapParams& params, QWidget* parent)
    : QWidget(parent), view_(view), document_(document), model_(model), params_(params) {
  setObjectName(QStringLiteral("mainMap"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(&document, &MapDocument::locationChanged, this,
          [this](std::int32_t, std::int32_t, int layers) { documentChanged(layers); });
  connect(&document, &MapDocument::wholeMapChanged, this, &MainMapWidget::documentChanged);
  connect(&model, &ViewModel::changed, this, &MainMapWidget::viewChanged);
}

ViewState MainMapWidget::drawState() const {
  const QWidget* window = this->window();
  return model_.drawState(window->width(), window->height());
}

void MainMapWidget::invalidate() {
  dirty_ = true;
  update();
}

void MainMapWidget::documentChanged(int layers) {
  if ((layers & kShownLayers) != 0) invalidate();
}

void MainMapWidget::viewChanged(int changes) {
  if ((changes & (ViewModel::kCentre | ViewModel::kCurrent | ViewModel::kScale)) != 0) {
    invalidate();
  } else if ((changes & (ViewModel::kMarker | ViewModel::kFrame)) != 0) {
    // The portals show the frame of the last even tick: it changes when an even tick comes.
    const bool portals =
        (changes & ViewModel::kFrame) != 0 && model_.record().FrameCounter % 2 == 0;
    updateOverlay(portals);
  }
}

void MainMapWidget::updateOverlay(bool portals) {
  const ViewState state = drawState();
  const QRegion pin = view_.OverlayRegion(document_.map(), state, false);
  QRegion changed = pin_ + pin;
  if (portals) changed += view_.OverlayRegion(document_.map(), state, true);
  update(changed);
  pin_ = pin;
}

void MainMapWidget::paintEvent(QPaintEvent* event) {
  const ViewState state = drawState();
  if (dirty_) {
    view_.DrawMap(document_.map(), params_, state);
    pin_ = view_.OverlayRegion(document_.map(), state, false);
    dirty_ = false;
  }
  const MapGeometry g = ComputeGeometry(state);
  const QRect drawn(0, 0, g.drawWidth, g.drawHeight);
  QPainter painter(this);
  // The drawing with the overlay over it, composed for the part to paint.
  const QRect part = event->region().boundingRect() & drawn;
  if (!part.isEmpty()) {
    view_.ComposeMainMapPart(document_.map(), state, part, scratch_);
    painter.setClipRegion(event->region());
    painter.drawImage(part.topLeft(), scratch_);
  }
  // Beyond the drawing (a window larger than the map is ever drawn) the background shows.
  for (const QRect& rest : event->region().subtracted(QRegion(drawn))) {
    painter.fillRect(rest, QColor::fromRgb(kButtonFace));
  }
}

void MainMapWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dirty_ = true;
}

void MainMapWidget::keyPressEvent(QKeyEvent* event) {
  emit keyPressed(event->key());
  QWidget::keyPressEvent(event);
}

}  // namespace veldmap::ui
