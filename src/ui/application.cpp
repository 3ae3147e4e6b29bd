#include "ui/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

namespace veldmap::ui {
namespace {

// Qt's Russian texts: "qtbase_ru" holds those of the widgets and dialogs; "qt_ru", where the
// system has it, gathers the other modules'. A missing file leaves Qt's English, nothing else.
void InstallQtTranslations() {
  static const QCoreApplication* installedFor = nullptr;
  if (installedFor == QCoreApplication::instance()) return;
  installedFor = QCoreApplication::instance();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qt_ru", "qtbase_ru"}) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLatin1String(name), folder)) {
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

}  // namespace

QString VersionText() {
  return QStringLiteral(VELDMAP_VERSION_TEXT);
}

void SetProgramIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("veldmap"));
  QCoreApplication::setApplicationName(QStringLiteral("veldmap"));
  QCoreApplication::setApplicationVersion(VersionText());
  // Desktops match the window to the installed desktop entry, and so to its icon, by this name.
  QApplication::setDesktopFileName(QStringLiteral("veldmap"));
}

QString ProgramDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/veldmap");
}

void ApplyProgramLook() {
  QApplication::setApplicationDisplayName(QStringLiteral("Veldmark Map"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  // The installed icon, where the program was installed; none in a build folder.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("veldmap")));
  InstallQtTranslations();
}

}  // namespace veldmap::ui
