#include "ui/mapfilewatch.h"

#include <QFileInfo>

#include "ui/nativepath.h"

namespace veldmap::ui {
namespace {

// Milliseconds between a change on disk and the look at the file: a write in several steps
// (the new file, the backup, the rename) is looked at once it is over.
constexpr int kSettleTime = 150;

}  // namespace

MapFileWatch::MapFileWatch(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleTime);
  connect(&settle_, &QTimer::timeout, this, &MapFileWatch::check);
  // A save that writes a new file and renames it over the old one ends the watch of the file:
  // the folder tells of the new one, which is watched again.
  const auto changed = [this] {
    rewatch();
    settle_.start();
  };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void MapFileWatch::remember(const std::string& path) {
  if (path != path_) {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    path_ = path;
  }
  stamp_ = StampFile(path_);
  toldAny_ = false;
  if (path_.empty()) return;
  const QString folder = QFileInfo(FromNative(path_)).absolutePath();
  if (!watcher_.directories().contains(folder) && QFileInfo::exists(folder)) {
    watcher_.addPath(folder);
  }
  rewatch();
}

void MapFileWatch::rewatch() {
  if (path_.empty()) return;
  const QString file = FromNative(path_);
  if (!watcher_.files().contains(file) && QFileInfo::exists(file)) watcher_.addPath(file);
}

bool MapFileWatch::replacesChangedFile(const std::string& path) const {
  if (path != path_ || path_.empty()) return false;
  return QFileInfo::exists(FromNative(path_)) && FileChangedSince(path_, stamp_);
}

void MapFileWatch::check() {
  if (path_.empty() || !FileChangedSince(path_, stamp_)) return;
  const FileStamp now = StampFile(path_);
  // Gone, or half written: the next event tells of the file that comes.
  if (!now.exists) return;
  if (toldAny_ && now == told_) return;
  told_ = now;
  toldAny_ = true;
  emit changedOnDisk();
}

}  // namespace veldmap::ui
