/*
 * Lets the user name a rectangle of the map by two corner locations, or take the whole map.
 * VisiblePart turns the main view's edges into such a rectangle, fit to fill the corner boxes, and
 * Part reads the choice back from the controls. Both send their corners through NormalizeRect, so
 * the user may enter them in either order.
 */
#include "ui/exportdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace veldmap::ui {

ExportRect VisiblePart(const MapGeometry& g) {
  const auto clamp = [](std::int64_t v) {
    // The view can reach past the edge of the world: a left edge of -200 becomes -179. The clamp
    // runs on 64 bits, before the cast, so a far value cannot wrap around.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -179, 179));
  };
  return NormalizeRect({clamp(g.L), clamp(g.T), clamp(g.R), clamp(g.B)});
}

namespace {

QSpinBox* CoordinateBox(QWidget* parent, std::int32_t value) {
  auto* box = new QSpinBox(parent);
  // The range comes before the value, because QSpinBox clamps to its range and starts with 0 to
  // 99, where -50 would become 0.
  box->setRange(-179, 179);
  box->setValue(value);
  return box;
}

}  // namespace

ExportDialog::ExportDialog(const ExportRect& part, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Сохранить часть карты"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("x"), this), 0, 1, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("y"), this), 0, 2, Qt::AlignCenter);
  grid->addWidget(new QLabel(QString::fromUtf8("Первый угол"), this), 1, 0);
  grid->addWidget(new QLabel(QString::fromUtf8("Второй угол"), this), 2, 0);
  x1Box = CoordinateBox(this, part.X1);
  y1Box = CoordinateBox(this, part.Y1);
  x2Box = CoordinateBox(this, part.X2);
  y2Box = CoordinateBox(this, part.Y2);
  grid->addWidget(x1Box, 1, 1);
  grid->addWidget(y1Box, 1, 2);
  grid->addWidget(x2Box, 2, 1);
  grid->addWidget(y2Box, 2, 2);
  layout->addLayout(grid);
  wholeMapCheck = new QCheckBox(QString::fromUtf8("Вся карта"), this);
  layout->addWidget(wholeMapCheck);
  connect(wholeMapCheck, &QCheckBox::toggled, this, [this](bool whole) {
    // The boxes are only disabled and keep their numbers, so unchecking brings the earlier corners
    // back.
    for (QSpinBox* box : {x1Box, y1Box, x2Box, y2Box}) box->setEnabled(!whole);
  });
  auto* buttons = new QHBoxLayout;
  okButton = new QPushButton(QStringLiteral("ОК"), this);
  cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  layout->addLayout(buttons);
}

ExportRect ExportDialog::Part() const {
  if (wholeMapCheck->isChecked()) return kWholeWorld;
  return NormalizeRect({x1Box->value(), y1Box->value(), x2Box->value(), y2Box->value()});
}

}  // namespace veldmap::ui
