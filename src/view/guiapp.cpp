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

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a cache for the whole run that the leak checker cannot see a pointer to.
// It is allocated once, inside the system library, whenever a label font is looked up.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
