#include "ui/application.h"

#include <QApplication>
#include <QFont>

namespace veldmap::ui {

void ApplyProgramLook() {
  QApplication::setApplicationDisplayName(QStringLiteral("Veldmark Map"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
}

}  // namespace veldmap::ui
