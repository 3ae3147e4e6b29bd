#include "ui/mainmapwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/mapdocument.h"
#include "ui/mapsettings.h"
#include "ui/navigator.h"
#include "ui/viewmodel.h"

namespace veldmap::ui {
namespace {

// Everything the main map draws but the monsters and the lines.
constexpr int kShownLayers = kAllLayers & ~(kMonstersLayer | kDescriptionsLayer | kPortalLinks);
// Beyond this many squares in sight whose age class changed, the whole map is drawn again: a
// region of that many rectangles costs more than the pixels do.
constexpr int kMostAgedSquares = 200;

// Whether location coordinate c shows in a column (or row) from `first` to `last`: the first
// repeat of ForEachRepeat.
bool Shows(std::int64_t c, std::int64_t first, std::int64_t last) {
  return first + (((c - first) % 360) + 360) % 360 <= last;
}

}  // namespace

MainMapWidget::MainMapWidget(const MapDocument& document, const ViewModel& model,
                             MapSettings& settings, Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      document_(document),
      model_(model),
      settings_(settings),
      navigator_(navigator) {
  setObjectName(QStringLiteral("mainMap"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(&document, &MapDocument::locationChanged, this, &MainMapWidget::locationChanged);
  connect(&document, &MapDocument::wholeMapChanged, this, &MainMapWidget::wholeMapChanged);
  connect(&document, &MapDocument::locationsChanged, this, &MainMapWidget::locationsChanged);
  connect(&model, &ViewModel::changed, this, &MainMapWidget::viewChanged);
  connect(&settings, &MapSettings::changed, this, &MainMapWidget::invalidate);
}

ViewState MainMapWidget::drawState() const {
  return model_.drawState(WindowLayout::kMainMapLeft + width(),
                          WindowLayout::kMainMapTop + height());
}

void MainMapWidget::invalidate() {
  dirty_ = true;
  update();
}

void MainMapWidget::wholeMapChanged(int layers) {
  if ((layers & kShownLayers) != 0) invalidate();
}

void MainMapWidget::locationChanged(std::int32_t x, std::int32_t y, int layers) {
  if ((layers & kShownLayers) == 0) return;
  if (dirty_) return;  // the whole map is drawn at the next paint anyway
  // Only the squares where the location shows (and what of their neighbours its roads and
  // icons reach) are drawn again.
  const QRegion area = drawing_.LocationArea(drawState(), x, y);
  stale_ += area;
  update(area);
}

void MainMapWidget::setAgeClasses(std::vector<std::uint8_t> classes) {
  if (classes.size() != static_cast<std::size_t>(kLocations)) classes.clear();
  const std::vector<std::uint8_t>& old = drawing_.AgeClasses();
  if (classes == old) return;
  if (dirty_ || old.empty() || classes.empty()) {
    // The tint and its legend come or go: the whole map.
    drawing_.SetAgeClasses(std::move(classes));
    invalidate();
    return;
  }
  const ViewState state = drawState();
  const MapGeometry g = ComputeGeometry(state);
  QRegion changed;
  int squares = 0;
  for (int i = 0; i < kLocations; ++i) {
    if (old[static_cast<std::size_t>(i)] == classes[static_cast<std::size_t>(i)]) continue;
    const std::int32_t x = IndexX(i);
    const std::int32_t y = IndexY(i);
    if (!Shows(x, g.L, g.R + 1) || !Shows(y, g.T, g.B + 1)) continue;
    if (++squares > kMostAgedSquares) {
      drawing_.SetAgeClasses(std::move(classes));
      invalidate();
      return;
    }
    changed += drawing_.LocationArea(state, x, y);
  }
  drawing_.SetAgeClasses(std::move(classes));
  stale_ += changed;
  update(changed);
}

void MainMapWidget::locationsChanged(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& locations, int layers) {
  // Past a few hundred squares, drawing the whole map once costs less than drawing each
  // square's part.
  constexpr std::size_t kWholeFrom = 256;
  if (locations.size() >= kWholeFrom) {
    wholeMapChanged(layers);
    return;
  }
  for (const auto& [x, y] : locations) locationChanged(x, y, layers);
}

void MainMapWidget::viewChanged(int changes) {
  if ((changes & (ViewModel::kCentre | ViewModel::kScale)) != 0) {
    invalidate();
    return;
  }
  if ((changes & ViewModel::kCurrent) != 0) moveSelection();
  if ((changes & (ViewModel::kMarker | ViewModel::kFrame)) != 0) {
    // The portals show the frame of the last even tick: it changes when an even tick comes.
    const bool portals =
        (changes & ViewModel::kFrame) != 0 && model_.record().FrameCounter % 2 == 0;
    updateOverlay(portals);
  }
}

void MainMapWidget::moveSelection() {
  // Only the squares where the selection was and where it is now change: those parts are drawn
  // again, not the whole map (a click on a large map would draw millions of pixels).
  if (dirty_) return;  // the whole map is drawn at the next paint anyway
  const QRegion now = MainMapDrawing::SelectionArea(drawState());
  stale_ += selection_;
  stale_ += now;
  update(selection_ + now);
  selection_ = now;
}

void MainMapWidget::updateOverlay(bool portals) {
  if (dirty_) return;  // the whole map is shown at the next paint anyway
  const ViewState state = drawState();
  const QRegion pin = drawing_.OverlayRegion(document_.map(), state, false);
  QRegion changed = pin_ + pin;
  if (portals) changed += drawing_.OverlayRegion(document_.map(), state, true);
  update(changed);
  pin_ = pin;
}

int ViewRatio(const QWidget& widget) {
  // A fractional ratio takes the sharper pictures and lets the painter scale them down.
  return std::clamp(static_cast<int>(std::ceil(widget.devicePixelRatioF() - 0.01)), 1, 2);
}

void MainMapWidget::paintEvent(QPaintEvent* event) {
  const ViewState state = drawState();
  std::shared_ptr<const MapPalette> palette = settings_.palette(ViewRatio(*this));
  if (palette != drawing_.Palette()) {
    // Other colours, or another screen's ratio: the whole map in the new pictures.
    drawing_.SetPalette(std::move(palette));
    dirty_ = true;
  }
  const TMapParams& params = settings_.params();
  if (dirty_) {
    drawing_.DrawMap(document_.map(), params, state);
    pin_ = drawing_.OverlayRegion(document_.map(), state, false);
    selection_ = MainMapDrawing::SelectionArea(state);
    stale_ = QRegion();
    dirty_ = false;
  } else if (!stale_.isEmpty()) {
    for (const QRect& part : stale_) drawing_.DrawMapPart(document_.map(), params, state, part);
    stale_ = QRegion();
  }
  const MapGeometry g = ComputeGeometry(state);
  const QRect drawn(0, 0, g.drawWidth, g.drawHeight);
  const QRegion exposed = event->region() & drawn;
  QPainter painter(this);
  if (!exposed.isEmpty() && !paintDirectly(painter, exposed, state)) {
    // The drawing with the overlay over it, composed for each part to paint; at a fractional
    // ratio scaled smoothly, so that no thin line or stroke of a label drops out.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& part : exposed) {
      drawing_.ComposeMainMapPart(document_.map(), state, part, scratch_);
      painter.drawImage(QRectF(part), scratch_);
    }
  }
  // Beyond the drawing (a window larger than the map is ever drawn) the background shows.
  for (const QRect& rest : event->region().subtracted(QRegion(drawn))) {
    painter.fillRect(rest, QColor::fromRgb(kButtonFace));
  }
}

bool MainMapWidget::paintDirectly(QPainter& painter, const QRegion& exposed,
                                  const ViewState& state) {
  // The window's pixels are an image in memory (the backing store) of the drawing's own 32-bit
  // layout, at the drawing's ratio: the back buffer is copied straight into it and the overlay
  // drawn over it there, with no image between.
  QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* target = static_cast<QImage*>(device);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  const int ratio = drawing_.DevicePixelRatio();
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio ||
      t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) {
    return false;
  }
  const QPoint origin(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  // Written through its constant bits: asking for writable ones could detach the image from
  // the painter that is painting into it.
  raster::Surface whole;
  whole.bits = reinterpret_cast<QRgb*>(const_cast<uchar*>(target->constBits()));
  whole.stride = target->bytesPerLine() / 4;
  whole.w = target->width();
  whole.h = target->height();
  const raster::Pixels buffer = raster::PixelsOf(drawing_.BackBuffer());
  for (const QRect& part : exposed) {
    const QRect pixels =
        QRect(origin + part.topLeft() * ratio, part.size() * ratio) & QRect(0, 0, whole.w, whole.h);
    if (pixels.isEmpty()) continue;
    // The surface of this part alone, so that nothing drawn reaches beyond it.
    raster::Surface cut = whole;
    cut.bits = whole.Row(pixels.y()) + pixels.x();
    cut.w = pixels.width();
    cut.h = pixels.height();
    const QPoint from = pixels.topLeft() - origin;  // back buffer pixels
    raster::CopyBlock(cut, 0, 0, buffer, from.x(), from.y(), cut.w, cut.h);
    drawing_.DrawOverlay(document_.map(), state, cut, -from.x(), -from.y());
  }
  return true;
}

void MainMapWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dirty_ = true;
  emit resized();
}

void MainMapWidget::mousePressEvent(QMouseEvent* event) {
  navigator_.pressAt(EventArea::kMainMap, event->position().toPoint(), event->button());
}

void MainMapWidget::mouseReleaseEvent(QMouseEvent* event) {
  navigator_.releaseAt(EventArea::kMainMap, event->position().toPoint());
}

void MainMapWidget::mouseMoveEvent(QMouseEvent* event) {
  navigator_.pointerAt(EventArea::kMainMap, event->position().toPoint());
}

void MainMapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Both presses of the double click have come as presses already.
  navigator_.markAt(event->globalPosition().toPoint());
}

void MainMapWidget::wheelEvent(QWheelEvent* event) {
  navigator_.wheelTurned(event->angleDelta().y());
}

void MainMapWidget::keyPressEvent(QKeyEvent* event) {
  emit keyPressed(event->key());
  QWidget::keyPressEvent(event);
}

}  // namespace veldmap::ui
