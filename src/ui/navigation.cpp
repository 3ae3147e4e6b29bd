// Moving around: mouse presses, drags, the wheel, the arrow keys, typed coordinates, the marked
// location, and the status bar that follows the pointer.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "model/locationkey.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"
#include "ui/mainwindow.h"

namespace veldmap::ui {
namespace {

// The mini-map's hit area is strict on all four sides.
bool OnMiniMap(QPoint pos) {
  return pos.x() > 10 && pos.x() < 370 && pos.y() > 35 && pos.y() < 395;
}

// Typed or stepped coordinates stay in -179..180; they never wrap.
std::int32_t ClampCoord(std::int64_t value) {
  if (value <= kMinCoord) return kMinCoord + 1;
  if (value >= kMaxCoord) return kMaxCoord;
  return static_cast<std::int32_t>(value);
}

// The view centre moves without wrapping; it stays a 32-bit value however far it is dragged.
std::int32_t Shifted(std::int32_t value, std::int64_t delta) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value) + delta);
}

// A coordinate box's text that ends the typing without any change.
bool IsUnfinished(const QString& text) {
  return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+");
}

}  // namespace

std::int64_t MainWindow::ColumnAt(int x) const {
  const MapGeometry g = ComputeGeometry(CurrentViewState());
  return g.L + (static_cast<std::int64_t>(x) - (kLeftColumn + kMarginLeft)) / g.S;
}

std::int64_t MainWindow::RowAt(int y) const {
  const MapGeometry g = ComputeGeometry(CurrentViewState());
  return g.T + (static_cast<std::int64_t>(y) - kMarginTop) / g.S;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  pressAt(event->position().toPoint(), event->button());
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  releaseAt(event->position().toPoint());
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  pointerAt(event->position().toPoint());
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Both presses of the double click have come as presses already.
  markAt(event->globalPosition().toPoint());
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  const int steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) wheelSteps(steps);
  event->ignore();
}

void MainWindow::pressAt(QPoint pos, Qt::MouseButton button) {
  TakeFocus();
  if (OnMiniMap(pos)) {
    ViewX = CurrentX = pos.x() - 190;
    ViewY = CurrentY = pos.y() - 215;
    PaintMiniMap();
    DrawMap();
    ShowLocation();
    return;
  }
  if (pos.x() <= 280 || pos.y() <= 20) return;
  if (button == Qt::LeftButton) {
    CurrentX = NormalizeCoord(ColumnAt(pos.x()));
    CurrentY = NormalizeCoord(RowAt(pos.y()));
    DrawMap();
    ShowLocation();
  } else if (button == Qt::RightButton) {
    openContextMenu(pos);
  }
}

void MainWindow::releaseAt(QPoint pos) {
  if (pos.x() <= kLeftColumn || pos.y() <= 0) return;
  const std::int64_t dx = ColumnAt(pos.x()) - CurrentX;
  const std::int64_t dy = RowAt(pos.y()) - CurrentY;
  if (std::llabs(dx) < 2 && std::llabs(dy) < 2) return;
  ViewX = Shifted(ViewX, -dx);
  ViewY = Shifted(ViewY, -dy);
  PaintMiniMap();
  DrawMap();
  ShowLocation();
}

void MainWindow::pointerAt(QPoint pos) {
  std::int32_t x = 181;
  std::int32_t y = 0;
  if (pos.x() > 370 && pos.y() > 20) {
    x = NormalizeCoord(ColumnAt(pos.x()));
    y = NormalizeCoord(RowAt(pos.y()));
    QString text;
    for (std::string_view line : Map->Descriptions(x, y)) {
      text += QLatin1Char(' ') + QString::fromUtf8(Cp1251ToUtf8(line));
    }
    statusPanels[0]->setText(text);
  }
  if (OnMiniMap(pos)) {
    x = pos.x() - 190;
    y = pos.y() - 215;
  }
  if (x > kMaxCoord) return;
  setWindowTitle(QString::fromLatin1(LocationKey(x, y)));
  statusPanels[1]->setText(QString::number(x));
  statusPanels[2]->setText(QString::number(y));
}

void MainWindow::wheelSteps(int steps) {
  // A step down moves the view toward smaller y, a step up toward larger y; both wrap.
  for (; steps > 0; --steps) ViewY = NormalizeCoord(static_cast<std::int64_t>(ViewY) + 1);
  for (; steps < 0; ++steps) ViewY = NormalizeCoord(static_cast<std::int64_t>(ViewY) - 1);
  PaintWindow();
}

void MainWindow::markAt(QPoint screenPos) {
  // Measured from the outer frame, as the pointer's screen position and the window's outer
  // rectangle give it: nothing left of the map area or in the top rows is marked.
  const QRect frame = frameGeometry();
  if (screenPos.x() - frame.left() > 385 &&
      screenPos.y() - frame.top() - frame.height() + height() > 20) {
    MarkerX = CurrentX;
    MarkerY = CurrentY;
  }
}

void MainWindow::moveCurrentByKey(int key) {
  std::int64_t x = CurrentX;
  std::int64_t y = CurrentY;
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
      return;
  }
  // The scroll limits come from the view before it moves. The half width counts from column
  // 271, so the current location may step a column or two past the visible edge first.
  const std::int64_t s = ComputeGeometry(CurrentViewState()).S;
  const std::int64_t hw = (static_cast<std::int64_t>(width()) - 271) / (2 * s);
  const std::int64_t hh = static_cast<std::int64_t>(height()) / (2 * s);
  const std::int64_t left = ViewX - hw + 1;
  const std::int64_t right = ViewX + hw - 2;
  const std::int64_t top = ViewY - hh + 1;
  const std::int64_t bottom = ViewY + hh - 2;
  CurrentX = ClampCoord(x);
  CurrentY = ClampCoord(y);
  if (left > CurrentX) {
    ViewX = Shifted(ViewX, -1);
    PaintMiniMap();
  }
  if (right < CurrentX) {
    ViewX = Shifted(ViewX, 1);
    PaintMiniMap();
  }
  if (top > CurrentY) {
    ViewY = Shifted(ViewY, -1);
    PaintMiniMap();
  }
  if (bottom < CurrentY) {
    ViewY = Shifted(ViewY, 1);
    PaintMiniMap();
  }
  DrawMap();
  ShowLocation();
}

void MainWindow::takeTypedCoordinates() {
  if (Updating) return;
  const std::int32_t oldX = CurrentX;
  const std::int32_t oldY = CurrentY;
  const QString xText = xEdit->text();
  if (IsUnfinished(xText)) return;
  // Clamped at once: an x taken while eY is still empty is a location too.
  CurrentX = ClampCoord(ParseWholeNumber(Utf8ToCp1251(xText.toStdString())).value_or(oldX));
  const QString yText = yEdit->text();
  if (IsUnfinished(yText)) return;
  CurrentY = ParseWholeNumber(Utf8ToCp1251(yText.toStdString())).value_or(oldY);
  CurrentY = ClampCoord(CurrentY);
  ViewX = CurrentX;
  ViewY = CurrentY;
  BuildMiniMap();
  PaintWindow();
  ShowLocation();
}

void MainWindow::goToMarker() {
  Updating = true;
  xEdit->setText(QString::number(MarkerX));
  yEdit->setText(QString::number(MarkerY));
  Updating = false;
  takeTypedCoordinates();
}

}  // namespace veldmap::ui
