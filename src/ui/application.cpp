#include "ui/application.h"

#include <QApplication>
#include <QFileInfo>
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

// The program's icon as installed in the hicolor theme: its picture files looked up directly in
// the folders the theme lives in (the user's, the system's, and the one beside the installed
// program), not through the theme's index, whose reading cost a start some 9 ms. None in a
// build folder.
QIcon InstalledIcon() {
  QStringList shares = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  shares << QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString name = QStringLiteral("/icons/hicolor/%1x%1/apps/veldmap.png").arg(side);
    for (const QString& share : shares) {
      if (QFileInfo::exists(share + name)) {
        // The size given, so that no file is read before the icon is drawn.
        icon.addFile(share + name, QSize(side, side));
        break;
      }
    }
  }
  return icon;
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
  QApplication::setWindowIcon(InstalledIcon());
  InstallQtTranslations();
}

}  // namespace veldmap::ui
