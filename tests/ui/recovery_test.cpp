// Recovery after a crash, with real processes: recovery_child edits its map through the window's
// widgets, merges a file and is killed with SIGKILL; then the window starts again here, in the
// same folder with the same per-user folders, and the question is answered.
#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "clan/store.h"
#include "clantesting.h"
#include "files/recovery.h"
#include "model/mapcontent.h"
#include "support/samplemap.h"
#include "support/testfiles.h"
#include "ui/clansession.h"
#include "ui/clansettings.h"
#include "ui/recoveryjournal.h"
#include "ui/statusline.h"
#include "windowfixture.h"

#include <sys/resource.h>

namespace veldmap::ui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kQuestionStart = "Карта ";
const char* const kQuestionMiddle =
    " была закрыта без сохранения. Восстановить несохранённые изменения от ";

class RecoveryTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    fs::remove_all(RecoveryFolder());
    WriteMap("map.qdm", [](TMap& m) {
      m.SetTerrain(3, 4, 1);
      m.SetTerrain(0, 0, 3);
      m.Descriptions(0, 0).Assign({"база"});
    });
    WriteMap("friend.qdm", [](TMap& m) {
      m.SetTerrain(20, 20, 2);
      m.SetBuildings(20, 20, kLab);
      m.SetRadiation(21, 20, 5);
    });
  }
  void TearDown() override {
    if (child_ && child_->state() != QProcess::NotRunning) Kill();
    WindowFixture::TearDown();
    fs::remove_all(RecoveryFolder());
  }

  static std::string RecoveryFolder() {
    return QFile::encodeName(RecoveryJournal::Folder()).toStdString();
  }
  void WriteMap(const std::string& name, const std::function<void(TMap&)>& fill) {
    auto map = std::make_unique<TMap>();
    fill(*map);
    std::string fileName;
    ASSERT_FALSE(SaveToFile(*map, Path(name), fileName).has_value());
  }
  std::unique_ptr<TMap> ReadMap(const std::string& name) {
    auto map = std::make_unique<TMap>();
    std::string fileName;
    EXPECT_FALSE(LoadFromFile(*map, Path(name), {}, fileName).has_value()) << name;
    return map;
  }
  // Compares location by location, naming the first that differs.
  static void ExpectSameMap(const TMap& actual, const TMap& expected) {
    for (int i = 0; i < kLocations; ++i) {
      if (!SameLocation(actual, expected, IndexX(i), IndexY(i))) {
        ADD_FAILURE() << "location " << IndexX(i) << "/" << IndexY(i) << " differs";
        return;
      }
    }
  }

  // Starts recovery_child in the test's folder (or in `folder`, on its "map.qdm") and waits
  // until its journal is on disk.
  void StartChild(const QString& folder = QString()) {
    child_ = std::make_unique<QProcess>();
    child_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child_->start(
        QStringLiteral(VELDMAP_RECOVERY_CHILD),
        {folder.isEmpty() ? Folder() : folder, QString::fromStdString(Path("friend.qdm"))});
    ASSERT_TRUE(child_->waitForStarted(30000));
    while (!child_->canReadLine()) {
      ASSERT_TRUE(child_->waitForReadyRead(120000)) << "the child ended: " << child_->exitCode();
    }
    const QString line = QString::fromLocal8Bit(child_->readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("ready "))) << line.toStdString();
    journal_ = QFile::encodeName(line.mid(6)).toStdString();
    ASSERT_TRUE(fs::exists(journal_));
  }
  void Kill() {
    ::kill(static_cast<pid_t>(child_->processId()), SIGKILL);
    ASSERT_TRUE(child_->waitForFinished(30000));
    EXPECT_EQ(child_->exitStatus(), QProcess::CrashExit);
  }
  std::vector<PlatformCall> Questions() const { return platform.CallsOf("question"); }
  QString StatusMessage() const { return Find<QStatusBar>("statusBar")->currentMessage(); }
  // The other maps' changes the information window lists.
  QStringList LeftMapsListed() {
    QStringList lines;
    bool listed = false;
    platform.dialogScripts.push_back([&](QDialog& dialog) {
      if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("leftMapsList"))) {
        listed = true;
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text());
      }
      return int(QDialog::Accepted);
    });
    window->showStatistics();
    EXPECT_EQ(listed, !lines.isEmpty());
    return lines;
  }
  // A journal of the map file `name` left by a program that has ended: its header and, unless
  // `headerOnly`, the map of that file.
  void WriteLeftJournal(const std::string& name, std::uint32_t pid, bool headerOnly = false) {
    fs::create_directories(RecoveryFolder());
    const std::string mapPath = Path(name);
    std::string bytes(recovery::kJournalMagic);
    recovery::AppendHeader({mapPath, recovery::StatFile(mapPath), pid}, bytes);
    if (!headerOnly) recovery::AppendBase(*ReadMap(name), bytes);
    veldmap::test::WriteBytes(RecoveryFolder() + "/" + recovery::JournalName(mapPath, pid), bytes);
  }
  std::vector<fs::path> RecoveryFiles() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(RecoveryFolder(), error)) {
      files.push_back(entry.path());
    }
    return files;
  }

  std::unique_ptr<QProcess> child_;
  std::string journal_;
};

TEST_F(RecoveryTest, AKilledProgramsEditsAndMergeComeBackOnYes) {
  StartChild();
  Kill();
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  const QString question = Questions()[0].text;
  const QString start = QString::fromUtf8(kQuestionStart) +
                        QString::fromStdString(Path("map.qdm")) +
                        QString::fromUtf8(kQuestionMiddle);
  EXPECT_TRUE(question.startsWith(start)) << question.toStdString();
  // The date and time of the last write, then the question mark.
  EXPECT_TRUE(QDateTime::fromString(question.mid(start.size()).chopped(1),
                                    QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                  .isValid())
      << question.toStdString();
  EXPECT_TRUE(question.endsWith(QStringLiteral("?")));
  ASSERT_FALSE(SameContent(*ReadMap("expected.qdm"), *ReadMap("map.qdm")));
  ExpectSameMap(Map(), *ReadMap("expected.qdm"));
  EXPECT_EQ(Map().Buildings(20, 20) & kLab, kLab);  // the merge came back too
  EXPECT_EQ(Map().Descriptions(-5, 6).size(), 2u);  // and the typed lines
  EXPECT_TRUE(window->document().isModified());
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  // The killed program's journal lay in the per-user data folder.
  EXPECT_EQ(fs::path(journal_).parent_path(),
            fs::path(qgetenv("XDG_DATA_HOME").toStdString()) / "veldmap" / "recovery");
  // This program's journal holds the map now; the killed one's goes once it is written.
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(RecoveryFiles().size(), 1u);
  // Saved, nothing is left to recover.
  platform.saveAnswers.push_back(QString::fromStdString(Path("map.qdm")));
  window->saveMap();
  EXPECT_TRUE(RecoveryFiles().empty());
  ExpectSameMap(*ReadMap("map.qdm"), *ReadMap("expected.qdm"));
}

// In a clan, a program killed right after its edits showed: started again, the edits reach the
// clan (from the device's queue), and the recovery question comes as it does without a clan.
TEST_F(RecoveryTest, AKilledProgramInAClanSendsItsEditsAndStillOffersThem) {
  const std::string store = Path("clan.db");
  {
    Message error;
    ASSERT_TRUE(clan::OpenStore(store, clan::OpenMode::kInit, error)) << *error;
  }
  // The map file remembers its clan: the program joins it at start, without asking.
  ClanSettings().setMapClan(QString::fromStdString(Path("map.qdm")),
                            {{QString::fromStdString(store), QStringLiteral("anna")}, true});
  StartChild();
  Kill();
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(Questions()[0].text.startsWith(QString::fromUtf8(kQuestionStart)));
  ExpectSameMap(Map(), *ReadMap("expected.qdm"));
  // The child's last edit (barrier 33 at (10, -10)) reaches the clan, under anna, once.
  const auto barriers = [&] {
    std::size_t found = 0;
    Message error;
    const std::unique_ptr<clan::Store> opened =
        clan::OpenStore(store, clan::OpenMode::kExisting, error);
    clan::SkipCount skipped;
    clan::LogFilter filter;
    filter.at = std::make_pair(10, -10);
    if (opened) {
      opened->ReadLog(
          filter,
          [&](const clan::Sighting& s) {
            found += s.player == "anna" && s.layer == clan::Layer::kBarrier && s.value == 33;
          },
          skipped);
    }
    return found;
  };
  ASSERT_TRUE(testing::RunUntil([&] { return barriers() == 1; })) << barriers();
  EXPECT_EQ(window->clanSession().status().connection.player, QStringLiteral("anna"));
}

TEST_F(RecoveryTest, NoKeepsTheDataAsideAsADatedMapAndNeverOffersItAgain) {
  StartChild();
  Kill();
  platform.answers.push_back(Answer::kNo);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  ExpectSameMap(Map(), *ReadMap("map.qdm"));
  EXPECT_FALSE(window->document().isModified());
  EXPECT_FALSE(fs::exists(journal_));
  const std::vector<fs::path> kept = RecoveryFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().starts_with("map.20")) << kept[0];
  EXPECT_EQ(kept[0].extension(), ".qdm");
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0],
            QString::fromUtf8("Несохранённые изменения оставлены в файле ") +
                QString::fromStdString(kept[0].string()));
  auto keptMap = std::make_unique<TMap>();
  std::string ignored;
  ASSERT_FALSE(LoadFromFile(*keptMap, kept[0].string(), {}, ignored));
  ExpectSameMap(*keptMap, *ReadMap("expected.qdm"));
  window.reset();
  platform.calls.clear();
  StartWindow();
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(RecoveryFiles(), kept);
}

TEST_F(RecoveryTest, DataForAFileThatChangedSinceComesBackAsItsOwnMap) {
  StartChild();
  Kill();
  WriteMap("map.qdm", [](TMap& m) { m.SetTerrain(7, 7, 2); });  // saved by someone else since
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  ExpectSameMap(Map(), *ReadMap("expected.qdm"));
  EXPECT_EQ(window->document().fileName(), Path("map.qdm") + ".recovered.qdm");
  EXPECT_TRUE(window->document().isModified());
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0],
            QString::fromUtf8("Файл ") + QString::fromStdString(Path("map.qdm")) +
                QString::fromUtf8(" изменён после того, как были сделаны эти изменения: "
                                  "восстановленная карта будет сохранена как ") +
                QString::fromStdString(Path("map.qdm") + ".recovered.qdm"));
  ExpectSameMap(
      *ReadMap("map.qdm"), *[] {
        auto m = std::make_unique<TMap>();
        m->SetTerrain(7, 7, 2);
        return m;
      }());
}

// Another map's changes, left by a program that has ended, are said at start-up: the newest in
// the status bar, every such map in the information window. Those of a program still running
// are not, nor a journal that holds no change.
TEST_F(RecoveryTest, AnotherMapsChangesAreSaidAtStartUpOnceItsProgramHasEnded) {
  const QString leftText = QString::fromUtf8("Несохранённые изменения карты ");
  const QString fromText = QString::fromUtf8(" от ");
  const QString openText = QString::fromUtf8(" можно восстановить: откройте эту карту");
  const QString other = QString::fromStdString(Path("other/map.qdm"));
  const QString friendMap = QString::fromStdString(Path("friend.qdm"));
  fs::create_directories(Path("other"));
  fs::copy_file(Path("map.qdm"), Path("other/map.qdm"));
  StartChild(QString::fromStdString(Path("other")));
  WriteLeftJournal("friend.qdm", 7, true);
  StartWindow();
  EXPECT_TRUE(Questions().empty());
  EXPECT_FALSE(StatusMessage().startsWith(leftText)) << StatusMessage().toStdString();
  EXPECT_TRUE(LeftMapsListed().isEmpty());
  Kill();
  window.reset();

  StartWindow();
  EXPECT_TRUE(Questions().empty());  // it is not this map's
  const QString said = StatusMessage();
  ASSERT_TRUE(said.startsWith(leftText + other + fromText)) << said.toStdString();
  ASSERT_TRUE(said.endsWith(openText)) << said.toStdString();
  const QString when =
      said.mid(leftText.size() + other.size() + fromText.size()).chopped(openText.size());
  EXPECT_TRUE(QDateTime::fromString(when, QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid())
      << when.toStdString();
  EXPECT_EQ(LeftMapsListed(), QStringList{other + fromText + when});
  window.reset();

  // A newer one of another map: it is named, and the maps are counted.
  WriteLeftJournal("friend.qdm", 8);
  StartWindow();
  EXPECT_TRUE(StatusMessage().startsWith(leftText + friendMap + fromText))
      << StatusMessage().toStdString();
  EXPECT_TRUE(StatusMessage().endsWith(openText + QString::fromUtf8(" (всего карт: 2)")))
      << StatusMessage().toStdString();
  const QStringList listed = LeftMapsListed();
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed[0].startsWith(friendMap + fromText));
  EXPECT_EQ(listed[1], other + fromText + when);
  // They wait for their maps' next start.
  EXPECT_TRUE(fs::exists(journal_));
}

TEST_F(RecoveryTest, ATornLastWriteCostsOnlyThatWrite) {
  StartChild();
  Kill();
  std::string bytes = veldmap::test::ReadBytes(journal_);
  bytes.resize(bytes.size() - 5);
  veldmap::test::WriteBytes(journal_, bytes);
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  ASSERT_FALSE(SameContent(*ReadMap("expected-before-last.qdm"), *ReadMap("expected.qdm")));
  ExpectSameMap(Map(), *ReadMap("expected-before-last.qdm"));
}

TEST_F(RecoveryTest, ARunningProgramsJournalIsNotOffered) {
  StartChild();
  StartWindow();
  EXPECT_TRUE(Questions().empty());
  // Both write journals of their own for the same map.
  EditMap([](TMap& m) { m.SetRadiation(1, 1, 9); });
  window->document().setRadiation(2, 2, 8);
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  EXPECT_NE(window->recovery().journalPath().toStdString(), journal_);
  EXPECT_EQ(RecoveryFiles().size(), 2u);
  // Once it has ended, the next start offers it.
  Kill();
  window->document().setModified(false);
  window.reset();
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  ASSERT_EQ(Questions().size(), 1u);
  ExpectSameMap(Map(), *ReadMap("expected.qdm"));
}

// A map without a map file (an XML map) is journalled under the file it was opened from: a
// later start does not offer it as the player's map, opening that file again does, and what
// comes back still has no map file.
TEST_F(RecoveryTest, AMapWithoutAMapFileIsKeptUnderTheFileItWasOpenedFrom) {
  const std::string xml = Path("world.xml");
  veldmap::test::WriteBytes(xml,
                            "<?xml version=\"1.0\"?><map><terrain><t type=\"2\"><o x=\"3\" "
                            "y=\"4\"/></t></terrain></map>");
  StartWindow();
  platform.openAnswers.push_back({QString::fromStdString(xml)});
  window->openMap();
  ASSERT_EQ(window->document().fileName(), "");
  window->document().setRadiation(1, 1, 9);
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  const recovery::JournalContents written = recovery::ReadJournal(
      veldmap::test::ReadBytes(window->recovery().journalPath().toStdString()));
  ASSERT_TRUE(written.header.has_value());
  EXPECT_EQ(written.header->mapPath, xml);
  // Gone without a word, as in a crash: the journal stays.
  window.reset();
  platform.answers.push_back(Answer::kYes);
  StartWindow();
  EXPECT_TRUE(Questions().empty()) << "never offered as the player's own map";
  EXPECT_EQ(Map().GetRadiation(1, 1), 0);
  platform.openAnswers.push_back({QString::fromStdString(xml)});
  window->openMap();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(Questions()[0].text.startsWith(QString::fromUtf8(kQuestionStart) +
                                             QString::fromStdString(xml) +
                                             QString::fromUtf8(kQuestionMiddle)))
      << Questions()[0].text.toStdString();
  EXPECT_EQ(Map().GetRadiation(1, 1), 9);
  EXPECT_EQ(Map().GetTerrain(3, 4), kTerrainRocks);
  EXPECT_TRUE(window->document().isModified());
  EXPECT_EQ(window->document().fileName(), "");
  EXPECT_EQ(window->document().openedFile(), xml);
}

// The changes go with a save, with the player's No at close or before an open, and with a close
// of an unchanged map; nothing else removes them.
TEST_F(RecoveryTest, TheJournalGoesOnlyWithTheMapsChanges) {
  StartWindow();
  EXPECT_TRUE(window->recovery().journalPath().isEmpty());
  window->document().clearRoute();  // the route marks are not the player's work
  EXPECT_TRUE(window->recovery().journalPath().isEmpty());
  window->document().setRadiation(1, 1, 9);
  const std::string journal = window->recovery().journalPath().toStdString();
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  EXPECT_TRUE(fs::exists(journal));
  // A question answered with Cancel keeps it.
  platform.answers.push_back(Answer::kCancel);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(fs::exists(journal));
  // No before an open drops it.
  platform.answers.push_back(Answer::kNo);
  platform.openAnswers.push_back({QString::fromStdString(Path("friend.qdm"))});
  window->openMap();
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(RecoveryFiles().empty());
  // No at close drops it too.
  window->document().setRadiation(1, 1, 9);
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  EXPECT_EQ(RecoveryFiles().size(), 1u);
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(RecoveryFiles().empty());
}

// The clan's changes come in batches outside the history: every batch, not only the one that
// turned the map modified, is kept, so a crash after a later batch brings that one back too.
TEST_F(RecoveryTest, EveryBatchOfTheClansChangesIsKept) {
  StartWindow();
  MapDocument& document = window->document();
  const auto batch = [&](std::int32_t x, std::int32_t y, std::uint8_t radiation) {
    LocationContent content = ContentAt(document.map(), x, y);
    content.Radiation = radiation;
    document.applyFromClan({{x, y, content}});
  };
  batch(3, 3, 5);
  batch(4, 4, 6);
  batch(3, 3, 7);
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  const recovery::JournalContents written = recovery::ReadJournal(
      veldmap::test::ReadBytes(window->recovery().journalPath().toStdString()));
  ASSERT_NE(written.map, nullptr);
  EXPECT_EQ(written.map->GetRadiation(3, 3), 7);
  EXPECT_EQ(written.map->GetRadiation(4, 4), 6);
}

// A program killed before its first write was whole left nothing to offer: a journal with only
// its header goes, one whose base cannot be read is left alone.
TEST_F(RecoveryTest, AJournalWithoutAWholeMapIsNotOffered) {
  fs::create_directories(RecoveryFolder());
  const std::string mapPath = Path("map.qdm");
  std::string headerOnly(recovery::kJournalMagic);
  recovery::AppendHeader({mapPath, recovery::StatFile(mapPath), 1}, headerOnly);
  std::string tornBase = headerOnly;
  recovery::AppendBase(*ReadMap("map.qdm"), tornBase);
  tornBase.resize(tornBase.size() - 3);
  const std::string empty = RecoveryFolder() + "/" + recovery::JournalName(mapPath, 1);
  const std::string torn = RecoveryFolder() + "/" + recovery::JournalName(mapPath, 2);
  veldmap::test::WriteBytes(empty, headerOnly);
  veldmap::test::WriteBytes(torn, tornBase);
  StartWindow();
  EXPECT_TRUE(Questions().empty());
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::exists(torn));
}

TEST_F(RecoveryTest, AFolderThatCannotBeWrittenTurnsRecoveryOffAndSaysSoOnce) {
  fs::create_directories(fs::path(RecoveryFolder()).parent_path());
  veldmap::test::WriteBytes(RecoveryFolder(), "a file where the folder should be");
  StartWindow();
  QSignalSpy said(&window->recovery(), &RecoveryJournal::unavailable);
  window->viewModel().setCurrent(3, 4);
  Find<QSpinBox>("radiationSpin")->setValue(40);
  Find<QSpinBox>("barrierSpin")->setValue(20);
  EXPECT_EQ(Map().GetRadiation(3, 4), 40);
  EXPECT_EQ(Map().GetBarrier(3, 4), 20);
  EXPECT_EQ(said.count(), 1);
  // Said in Russian, with the folder that could not be made.
  EXPECT_EQ(Find<QStatusBar>("statusBar")->currentMessage(),
            QString::fromUtf8("Восстановление после сбоя выключено. Не удалось создать папку ") +
                QString::fromStdString(RecoveryFolder()) +
                QString::fromUtf8(": в пути вместо папки стоит файл."));
  platform.answers.push_back(Answer::kYes);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ReadMap("map.qdm")->GetRadiation(3, 4), 40);
  fs::remove(RecoveryFolder());
}

// Every write of this process beyond `bytes` fails while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// A journal whose write fails is given up and said once in the status bar, and leaves no file
// that holds nothing; once writes go through again, the next change begins a journal anew with
// the whole map, every change so far included.
TEST_F(RecoveryTest, AFailedWriteIsSaidOnceAndTheNextChangeBeginsAnew) {
  StartWindow();
  QSignalSpy said(&window->recovery(), &RecoveryJournal::unavailable);
  {
    const FileSizeLimit full(4096);
    window->document().setRadiation(1, 1, 9);
    EXPECT_FALSE(window->recovery().waitWritten(30s));
    window->document().setRadiation(2, 2, 9);
    EXPECT_FALSE(window->recovery().waitWritten(30s));
  }
  ASSERT_EQ(said.count(), 1);
  // Said in Russian, with the journal's path.
  const QString told = said[0][0].toString();
  EXPECT_TRUE(told.startsWith(
      QString::fromUtf8("Восстановление после сбоя выключено. Не удалось записать файл ") +
      QString::fromStdString(RecoveryFolder()) + QStringLiteral("/")))
      << told.toStdString();
  EXPECT_TRUE(told.endsWith(QString::fromUtf8(".journal: файл слишком велик.")))
      << told.toStdString();
  window->document().setRadiation(3, 3, 9);
  ASSERT_TRUE(window->recovery().waitWritten(30s));
  EXPECT_EQ(said.count(), 1);
  const std::string journal = window->recovery().journalPath().toStdString();
  // The first journal was given up when the second change saw its failure; the second is the
  // failing one the third change let go of; only the last remains.
  EXPECT_EQ(RecoveryFiles(), std::vector<fs::path>{fs::path(journal)});
  std::ifstream in(journal, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const recovery::JournalContents contents = recovery::ReadJournal(bytes);
  ASSERT_TRUE(contents.map);
  EXPECT_EQ(contents.map->GetRadiation(1, 1), 9);
  EXPECT_EQ(contents.map->GetRadiation(2, 2), 9);
  EXPECT_EQ(contents.map->GetRadiation(3, 3), 9);
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(window->close());
}

}  // namespace
}  // namespace veldmap::ui::testing
