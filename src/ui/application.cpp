#include "ui/application.h"

#include <QApplication>
#include <QFont>

namespace veldmap::ui {

void ApplyProgramLook() {
  QApplication::setApplicationDisplayName(QStringLiteral("Veldmark Map"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
}

void EnsureWidgetApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "veldmap";
  static char* argv[] = {name, nullptr};
  // Kept for the whole run: Qt's own shutdown order makes destroying it at exit fragile.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  ApplyProgramLook();
}

}  // namespace veldmap::ui
