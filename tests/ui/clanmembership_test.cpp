// Which clan a map joins, when, and what the program keeps of it: the question on a map's first
// connection, the connection kept per map file and joined again when the file opens, the clan
// left when another map opens, the moment a connection ended, the password box; and the
// settings that hold it, untouched while no clan is used.
#include "ui/clanmembership.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QWidget>
#include <string>
#include <vector>

#include "dialogtesting.h"
#include "support/testfiles.h"
#include "ui/application.h"
#include "ui/clansettings.h"
#include "ui/mapdocument.h"
#include "ui/nativepath.h"

namespace veldmap::ui {
namespace {

// A session that records what it is asked and shows the status a test sets.
class RecordingSession : public ClanSession {
 public:
  using ClanSession::ClanSession;

  // One recorded call. The defaulted operator== compares all three fields, so a test can compare
  // the whole list of calls at once and catches an extra, missing or reordered join.
  struct Join {
    ClanConnection connection;
    bool sendPast = false;
    std::int64_t pastSeenAt = 0;
    bool operator==(const Join&) const = default;
  };

  // Leaves the status at kConnecting. A test that needs the store reached moves the link on with
  // setLink(), so a bare join() stands for a connection that has not got through yet.
  void join(const ClanConnection& connection, bool sendPast, std::int64_t pastSeenAt) override {
    joins.push_back({connection, sendPast, pastSeenAt});
    // Cleared before the optional signal, so a listener that reads status() during that signal
    // sees the same status leave() shows, not the old connection and not yet the new one.
    shown = {};
    // As a session may: the clan joined before is told left first.
    if (tellLeftFirst) emit statusChanged();
    shown.link = ClanLink::kConnecting;
    shown.connection = connection;
    emit statusChanged();
  }
  // Counts every call, even with nothing joined. A test that expects leaves to be 0 therefore
  // proves the membership did not call it at all.
  void leave() override {
    ++leaves;
    shown = {};
    emit statusChanged();
  }
  void providePassword(const QString& password) override { passwords.push_back(password); }
  const ClanStatus& status() const override { return shown; }

  // Changes only the link and keeps the connection in the status, as when a link comes up, drops
  // or is given up after join() has returned.
  void setLink(ClanLink link) {
    shown.link = link;
    emit statusChanged();
  }

  // When set, join() emits statusChanged twice: first with the cleared status, then with
  // kConnecting. Off by default, so most tests see the single signal.
  bool tellLeftFirst = false;
  std::vector<Join> joins;
  int leaves = 0;
  std::vector<QString> passwords;
  ClanStatus shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordingSession. Failed comparisons then show readable joins instead of raw bytes.
void PrintTo(const RecordingSession::Join& join, std::ostream* os) {
  *os << join.connection.store.toStdString() << " " << join.connection.player.toStdString()
      << " sendPast=" << join.sendPast << " at " << join.pastSeenAt;
}

// The three connections overlap on purpose: kAnna and kBoris share the store and differ in the
// player, kAnna and kSouth share the player and differ in the store. Code that looked at only one
// of the two fields would mix up a pair.
const ClanConnection kAnna{QStringLiteral("/clans/north.db"), QStringLiteral("anna")};
const ClanConnection kBoris{QStringLiteral("/clans/north.db"), QStringLiteral("boris")};
const ClanConnection kSouth{QStringLiteral("host=db.example.org dbname=south"),
                            QStringLiteral("anna")};

// A per-user settings folder and a maps folder of the test's own.
class ClanSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    test::EnsureWidgetApplication();
    SetProgramIdentity();
    // Must run before a test creates its first QSettings, because setPath() does not affect
    // objects that already exist. Without it the tests would read and write the settings of
    // whoever runs them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.path().string()));
  }
  // The program's settings file as it is on disk; empty when there is none.
  std::string SettingsBytes() const {
    // Reads the file, not the values QSettings holds in memory, so a test calls sync() first when
    // it has just written something.
    const QString file = QSettings().fileName();
    return QFile::exists(file) ? veldmap::test::ReadBytes(file.toStdString()) : std::string();
  }
  QString MapPath(const std::string& name) const {
    return QString::fromStdString(maps_.File(name));
  }

  // GoogleTest builds a new fixture for each test, so both folders start fresh and no test sees
  // settings or maps left by another.
  veldmap::test::TempDir config_;
  veldmap::test::TempDir maps_;
};

TEST_F(ClanSettingsTest, KeepsEachMapFilesClanUnderAnySpellingOfItsPath) {
  ClanSettings settings;
  EXPECT_FALSE(settings.mapClan(MapPath("a.qdm")));
  settings.setMapClan(MapPath("a.qdm"), {kAnna, true});
  settings.setMapClan(MapPath("b.qdm"), {kSouth, false});
  // A fresh reader, another spelling of the same file.
  const QString roundabout =
      QString::fromStdString(maps_.path().string()) + QStringLiteral("/sub/../a.qdm");
  EXPECT_EQ(ClanSettings().mapClan(roundabout), (ClanSettings::MapClan{kAnna, true}));
  EXPECT_EQ(ClanSettings().mapClan(MapPath("b.qdm")), (ClanSettings::MapClan{kSouth, false}));
  // Set again: one entry, the new value.
  settings.setMapClan(MapPath("a.qdm"), {kBoris, false});
  EXPECT_EQ(ClanSettings().mapClan(MapPath("a.qdm")), (ClanSettings::MapClan{kBoris, false}));
  // An empty path, which is what a map never saved has, reads as no clan.
  EXPECT_FALSE(ClanSettings().mapClan(QString()));
}

TEST_F(ClanSettingsTest, KeepsTheNewestMapsOnly) {
  ClanSettings settings;
  // The bound is inclusive, so kKeptMaps + 1 maps are stored, one more than is kept. Exactly the
  // oldest, map0, has to go, while map1 and the last one stay.
  for (int i = 0; i <= ClanSettings::kKeptMaps; ++i) {
    settings.setMapClan(MapPath("map" + std::to_string(i) + ".qdm"), {kAnna, true});
  }
  EXPECT_FALSE(settings.mapClan(MapPath("map0.qdm")));
  EXPECT_TRUE(settings.mapClan(MapPath("map1.qdm")));
  EXPECT_TRUE(settings.mapClan(MapPath("map" + std::to_string(ClanSettings::kKeptMaps) + ".qdm")));
}

TEST_F(ClanSettingsTest, KeepsTheEndOfEachPlayersConnectionApart) {
  ClanSettings settings;
  // 0 means that no connection of this player to this store has ended yet.
  EXPECT_EQ(settings.connectionEnded(kAnna), 0);
  settings.setConnectionEnded(kAnna, 1000);
  settings.setConnectionEnded(kBoris, 2000);
  settings.setConnectionEnded(kSouth, 3000);
  // Replaces Anna's 1000 with 4000. Boris's value on the same store and the one for the same
  // player name on the other store must not move with it.
  settings.setConnectionEnded(kAnna, 4000);
  EXPECT_EQ(ClanSettings().connectionEnded(kAnna), 4000);
  EXPECT_EQ(ClanSettings().connectionEnded(kBoris), 2000);
  EXPECT_EQ(ClanSettings().connectionEnded(kSouth), 3000);
}

TEST_F(ClanSettingsTest, TheLastConnectionIsTwoPlainKeys) {
  EXPECT_FALSE(ClanSettings().lastConnection());
  // Asking for a connection that was never stored must not create the settings file either.
  EXPECT_EQ(SettingsBytes(), "");
  ClanSettings().setLastConnection(kAnna);
  EXPECT_EQ(ClanSettings().lastConnection(), kAnna);
  QSettings().sync();
  // The exact text pins the format on disk. The keys come out in alphabetical order under their
  // group, so player stands before store. Renaming either one would lose the connection users have
  // already stored.
  EXPECT_EQ(SettingsBytes(), "[clan]\nplayer=anna\nstore=/clans/north.db\n");
}

TEST_F(ClanSettingsTest, ReadingWritesNothing) {
  // An unrelated key puts a real file on disk first. The assertion below makes sure of it, since
  // comparing one empty string with another would prove nothing.
  QSettings().setValue(QStringLiteral("recentMaps"), QStringList{MapPath("a.qdm")});
  QSettings().sync();
  const std::string before = SettingsBytes();
  ASSERT_FALSE(before.empty());
  ClanSettings settings;
  EXPECT_FALSE(settings.lastConnection());
  EXPECT_FALSE(settings.mapClan(MapPath("a.qdm")));
  EXPECT_EQ(settings.connectionEnded(kAnna), 0);
  QSettings().sync();
  EXPECT_EQ(SettingsBytes(), before);
}

// A document, a recording session and a scripted desktop around the membership.
class MembershipTest : public ClanSettingsTest {
 protected:
  void SetUp() override {
    ClanSettingsTest::SetUp();
    // The session and the membership get the window as their last argument and the fixture never
    // deletes them itself. document_ is declared before window_, so it is destroyed later and
    // outlives whatever the window owns.
    window_ = std::make_unique<QWidget>();
    session_ = new RecordingSession(document_, window_.get());
    membership_ = new ClanMembership(document_, *session_, platform_, window_.get());
  }
  // Saves the document's map as a map file dated `when`, then opens it.
  QString OpenMapFile(const std::string& name, const QDateTime& when) {
    const QString path = MapPath(name);
    EXPECT_FALSE(document_.save(ToNative(path)));
    QFile file(path);
    // setFileTime() works only on an open file. ReadWrite leaves the content as it was, where
    // WriteOnly alone would truncate the map.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(document_.open(ToNative(path), TMergeOptions{}));
    return QDir::cleanPath(path);
  }
  std::vector<test::PlatformCall> Questions() const { return platform_.CallsOf("question"); }

  // Built as local time, so the question shows 01.12.2026 10:00 in whatever time zone the test
  // runs.
  const QDateTime kFileTime{QDate(2026, 12, 1), QTime(10, 0)};
  MapDocument document_;
  std::unique_ptr<QWidget> window_;
  RecordingSession* session_ = nullptr;
  ClanMembership* membership_ = nullptr;
  test::ScriptedPlatform platform_;
};

struct FirstJoinCase {
  // Also becomes the suffix of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  Answer answer;
  bool sendPast;
};

void PrintTo(const FirstJoinCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstJoinTest : public MembershipTest, public testing::WithParamInterface<FirstJoinCase> {};

TEST_P(FirstJoinTest, AsksWhetherTheMapIsSentDatedByItsFile) {
  const QString file = OpenMapFile("mine.qdm", kFileTime);
  // The answer is scripted before join(), because the question is put and answered inside that
  // call.
  platform_.answers = {GetParam().answer};
  membership_->join(kAnna);
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0].text,
            QStringLiteral("Отправить вашу карту в общую карту клана? Все исследованные локации "
                           "будут отправлены как наблюдения от 01.12.2026 10:00."));
  // The time goes along only with a Yes, as the file's date in milliseconds since the epoch. With
  // a No the join carries false and 0.
  const RecordingSession::Join expected{kAnna, GetParam().sendPast,
                                        GetParam().sendPast ? kFileTime.toMSecsSinceEpoch() : 0};
  EXPECT_EQ(session_->joins, std::vector<RecordingSession::Join>{expected});
  EXPECT_TRUE(membership_->joined());
  // Whatever the answer, the map file keeps its clan and the dialog its last connection.
  EXPECT_EQ(ClanSettings().mapClan(file), (ClanSettings::MapClan{kAnna, true}));
  EXPECT_EQ(ClanSettings().lastConnection(), kAnna);
}

// Makes two tests whose names end in /Yes and /No, for example
// Answers/FirstJoinTest.AsksWhetherTheMapIsSentDatedByItsFile/Yes.
INSTANTIATE_TEST_SUITE_P(Answers, FirstJoinTest,
                         testing::Values(FirstJoinCase{"Yes", Answer::kYes, true},
                                         FirstJoinCase{"No", Answer::kNo, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MembershipTest, AsksOnlyTheFirstTimeForTheSameStoreAndPlayer) {
  const QString file = OpenMapFile("mine.qdm", kFileTime);
  // The false means the map does not join when it opens, yet the entry still names this store and
  // player. That alone is enough for join() to skip the question and send nothing of the past.
  ClanSettings().setMapClan(file, {kAnna, false});
  membership_->join(kAnna);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(session_->joins, (std::vector<RecordingSession::Join>{{kAnna, false, 0}}));
  // Another player on the same store is another connection: asked again.
  membership_->leave();
  platform_.answers = {Answer::kYes};
  membership_->join(kBoris);
  EXPECT_EQ(Questions().size(), 1u);
  ASSERT_EQ(session_->joins.size(), 2u);
  EXPECT_EQ(session_->joins[1],
            (RecordingSession::Join{kBoris, true, kFileTime.toMSecsSinceEpoch()}));
}

TEST_F(MembershipTest, AMapFileOpenedJoinsItsClanWithoutAsking) {
  const QString mine = OpenMapFile("mine.qdm", kFileTime);
  const QString other = OpenMapFile("other.qdm", kFileTime);
  // Written only after both files exist, because saving a joined map under a new name gives that
  // file the clan too. The entries take effect at the next open. other.qdm is the open map now, so
  // opening mine.qdm is a real change of map.
  ClanSettings().setMapClan(mine, {kAnna, true});
  ClanSettings().setMapClan(other, {kSouth, true});
  ASSERT_FALSE(document_.open(ToNative(mine), TMergeOptions{}));
  EXPECT_EQ(session_->joins, (std::vector<RecordingSession::Join>{{kAnna, false, 0}}));
  // The same file read again stays in its clan.
  ASSERT_FALSE(document_.open(ToNative(mine), TMergeOptions{}));
  EXPECT_EQ(session_->joins.size(), 1u);
  EXPECT_EQ(session_->leaves, 0);
  // Another map leaves it and joins its own.
  ASSERT_FALSE(document_.open(ToNative(other), TMergeOptions{}));
  EXPECT_EQ(session_->leaves, 1);
  ASSERT_EQ(session_->joins.size(), 2u);
  EXPECT_EQ(session_->joins[1], (RecordingSession::Join{kSouth, false, 0}));
  EXPECT_EQ(membership_->connection(), kSouth);
  EXPECT_TRUE(Questions().empty());
  // Both stay kept in their clans for the next start.
  EXPECT_EQ(ClanSettings().mapClan(mine), (ClanSettings::MapClan{kAnna, true}));
}

TEST_F(MembershipTest, AJoinThatTellsTheClanBeforeLeftStaysJoined) {
  OpenMapFile("mine.qdm", kFileTime);
  // Each join() now reports a cleared status before kConnecting. A membership that took this first
  // signal for the end of its connection would drop out in the middle of its own join.
  session_->tellLeftFirst = true;
  membership_->join(kAnna);
  EXPECT_TRUE(membership_->joined());
  membership_->join(kSouth);
  EXPECT_TRUE(membership_->joined());
  EXPECT_EQ(membership_->connection(), kSouth);
  // A join the session gives up afterwards is over.
  session_->setLink(ClanLink::kOff);
  EXPECT_FALSE(membership_->joined());
}

TEST_F(MembershipTest, AMapWithoutAClanLeavesTheOneBefore) {
  const QString mine = OpenMapFile("mine.qdm", kFileTime);
  OpenMapFile("plain.qdm", kFileTime);
  // plain.qdm was saved before any clan was set, so it has no entry of its own and opening it has
  // nothing to join.
  ClanSettings().setMapClan(mine, {kAnna, true});
  ASSERT_FALSE(document_.open(ToNative(mine), TMergeOptions{}));
  ASSERT_TRUE(membership_->joined());
  ASSERT_FALSE(document_.open(ToNative(MapPath("plain.qdm")), TMergeOptions{}));
  EXPECT_FALSE(membership_->joined());
  EXPECT_EQ(session_->leaves, 1);
  EXPECT_EQ(session_->joins.size(), 1u);
}

TEST_F(MembershipTest, LeavingKeepsTheMapFileOutOfTheClanAtTheNextStart) {
  const QString mine = OpenMapFile("mine.qdm", kFileTime);
  platform_.answers = {Answer::kNo};
  membership_->join(kAnna);
  membership_->leave();
  EXPECT_EQ(session_->leaves, 1);
  EXPECT_FALSE(membership_->joined());
  // leave() keeps the connection in the entry and only turns the flag off. Opening another map, by
  // contrast, leaves the flag on.
  EXPECT_EQ(ClanSettings().mapClan(mine), (ClanSettings::MapClan{kAnna, false}));
  membership_->joinRemembered();
  ASSERT_FALSE(document_.open(ToNative(mine), TMergeOptions{}));
  EXPECT_EQ(session_->joins.size(), 1u);
  // Closing the window instead keeps the map in its clan.
  membership_->join(kAnna);
  membership_->windowClosing();
  EXPECT_EQ(ClanSettings().mapClan(mine), (ClanSettings::MapClan{kAnna, true}));
}

TEST_F(MembershipTest, KeepsTheMomentAConnectionEndedForTheNextNews) {
  OpenMapFile("mine.qdm", kFileTime);
  platform_.answers = {Answer::kNo};
  membership_->join(kAnna);
  EXPECT_EQ(membership_->newsSince(), 0);
  // A join that never reached the store ends nothing.
  membership_->leave();
  EXPECT_EQ(ClanSettings().connectionEnded(kAnna), 0);
  membership_->join(kAnna);
  // The link has to reach kConnected once for an end to be recorded. Losing it afterwards does not
  // undo that.
  session_->setLink(ClanLink::kConnected);
  session_->setLink(ClanLink::kLost);
  // Taken after the link was lost, so the bounds below show that the moment kept is that of
  // closing the window, not that of the loss.
  const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
  membership_->windowClosing();
  const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
  const std::int64_t ended = ClanSettings().connectionEnded(kAnna);
  EXPECT_GE(ended, before);
  EXPECT_LE(ended, after);
  EXPECT_EQ(ClanSettings().connectionEnded(kBoris), 0);
  // The next connection's news start there.
  membership_->joinRemembered();
  EXPECT_EQ(membership_->newsSince(), ended);
}

TEST_F(MembershipTest, AMapWithoutAFileKeepsItsClanOnceSaved) {
  ASSERT_TRUE(document_.fileName().empty());
  platform_.answers = {Answer::kYes};
  const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
  membership_->join(kAnna);
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(Questions()[0].text.startsWith(QStringLiteral("Отправить вашу карту")));
  ASSERT_EQ(session_->joins.size(), 1u);
  // Nothing dates it but the moment it joins.
  EXPECT_TRUE(session_->joins[0].sendPast);
  // There is no file date to use, so the time has to come from the join itself and cannot be
  // earlier than the moment noted before it.
  EXPECT_GE(session_->joins[0].pastSeenAt, before);
  EXPECT_TRUE(ClanSettings().lastConnection());
  const QString path = MapPath("named.qdm");
  // The join could not be kept for a map without a path. The save below gives it one, and the
  // entry is written then.
  EXPECT_FALSE(ClanSettings().mapClan(path));
  ASSERT_FALSE(document_.save(ToNative(path)));
  EXPECT_EQ(ClanSettings().mapClan(path), (ClanSettings::MapClan{kAnna, true}));
  EXPECT_TRUE(membership_->joined());
  // The file name changed from none to a path, but the map is the same, so this must not count as
  // opening another map.
  EXPECT_EQ(session_->leaves, 0);
  // Saved under another name, the new file takes it too.
  ASSERT_FALSE(document_.save(ToNative(MapPath("renamed.qdm"))));
  EXPECT_EQ(ClanSettings().mapClan(MapPath("renamed.qdm")), (ClanSettings::MapClan{kAnna, true}));
}

TEST_F(MembershipTest, APasswordGoesToTheSessionAndNowhereElse) {
  OpenMapFile("mine.qdm", kFileTime);
  platform_.answers = {Answer::kNo};
  membership_->join(kSouth);
  platform_.passwordAnswers = {QStringLiteral("s3cret-word")};
  // The test emits the signal in place of a real session. The membership asks through the platform
  // and hands the answer to providePassword().
  emit session_->passwordNeeded(QStringLiteral("host=db.example.org dbname=south"));
  const auto asked = platform_.CallsOf("password");
  ASSERT_EQ(asked.size(), 1u);
  // The player comes from the joined connection, the store's name from the signal's argument.
  EXPECT_EQ(asked[0].text, QStringLiteral("Пароль игрока anna для общей карты клана "
                                          "host=db.example.org dbname=south:"));
  EXPECT_EQ(session_->passwords, std::vector<QString>{QStringLiteral("s3cret-word")});
  // Closed without one: an empty answer gives the join up.
  emit session_->passwordNeeded(QStringLiteral("host=db.example.org dbname=south"));
  // The one scripted password is used up, so this request gets none. The last entry being empty
  // shows that providePassword() was still called and the session is not left waiting.
  EXPECT_EQ(session_->passwords.back(), QString());
  // Closing and syncing bring out what the membership keeps at the end, so the search below covers
  // those writes too.
  membership_->windowClosing();
  QSettings().sync();
  EXPECT_EQ(SettingsBytes().find("s3cret"), std::string::npos);
}

TEST_F(MembershipTest, WithoutAClanNothingIsWritten) {
  QSettings().setValue(QStringLiteral("recentMaps"), QStringList{MapPath("mine.qdm")});
  QSettings().sync();
  const std::string before = SettingsBytes();
  // From here the test goes through opening, joining at start, editing, saving, leaving and
  // closing. Each of them could write a clan key, and none may while no clan is joined.
  OpenMapFile("mine.qdm", kFileTime);
  membership_->joinRemembered();
  document_.setTerrain(3, 4, 2);
  ASSERT_FALSE(document_.save(document_.fileName()));
  membership_->leave();
  membership_->windowClosing();
  EXPECT_TRUE(session_->joins.empty());
  // The membership's own leave() was called above, but with nothing joined it must not reach the
  // session.
  EXPECT_EQ(session_->leaves, 0);
  QSettings().sync();
  EXPECT_EQ(SettingsBytes(), before);
}

}  // namespace
}  // namespace veldmap::ui
