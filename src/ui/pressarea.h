#pragma once

#include <QLabel>

namespace veldmap::ui {

// A plain area that reports where it was pressed: the inspector's panel (road links), the ground
// buttons and the marker picker. It shows a caption or a picture like a label.
class PressArea : public QLabel {
  Q_OBJECT
 public:
  explicit PressArea(QWidget* parent = nullptr);

 signals:
  // A press at `pos`, in this area's own pixels.
  void pressed(QPoint pos, Qt::MouseButton button);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace veldmap::ui
