/*
 * Reports every mouse press as a signal and accepts it, so the parent widget doesn't get it.
 */
#include "ui/pressarea.h"

#include <QMouseEvent>

namespace veldmap::ui {

PressArea::PressArea(QWidget* parent) : QLabel(parent) {}

void PressArea::mousePressEvent(QMouseEvent* event) {
  emit pressed(event->position().toPoint(), event->button());
  event->accept();
}

}  // namespace veldmap::ui
