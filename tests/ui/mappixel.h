#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>

#include "ui/mainwindow.h"
#include "ui/navigator.h"

namespace veldmap::ui::testing {

// The middle of the main map's square that shows column `col` and row `row` (unwrapped), found
// through the window's own hit test; nothing when the square is not in view.
inline std::optional<QPoint> MapPixel(const MainWindow& window, std::int64_t col,
                                      std::int64_t row) {
  std::optional<int> left, right, top, bottom;
  for (int x = kLeftColumn + 1; x < window.width(); ++x) {
    if (window.navigator().columnAt(x) != col) continue;
    if (!left) left = x;
    right = x;
  }
  for (int y = 21; y < window.height(); ++y) {
    if (window.navigator().rowAt(y) != row) continue;
    if (!top) top = y;
    bottom = y;
  }
  if (!left || !top) return std::nullopt;
  return QPoint((*left + *right) / 2, (*top + *bottom) / 2);
}

}  // namespace veldmap::ui::testing
