#include "view/guiapp.h"

#include <QGuiApplication>

namespace veldmap {

void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "veldmap";
  static char* argv[] = {name, nullptr};
  // Kept for the whole run: Qt's own shutdown order makes destroying it at exit fragile.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace veldmap
