#include "ui/recoveryjournal.h"

#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "files/mapfile.h"
#include "io/ioerror.h"
#include "ui/application.h"
#include "ui/mapdocument.h"
#include "ui/nativepath.h"
#include "ui/platform.h"

namespace veldmap::ui {
namespace {

// The layers a map file keeps: the route marks and the portal link table are not the player's
// work.
constexpr int kContentLayers = kAllLayers & ~(kRouteLayer | kPortalLinks);

// The description lines of a base go into the journal in slices of about this many bytes.
constexpr std::size_t kSliceBytes = 256 * 1024;

// A map given back whose file changed since is its own map, saved beside the file under this.
constexpr const char* kRecoveredSuffix = ".recovered.qdm";

QDateTime TimeOf(std::int64_t ns) {
  return QDateTime::fromMSecsSinceEpoch(ns / 1'000'000);
}

}  // namespace

RecoveryJournal::RecoveryJournal(MapDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
  connect(&document_, &MapDocument::locationChanged, this, &RecoveryJournal::locationChanged);
  connect(&document_, &MapDocument::opened, this, &RecoveryJournal::opened);
  // The clan's changes come as one batch; each location is kept as an edit's is.
  connect(&document_, &MapDocument::locationsChanged, this,
          [this](const std::vector<std::pair<std::int32_t, std::int32_t>>& locations, int layers) {
            for (const auto& [x, y] : locations) locationChanged(x, y, layers);
          });
  connect(&document_, &MapDocument::merged, this, &RecoveryJournal::journalWholeMap);
  // A step without a location is a merge.
  const auto merge = [this](const StepLocation& location) {
    if (!location) journalWholeMap();
  };
  connect(&document_, &MapDocument::stepUndone, this, merge);
  connect(&document_, &MapDocument::stepRedone, this, merge);
  connect(&document_, &MapDocument::modifiedChanged, this, &RecoveryJournal::modifiedChanged);
  connect(&document_, &MapDocument::fileNameChanged, this, &RecoveryJournal::fileNameChanged);
}

RecoveryJournal::~RecoveryJournal() = default;

QString RecoveryJournal::Folder() {
  return ProgramDataFolder() + QStringLiteral("/recovery");
}

std::string RecoveryJournal::mapPath() const {
  // A map without a map file is kept under the file it was opened from: offered when that file
  // is opened again, never as another map.
  const std::string& name =
      document_.fileName().empty() ? document_.openedFile() : document_.fileName();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  return error ? name : absolute.lexically_normal().string();
}

QString RecoveryJournal::journalPath() const {
  return writer_ ? FromNative(writer_->path()) : QString();
}

bool RecoveryJournal::waitWritten(std::chrono::milliseconds timeout) {
  if (!writer_) return !lost_;
  if (linesFrom_ < kLocations) appendLines(std::numeric_limits<std::size_t>::max());
  return writer_->WaitWritten(timeout);
}

void RecoveryJournal::locationChanged(std::int32_t x, std::int32_t y, int layers) {
  if ((layers & kContentLayers) == 0 || !document_.isModified() || !InGrid(x, y)) return;
  // The first change begins the journal with the whole map, this change included; so does the
  // first change after a journal whose write failed (a full disk).
  dropFailedWriter();
  if (!writer_) {
    begin();
    return;
  }
  records_.clear();
  recovery::AppendLocation(document_.map(), x, y, records_, false);
  writer_->Append(records_);
}

void RecoveryJournal::opened() {
  if (!document_.isModified()) {
    // A map read afresh: the file holds all of it.
    discard();
    file_ = recovery::StatFile(mapPath());
    return;
  }
  // A map set up whole with changes its file does not hold.
  journalWholeMap();
}

void RecoveryJournal::journalWholeMap() {
  if (!document_.isModified()) return;
  dropFailedWriter();
  if (!writer_) {
    begin();
    return;
  }
  appendBase();
}

void RecoveryJournal::modifiedChanged(bool modified) {
  if (modified) {
    begin();
  } else {
    // Saved, or back to what the file holds.
    discard();
    file_ = recovery::StatFile(mapPath());
  }
}

void RecoveryJournal::fileNameChanged() {
  file_ = recovery::StatFile(mapPath());
}

void RecoveryJournal::tellUnavailable(const std::string& error) {
  if (toldUnavailable_) return;
  toldUnavailable_ = true;
  emit unavailable(QString::fromUtf8("Восстановление после сбоя выключено. ") +
                   QString::fromStdString(error));
}

bool RecoveryJournal::dropFailedWriter() {
  if (!writer_) return false;
  const Message error = writer_->error();
  if (!error) return false;
  tellUnavailable(*error);
  // Given up: its file is kept when a write of it went through, as what it holds may still be
  // offered; its thread has ended its work, so letting go waits for nothing.
  if (!writer_->WroteAnything()) writer_->Remove();
  writer_.reset();
  lost_ = true;
  linesFrom_ = kLocations;
  return true;
}

bool RecoveryJournal::begin() {
  if (writer_) return true;
  const QString folder = Folder();
  Message error;
  std::error_code made;
  std::filesystem::create_directories(ToNative(folder), made);
  if (made) {
    error = fileio::FailureText(fileio::FileAction::kCreateFolder, ToNative(folder), made.value());
  } else {
    const std::string path = mapPath();
    const auto pid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    // The time too: a journal left by an earlier program of the same process id stays apart;
    // and a number, for a journal given up (its file kept) and begun anew in one millisecond.
    const std::string name = recovery::JournalPrefix(path) + std::to_string(pid) + "-" +
                             std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" +
                             std::to_string(++journalsBegun_) +
                             std::string(recovery::kJournalSuffix);
    auto writer = std::make_unique<recovery::JournalWriter>();
    error = writer->Create(ToNative(folder) + "/" + name, {path, file_, pid});
    if (!error) {
      writer_ = std::move(writer);
      lost_ = false;  // the new journal's base holds every change
    }
  }
  if (error) {
    tellUnavailable(*error);
    return false;
  }
  appendBase();
  return true;
}

void RecoveryJournal::appendBase() {
  records_.clear();
  recovery::AppendBaseInParts(document_.map(), records_, false);
  writer_->Append(records_);
  linesFrom_ = 0;
  nextLinesSlice();
}

void RecoveryJournal::appendLines(std::size_t budget) {
  records_.clear();
  linesFrom_ = recovery::AppendLines(document_.map(), linesFrom_, budget, records_, false);
  writer_->Append(records_);
}

void RecoveryJournal::nextLinesSlice() {
  if (dropFailedWriter() || !writer_ || linesFrom_ >= kLocations) return;
  appendLines(kSliceBytes);
  if (linesFrom_ < kLocations && !sliceScheduled_) {
    sliceScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      sliceScheduled_ = false;
      nextLinesSlice();
    });
  }
}

void RecoveryJournal::discard() {
  linesFrom_ = kLocations;
  lost_ = false;  // the file holds everything
  if (!writer_) return;
  writer_->Remove();
  // Kept until its last write is done: the window does not wait for it.
  std::erase_if(retired_, [](const auto& writer) { return writer->Finished(); });
  retired_.push_back(std::move(writer_));
}

std::vector<RecoveryJournal::LeftChanges> RecoveryJournal::leftInOtherMaps() const {
  const std::string path = mapPath();
  std::vector<LeftChanges> left;
  std::vector<std::string> named;
  // Newest first, so each map is named by its newest journal.
  for (const recovery::StaleJournal& journal :
       recovery::StaleJournal::FindAll(ToNative(Folder()))) {
    bool more = false;
    const std::optional<recovery::JournalHeader> header = journal.Header(&more);
    // A journal with nothing after its header holds no change.
    if (!header || !more) continue;
    const std::string& journalMap = header->mapPath;
    // This map's own journals are offered by offer().
    if (journalMap == path || journalMap == path + kRecoveredSuffix) continue;
    if (std::find(named.begin(), named.end(), journalMap) != named.end()) continue;
    named.push_back(journalMap);
    left.push_back({FromNative(journalMap), TimeOf(journal.modifiedNs())});
  }
  return left;
}

void RecoveryJournal::offer(Platform& platform, QWidget* parent) {
  const std::string path = mapPath();
  const std::string folder = ToNative(Folder());
  // The map file's own journals, and those of a map given back as its own map before.
  std::vector<recovery::StaleJournal> found = recovery::StaleJournal::Find(folder, path);
  for (recovery::StaleJournal& journal :
       recovery::StaleJournal::Find(folder, path + kRecoveredSuffix)) {
    found.push_back(std::move(journal));
  }
  for (recovery::StaleJournal& journal : found) {
    recovery::JournalContents contents = journal.Read();
    if (!contents.header) continue;
    const std::string& journalMap = contents.header->mapPath;
    if (journalMap != path && journalMap != path + kRecoveredSuffix) continue;
    if (!contents.map) {
      // Ended before it wrote anything after its header: it holds no change. One whose base
      // cannot be read is left alone.
      if (contents.records == 0 && !contents.torn) journal.Remove();
      continue;
    }
    const QDateTime when = TimeOf(journal.modifiedNs());
    const QString question = QString::fromUtf8("Карта ") + FromNative(path) +
                             QString::fromUtf8(
                                 " была закрыта без сохранения. Восстановить несохранённые "
                                 "изменения от ") +
                             when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                             QStringLiteral("?");
    if (platform.AskYesNo(parent, question) == Answer::kYes) {
      // Never replayed onto a file that changed since: then it is a map of its own.
      const bool fits = recovery::FileStillMatches(journalMap, contents.header->file);
      document_.adopt(std::move(contents.map));
      // A map opened from a file it is not saved to stays without a map file.
      if (!document_.fileName().empty()) {
        document_.setFileName(fits ? journalMap : journalMap + kRecoveredSuffix);
      }
      document_.setModified(true);
      if (!fits) {
        platform.ShowMessage(
            parent, QString::fromUtf8("Файл ") + QDir::toNativeSeparators(FromNative(journalMap)) +
                        QString::fromUtf8(" изменён после того, как были сделаны эти изменения: "
                                          "восстановленная карта будет сохранена как ") +
                        QDir::toNativeSeparators(FromNative(document_.fileName())));
      }
      // This program's journal holds the map now; the old one goes once that is on disk.
      if (writer_) writer_->RemoveAfterWrite(std::move(journal));
    } else {
      // Kept aside as a map the player can open, never offered again.
      const QString kept =
          QString::fromStdString(folder) + QStringLiteral("/") +
          QFileInfo(FromNative(journalMap)).completeBaseName() + QStringLiteral(".") +
          when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".qdm");
      std::string savedName;
      Message failed = SaveToFile(*contents.map, ToNative(kept), savedName);
      QString where = kept;
      if (!failed) {
        journal.Remove();
      } else {
        where = FromNative(journal.path()) + QStringLiteral(".kept");
        failed = journal.MoveTo(ToNative(where));
      }
      if (!failed) {
        platform.ShowMessage(parent,
                             QString::fromUtf8("Несохранённые изменения оставлены в файле ") +
                                 QDir::toNativeSeparators(where));
      } else {
        platform.ShowMessage(parent, QString::fromStdString(*failed));
      }
    }
    return;  // one question per map; an older journal waits for a later start
  }
}

}  // namespace veldmap::ui
