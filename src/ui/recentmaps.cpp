/*
 * Keeps a short list of map paths in QSettings and reads it afresh on each call, so the object has
 * no state of its own. Adding a path changes the cleaned stored list and writes it back whole. The
 * list for display is the same one, filtered by what is on disk at that moment.
 */
#include "ui/recentmaps.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "io/ioerror.h"

namespace veldmap::ui {
namespace {

constexpr auto kKey = QLatin1String("recentMaps");

}  // namespace

QString RecentMaps::add(const QString& path) {
  if (path.isEmpty()) return {};
  const QString entry = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList list = kept();
  // Removing before prepending moves a known path to the front instead of listing it twice. The
  // match is by text, so a symbolic link to the same file is an entry of its own.
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > kKept) list.removeLast();
  QSettings settings;
  settings.setValue(kKey, list);
  // setValue may leave the change in memory; sync writes it now, so that status() can tell of a
  // failed write.
  settings.sync();
  if (settings.status() == QSettings::NoError) return {};
  // QSettings keeps no system error: its own status is all there is to tell.
  const char* reason = settings.status() == QSettings::FormatError
                           ? "файл повреждён"
                           : "нет доступа к файлу или его папке";
  return QString::fromStdString(
      fileio::FailureText(fileio::FileAction::kWrite, settings.fileName().toStdString(), reason));
}

QStringList RecentMaps::paths() const {
  QStringList shown;
  for (const QString& path : kept()) {
    if (QFileInfo(path).isFile()) shown.push_back(path);
  }
  return shown;
}

QStringList RecentMaps::kept() const {
  const QSettings settings;
  QStringList list = settings.value(kKey).toStringList();
  list.removeAll(QString());
  if (list.size() > kKept) list = list.mid(0, kKept);
  return list;
}

}  // namespace veldmap::ui
