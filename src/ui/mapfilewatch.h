#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <string>

#include "files/filestamp.h"

namespace veldmap::ui {

// Keeps the map file as this program last read it or wrote it (its size, time and checksum) and
// watches it on disk, so that another program's write is neither overwritten blindly nor missed.
// It asks nothing itself: the window asks before a save replaces a changed file, and is told
// when the file changes on disk.
class MapFileWatch : public QObject {
  Q_OBJECT
 public:
  explicit MapFileWatch(QObject* parent = nullptr);

  // The file `path` (native) was just read or written by this program: it is stamped as it is
  // now and watched from here on. An empty path stops the watch.
  void remember(const std::string& path);
  const std::string& path() const { return path_; }
  // True when a save to `path` would replace a file that another program wrote since this
  // program last read or wrote it. A file that is not there replaces nothing; a file the
  // program never knew (another name) is asked about by the save dialog.
  bool replacesChangedFile(const std::string& path) const;
  // Looks at the file at once, as a change on disk does after a short wait.
  void check();

 signals:
  // The file on disk is no longer what this program last read or wrote, and this change has not
  // been told before (each change is told once).
  void changedOnDisk();

 private:
  void rewatch();

  QFileSystemWatcher watcher_;
  QTimer settle_;  // the bursts of events of one write come as one
  std::string path_;
  FileStamp stamp_;
  FileStamp told_;  // the file as it was when last told
  bool toldAny_ = false;
};

}  // namespace veldmap::ui
