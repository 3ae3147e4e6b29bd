#pragma once

#include <QString>
#include <QStringList>

namespace veldmap::ui {

// The maps last opened or saved, for the open button's list. They are kept per user in the
// program's QSettings (under the program's identity, see SetProgramIdentity), not in
// "config.cfg", whose lines stay as they are.
class RecentMaps {
 public:
  static constexpr int kKept = 8;

  // Puts `path` first; an earlier entry of the same file goes, and only the newest kKept stay.
  // The path is kept absolute, so the list means the same from any folder. Returns the player's
  // text when the list could not be written (empty when it was).
  QString add(const QString& path);

  // The kept paths, newest first, those whose file is missing left out (a file that comes back
  // shows again).
  QStringList paths() const;

  // Every kept path, missing files too, newest first.
  QStringList kept() const;
};

}  // namespace veldmap::ui
