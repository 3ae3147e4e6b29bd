#include "ui/minimapwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/mainmapwidget.h"
#include "ui/mapdocument.h"
#include "ui/mapsettings.h"
#include "ui/navigator.h"
#include "ui/viewmodel.h"

namespace veldmap::ui {
namespace {

// The layers a mini-map pixel depends on.
constexpr int kShownLayers =
    kTerrainLayer | kBuildingsLayer | kBarrierLayer | kRoadsLayer | kRouteLayer;
// Up to this many pixels whose age class changed are each shown again on their own; beyond it
// the panel is composed whole, and beyond kMostAgedPixels the mini-map is built whole.
constexpr std::size_t kMostAgedPixelsShown = 64;
constexpr std::size_t kMostAgedPixels = 8000;

}  // namespace

MiniMapWidget::MiniMapWidget(const MapDocument& document, const ViewModel& model,
                             MapSettings& settings, const MainMapWidget& mainMap,
                             Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      document_(document),
      settings_(settings),
      mainMap_(mainMap),
      navigator_(navigator) {
  setObjectName(QStringLiteral("miniMap"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setGeometry(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide);
  connect(&document, &MapDocument::locationChanged, this, &MiniMapWidget::locationChanged);
  connect(&document, &MapDocument::wholeMapChanged, this, &MiniMapWidget::wholeMapChanged);
  connect(&document, &MapDocument::locationsChanged, this,
          [this](const auto& locations, int layers) {
            for (const auto& [x, y] : locations) locationChanged(x, y, layers);
          });
  connect(&model, &ViewModel::changed, this, [this](int changes) {
    if ((changes & (ViewModel::kCentre | ViewModel::kScale)) != 0) invalidateFrame();
  });
  connect(&mainMap, &MainMapWidget::resized, this, &MiniMapWidget::invalidateFrame);
  connect(&settings, &MapSettings::changed, this, &MiniMapWidget::invalidate);
}

void MiniMapWidget::invalidate() {
  mapDirty_ = true;
  invalidateFrame();
}

void MiniMapWidget::invalidateFrame() {
  frameDirty_ = true;
  update();
}

void MiniMapWidget::wholeMapChanged(int layers) {
  if ((layers & kShownLayers) != 0) invalidate();
}

void MiniMapWidget::locationChanged(std::int32_t x, std::int32_t y, int layers) {
  if ((layers & kShownLayers) == 0 || mapDirty_) return;
  // One location is one pixel: that pixel alone is made again and shown.
  drawing_.BuildMiniMapPixel(document_.map(), settings_.params(), x, y);
  if (frameDirty_) return;  // the whole panel is composed at the next paint anyway
  const QRect pixel = drawing_.PaintMiniMapPixel(settings_.params(), mainMap_.drawState(), x, y);
  if (!pixel.isEmpty()) update(pixel);
}

void MiniMapWidget::setAgeClasses(std::vector<std::uint8_t> classes) {
  if (classes.size() != static_cast<std::size_t>(kLocations)) classes.clear();
  const std::vector<std::uint8_t>& old = drawing_.AgeClasses();
  if (classes == old) return;
  std::vector<int> changed;
  if (!mapDirty_ && !old.empty() && !classes.empty()) {
    for (int i = 0; i < kLocations && changed.size() <= kMostAgedPixels; ++i) {
      if (old[static_cast<std::size_t>(i)] != classes[static_cast<std::size_t>(i)]) {
        changed.push_back(i);
      }
    }
  }
  drawing_.SetAgeClasses(std::move(classes));
  if (changed.empty() || changed.size() > kMostAgedPixels) {
    // The tint comes or goes, or most of the world changed: the whole picture.
    invalidate();
    return;
  }
  const TMapParams& params = settings_.params();
  for (const int i : changed) {
    drawing_.BuildMiniMapPixel(document_.map(), params, IndexX(i), IndexY(i));
  }
  if (frameDirty_) return;  // the whole panel is composed at the next paint anyway
  if (changed.size() > kMostAgedPixelsShown) {
    invalidateFrame();
    return;
  }
  const ViewState state = mainMap_.drawState();
  for (const int i : changed) {
    const QRect pixel = drawing_.PaintMiniMapPixel(params, state, IndexX(i), IndexY(i));
    if (!pixel.isEmpty()) update(pixel);
  }
}

void MiniMapWidget::paintEvent(QPaintEvent*) {
  std::shared_ptr<const MapPalette> palette = settings_.palette(ViewRatio(*this));
  if (palette != drawing_.Palette()) {
    // The rulers in the new pictures; at another ratio the panel is made afresh.
    drawing_.SetPalette(std::move(palette));
    frameDirty_ = true;
  }
  if (drawing_.MiniPanel().isNull()) frameDirty_ = true;
  if (mapDirty_) {
    drawing_.BuildMiniMap(document_.map(), settings_.params());
    mapDirty_ = false;
  }
  if (frameDirty_) {
    drawing_.PaintMiniMap(settings_.params(), mainMap_.drawState());
    frameDirty_ = false;
  }
  QPainter painter(this);
  // At a fractional ratio the panel is scaled: smoothly, so that no line drops out.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPointF(0, 0), drawing_.MiniPanel());
}

void MiniMapWidget::mousePressEvent(QMouseEvent* event) {
  navigator_.pressAt(EventArea::kMiniMap, event->position().toPoint(), event->button());
}

void MiniMapWidget::mouseReleaseEvent(QMouseEvent* event) {
  navigator_.releaseAt(EventArea::kMiniMap, event->position().toPoint());
}

void MiniMapWidget::mouseMoveEvent(QMouseEvent* event) {
  navigator_.pointerAt(EventArea::kMiniMap, event->position().toPoint());
}

void MiniMapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Both presses of the double click have come as presses already.
  navigator_.markAt(event->globalPosition().toPoint());
}

void MiniMapWidget::wheelEvent(QWheelEvent* event) {
  navigator_.wheelTurned(event->angleDelta().y());
}

}  // namespace veldmap::ui
