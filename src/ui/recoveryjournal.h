#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/recovery.h"
#include "model/tmap.h"

class QWidget;

namespace veldmap::ui {

class MapDocument;
class Platform;

// Keeps the document's unsaved changes where the next start finds them, should this program be
// killed: a journal per running program in the user's data folder ("recovery", keyed by the map
// file's absolute path, or by the file a map without one was opened from). It follows the document
// by its signals alone: while the map is modified every change of a location goes into the journal
// (encoded here, written and synced by the journal's thread at most once a second), a merge (done,
// taken back or made again) starts it with the whole map anew, and once the map is saved or opened
// afresh the journal goes.
class RecoveryJournal : public QObject {
  Q_OBJECT
 public:
  explicit RecoveryJournal(MapDocument& document, QObject* parent = nullptr);
  ~RecoveryJournal() override;  // keeps what is written: only the player's word removes it

  // The folder of the journals: ProgramDataFolder() + "/recovery".
  static QString Folder();

  // After the document's map file became the current map (start-up, open): when a program that
  // ended without saving left a journal for it, asks whether to take it back. Yes shows that map,
  // modified (under the map file's name + ".recovered.qdm" when the file changed since, which a
  // message says); No
  // keeps it aside as a map file with its date in the recovery folder and says so.
  void offer(Platform& platform, QWidget* parent);
  // A map other than this one whose program ended with unsaved changes in a journal.
  struct LeftChanges {
    QString mapFile;  // its full path
    QDateTime when;   // the journal's last write
  };
  // Those maps, newest first, each once; journals a running program holds are not among them.
  std::vector<LeftChanges> leftInOtherMaps() const;

  // The map's changes may be dropped (the player said so, or they are saved): the journal goes.
  void discard();

  // The journal being written, if any.
  QString journalPath() const;
  // Waits until everything journalled so far is on disk (the tests, the benchmarks); true when
  // there is nothing to wait for, false when a journal given up since the last one began held
  // changes that are not on disk.
  bool waitWritten(std::chrono::milliseconds timeout);

 signals:
  // A journal could not be written: said once a run, for the status bar.
  void unavailable(const QString& text);

 private:
  void locationChanged(std::int32_t x, std::int32_t y, int layers);
  // The map was taken whole: unmodified, it is what its file holds.
  void opened();
  // The map may have changed anywhere (a merge): while modified, the journal holds it anew.
  void journalWholeMap();
  void modifiedChanged(bool modified);
  void fileNameChanged();
  // Begins a journal with the whole map as its base; false when none could be made.
  bool begin();
  // A journal whose write failed is let go of (and said once); true when one was.
  bool dropFailedWriter();
  void tellUnavailable(const std::string& error);
  // Starts the whole map anew in the journal: its layers now, its lines in slices while the
  // window is idle (each a fraction of a millisecond, however large the map).
  void appendBase();
  void appendLines(std::size_t budget);
  void nextLinesSlice();
  std::string mapPath() const;

  MapDocument& document_;
  std::unique_ptr<recovery::JournalWriter> writer_;
  // Removed journals whose thread may still be ending a write.
  std::vector<std::unique_ptr<recovery::JournalWriter>> retired_;
  // The map file as the map was last read from it or saved to it.
  recovery::FileIdentity file_;
  std::string records_;         // encoding buffer, reused
  int linesFrom_ = kLocations;  // the base's lines still to journal begin here
  bool sliceScheduled_ = false;
  bool toldUnavailable_ = false;
  bool lost_ = false;  // a journal was given up with changes not on disk, none begun since
  int journalsBegun_ = 0;
};

}  // namespace veldmap::ui
