#pragma once

#include <QStatusBar>
#include <array>
#include <cstdint>

class QLabel;

namespace veldmap::ui {

// The status bar along the window's bottom, over the main map's lowest rows: the lines of the
// location under the pointer, then its x and y.
class StatusLine : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent);

  QLabel* panel(int i) const { return panels_[static_cast<std::size_t>(i)]; }

 public slots:
  void showDescriptions(const QString& text);
  void showLocation(std::int32_t x, std::int32_t y);

 private:
  std::array<QLabel*, 3> panels_{};
};

}  // namespace veldmap::ui
