#include "ui/navigator.h"

#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>

#include "model/locationkey.h"
#include "ui/mainmapwidget.h"
#include "ui/mapdocument.h"
#include "ui/viewmodel.h"
#include "ui/widgettext.h"
#include "view/geometry.h"

namespace veldmap::ui {
namespace {

// Where each area's (0, 0) lies in the window.
QPoint Origin(EventArea area) {
  switch (area) {
    case EventArea::kMainMap:
      return {WindowLayout::kMainMapLeft, WindowLayout::kMainMapTop};
    case EventArea::kMiniMap:
      return {WindowLayout::kMiniPanelLeft, WindowLayout::kMiniPanelTop};
    case EventArea::kFace:
      break;
  }
  return {0, 0};
}

// The view centre moves without wrapping; it stays a 32-bit value however far it is dragged.
std::int32_t Shifted(std::int32_t value, std::int64_t delta) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value) + delta);
}

}  // namespace

Navigator::Navigator(const MapDocument& document, ViewModel& model, QWidget& window)
    : QObject(&window), document_(document), model_(model), window_(window) {}

ViewState Navigator::mapState() const {
  return mainMap_ != nullptr ? mainMap_->drawState()
                             : model_.drawState(window_.width(), window_.height());
}

std::int64_t Navigator::columnAt(int x) const {
  const MapGeometry g = ComputeGeometry(mapState());
  return g.L + (static_cast<std::int64_t>(x) - (WindowLayout::kMainMapLeft + kMarginLeft)) / g.S;
}

std::int64_t Navigator::rowAt(int y) const {
  const MapGeometry g = ComputeGeometry(mapState());
  return g.T + (static_cast<std::int64_t>(y) - (WindowLayout::kMainMapTop + kMarginTop)) / g.S;
}

void Navigator::pressAt(EventArea area, QPoint pos, Qt::MouseButton button) {
  pressInWindow(pos + Origin(area), button);
}

void Navigator::releaseAt(EventArea area, QPoint pos) {
  releaseInWindow(pos + Origin(area));
}

void Navigator::pointerAt(EventArea area, QPoint pos) {
  pointerInWindow(pos + Origin(area));
}

void Navigator::wheelTurned(int angle) {
  wheelRemainder_ += angle;
  const int steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) wheelSteps(steps);
}

void Navigator::pressInWindow(QPoint pos, Qt::MouseButton button) {
  const ViewRecord& r = model_.record();
  if (OnMiniMap(pos.x(), pos.y())) {
    const GridPoint at = MiniMapLocationAt(pos.x(), pos.y());
    model_.goTo(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y));
    emit captionChanged(QStringLiteral("%1 : %2").arg(r.CurrentX).arg(r.CurrentY));
    return;
  }
  // Right of the tool row's buttons and below them: the main map, and the bare strips beside
  // and below the mini-map.
  if (pos.x() <= WindowLayout::kPressLeft || pos.y() <= WindowLayout::kRulesTop) return;
  if (button == Qt::LeftButton) {
    model_.setCurrent(NormalizeCoord(columnAt(pos.x())), NormalizeCoord(rowAt(pos.y())));
    emit captionChanged(QStringLiteral("%1 : %2").arg(r.CurrentX).arg(r.CurrentY));
  } else if (button == Qt::RightButton) {
    emit locationMenuRequested(pos, NormalizeCoord(columnAt(pos.x())),
                               NormalizeCoord(rowAt(pos.y())));
  }
}

void Navigator::releaseInWindow(QPoint pos) {
  if (pos.x() <= WindowLayout::kMainMapLeft || pos.y() <= WindowLayout::kMainMapTop) return;
  const ViewRecord& r = model_.record();
  const std::int64_t dx = columnAt(pos.x()) - r.CurrentX;
  const std::int64_t dy = rowAt(pos.y()) - r.CurrentY;
  if (std::llabs(dx) < 2 && std::llabs(dy) < 2) return;
  model_.setCentre(Shifted(r.ViewX, -dx), Shifted(r.ViewY, -dy));
  emit captionChanged(QStringLiteral("%1 : %2").arg(r.CurrentX).arg(r.CurrentY));
}

void Navigator::pointerInWindow(QPoint pos) {
  std::int32_t x = 181;
  std::int32_t y = 0;
  if (pos.x() > WindowLayout::kPointerLeft && pos.y() > WindowLayout::kRulesTop) {
    x = NormalizeCoord(columnAt(pos.x()));
    y = NormalizeCoord(rowAt(pos.y()));
    QString text;
    for (std::string_view line : document_.map().Descriptions(x, y)) {
      text += QLatin1Char(' ') + FromCp1251(line);
    }
    emit descriptionsUnderPointer(text);
  }
  if (OnMiniMap(pos.x(), pos.y())) {
    const GridPoint at = MiniMapLocationAt(pos.x(), pos.y());
    x = static_cast<std::int32_t>(at.x);
    y = static_cast<std::int32_t>(at.y);
  }
  if (x > kMaxCoord) return;
  emit captionChanged(QString::fromLatin1(LocationKey(x, y)));
  emit locationUnderPointer(x, y);
}

void Navigator::wheelSteps(int steps) {
  // A step down moves the view toward smaller y, a step up toward larger y; both wrap.
  std::int32_t y = model_.record().ViewY;
  for (; steps > 0; --steps) y = NormalizeCoord(static_cast<std::int64_t>(y) + 1);
  for (; steps < 0; ++steps) y = NormalizeCoord(static_cast<std::int64_t>(y) - 1);
  model_.setCentre(model_.record().ViewX, y);
}

void Navigator::markAt(QPoint screenPos) {
  // Measured from the outer frame, as the pointer's screen position and the window's outer
  // rectangle give it: nothing left of the map area or in the top rows is marked.
  const QRect frame = window_.frameGeometry();
  if (screenPos.x() - frame.left() > WindowLayout::kMarkLeft &&
      screenPos.y() - frame.top() - frame.height() + window_.height() > WindowLayout::kRulesTop) {
    model_.setMarker(model_.record().CurrentX, model_.record().CurrentY);
  }
}

bool Navigator::moveCurrentByKey(int key) {
  const ViewRecord& r = model_.record();
  std::int64_t x = r.CurrentX;
  std::int64_t y = r.CurrentY;
  switch (key) {
    case Qt::Key_Left:
      --x;
      break;
    case Qt::Key_Up:
      --y;
      break;
    case Qt::Key_Right:
      ++x;
      break;
    case Qt::Key_Down:
      ++y;
      break;
    default:
      return false;
  }
  // The scroll limits come from the view before it moves. The half width counts from column
  // 271, so the current location may step a column or two past the visible edge first.
  const ViewState state = mapState();
  const std::int64_t s = ComputeGeometry(state).S;
  const std::int64_t hw =
      (static_cast<std::int64_t>(state.clientWidth) - WindowLayout::kKeyScrollLeft) / (2 * s);
  const std::int64_t hh = static_cast<std::int64_t>(state.clientHeight) / (2 * s);
  const std::int64_t left = r.ViewX - hw + 1;
  const std::int64_t right = r.ViewX + hw - 2;
  const std::int64_t top = r.ViewY - hh + 1;
  const std::int64_t bottom = r.ViewY + hh - 2;
  const std::int32_t currentX = ClampCoord(x);
  const std::int32_t currentY = ClampCoord(y);
  std::int32_t viewX = r.ViewX;
  std::int32_t viewY = r.ViewY;
  if (left > currentX) viewX = Shifted(viewX, -1);
  if (right < currentX) viewX = Shifted(viewX, 1);
  if (top > currentY) viewY = Shifted(viewY, -1);
  if (bottom < currentY) viewY = Shifted(viewY, 1);
  model_.setCentre(viewX, viewY);
  model_.setCurrent(currentX, currentY);
  emit captionChanged(QStringLiteral("%1 : %2").arg(r.CurrentX).arg(r.CurrentY));
  return true;
}

}  // namespace veldmap::ui
