// The live clan map on a clan file: players editing at once end with one map, the clan's pull;
// an undo takes back only the player's own layers; what waits while the store is away goes once
// it is back; a hostile file shows what is valid and tells how much was refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>
#include <map>
#include <string>
#include <vector>

#include "clan/localqueue.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clantesting.h"
#include "dialogtesting.h"
#include "model/mapcontent.h"

namespace veldmap::ui {
namespace {

using testing::ClanPlayer;
using testing::Converged;
using testing::RunUntil;
using testing::StoreView;

class ClanSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
    store = folder_.filePath(QStringLiteral("clan.sqlite")).toStdString();
  }
  void MakeStore() const {
    Message error;
    ASSERT_TRUE(clan::OpenStore(store, clan::OpenMode::kInit, error)) << *error;
  }
  // Every sighting the store's log holds.
  std::vector<clan::Sighting> Log() const {
    Message error;
    std::unique_ptr<clan::Store> opened = clan::OpenStore(store, clan::OpenMode::kExisting, error);
    std::vector<clan::Sighting> all;
    clan::SkipCount skipped;
    if (opened) {
      EXPECT_FALSE(opened->ReadLog(
          {}, [&](const clan::Sighting& s) { all.push_back(s); }, skipped));
    }
    return all;
  }
  bool Connected(const ClanPlayer& p) const {
    return p.session.status().link == ClanLink::kConnected;
  }

  std::string store;

 private:
  QTemporaryDir folder_;
};

TEST_F(ClanSessionTest, TwoPlayersEditingAtOnceEndWithTheClansPull) {
  MakeStore();
  ClanPlayer anna;
  ClanPlayer boris;
  anna.Join(store, QStringLiteral("Анна"));
  boris.Join(store, QStringLiteral("boris"));
  ASSERT_TRUE(RunUntil([&] { return Connected(anna) && Connected(boris); }));
  for (int i = 0; i < 30; ++i) {
    anna.document.setTerrain(i, 5, 1 + i % 3);
    boris.document.setTerrain(-i, -5, 1 + i % 3);
    // The same location and layer, and the same location on other layers, at once.
    anna.document.setBuildings(0, 0, i + 1);
    boris.document.setBuildings(0, 0, 254 - i);
    anna.document.setRadiation(1, 1, i + 1);
    boris.document.setMonsters(1, 1, i + 1);
    anna.document.setDescriptions(2, 2, {"a" + std::to_string(i)});
    boris.document.setDescriptions(2, 2, {"b" + std::to_string(i), "common"});
    if (i % 7 == 0) QCoreApplication::processEvents();
  }
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, store); }));
  EXPECT_TRUE(SameContent(anna.document.map(), boris.document.map()));
  EXPECT_EQ(anna.document.map().GetTerrain(29, 5), 1 + 29 % 3);
  EXPECT_EQ(boris.document.map().GetTerrain(29, 5), 1 + 29 % 3);
  EXPECT_EQ(anna.document.map().GetRadiation(1, 1), 30);
  EXPECT_EQ(anna.document.map().GetMonsters(1, 1), 30);
  // The others' changes stay out of the history: each player's steps are their own.
  EXPECT_EQ(anna.document.history().count(), 30 * 4);
  EXPECT_TRUE(anna.document.isModified());
  // Nothing twice: each player's sightings are numbered once each, 1, 2, 3, ...
  std::map<std::string, std::int64_t> highest;
  std::map<std::string, std::size_t> count;
  for (const clan::Sighting& s : Log()) {
    highest[s.player] = std::max(highest[s.player], s.sequence);
    ++count[s.player];
  }
  EXPECT_EQ(count["Анна"], static_cast<std::size_t>(highest["Анна"]));
  EXPECT_EQ(count["boris"], static_cast<std::size_t>(highest["boris"]));
}

// Anna's undo after Boris changed another layer of her location: his layer stays with both.
TEST_F(ClanSessionTest, UndoAfterAnotherPlayersChangeLeavesTheirLayer) {
  MakeStore();
  ClanPlayer anna;
  ClanPlayer boris;
  anna.Join(store, QStringLiteral("anna"));
  boris.Join(store, QStringLiteral("boris"));
  ASSERT_TRUE(RunUntil([&] { return Connected(anna) && Connected(boris); }));
  anna.document.setBuildings(4, 4, kLab);
  anna.document.setDescriptions(4, 4, {"lab"});
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, store); }));
  boris.document.setMonsters(4, 4, 3);
  boris.document.setDescriptions(4, 4, {"lab", "monsters"});
  ASSERT_TRUE(RunUntil([&] {
    anna.session.applyNow();
    return anna.document.map().GetMonsters(4, 4) == 3;
  }));
  anna.document.undo();  // the line
  anna.document.undo();  // the lab
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, store); }));
  for (const ClanPlayer* p : {&anna, &boris}) {
    EXPECT_EQ(p->document.map().Buildings(4, 4), 0);
    EXPECT_EQ(p->document.map().GetMonsters(4, 4), 3);
    EXPECT_EQ(p->document.map().Descriptions(4, 4).Lines(), (std::vector<std::string>{"monsters"}));
  }
}

// Joined to a store that is not there yet: edits wait, counted; the session keeps trying and
// sends them once, when the store comes.
TEST_F(ClanSessionTest, WhatWaitsGoesOnceTheStoreComes) {
  ClanPlayer anna;
  anna.Join(store, QStringLiteral("anna"));
  anna.document.setTerrain(3, 3, kTerrainGrass);
  anna.document.setBuildings(3, 3, kMine);
  ASSERT_TRUE(RunUntil([&] { return anna.session.status().link == ClanLink::kLost; }));
  EXPECT_FALSE(anna.session.status().lastError.isEmpty());
  ASSERT_TRUE(RunUntil([&] { return anna.session.status().waiting >= 2; }));
  const std::uint64_t waiting = anna.session.status().waiting;
  // The window kept working meanwhile.
  anna.document.setMonsters(3, 3, 1);
  EXPECT_EQ(anna.session.status().waiting, waiting + 1);
  MakeStore();
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna}, store); }, 40000));
  EXPECT_EQ(anna.session.status().link, ClanLink::kConnected);
  EXPECT_EQ(anna.session.status().waiting, 0U);
  EXPECT_GT(anna.session.status().lastExchange, 0);
  const std::vector<clan::Sighting> log = Log();
  EXPECT_EQ(log.size(), waiting + 1);
  // Left and joined again, nothing is sent again.
  anna.session.leave();
  EXPECT_EQ(anna.session.status().link, ClanLink::kOff);
  anna.Join(store, QStringLiteral("anna"));
  ASSERT_TRUE(RunUntil([&] { return Connected(anna) && anna.session.waitSent(0); }));
  EXPECT_EQ(Log().size(), log.size());
}

// Left with sightings waiting: they stay in the queue and go at the next join of that store.
TEST_F(ClanSessionTest, WhatWaitsAtLeaveGoesAtTheNextJoin) {
  ClanPlayer anna;
  anna.Join(store, QStringLiteral("anna"));
  anna.document.setTerrain(7, 7, kTerrainSand);
  anna.session.leave();
  MakeStore();
  ClanPlayer again(anna.data);
  again.Join(store, QStringLiteral("anna"));
  // The terrain, and the barrier the ground rule set with it.
  ASSERT_TRUE(RunUntil([&] { return again.session.waitSent(0) && Log().size() == 2; }));
  EXPECT_EQ(Log()[0].x, 7);
  EXPECT_EQ(Log()[0].layer, clan::Layer::kTerrain);
  EXPECT_EQ(Log()[0].value, kTerrainSand);
  // The clan's knowledge came to the new map.
  ASSERT_TRUE(RunUntil([&] {
    again.session.applyNow();
    return again.document.map().GetTerrain(7, 7) == kTerrainSand;
  }));
}

// The first join sends the map: its saved content as of the file's time, the steps since by
// their own moments; answered No, nothing of the past goes.
TEST_F(ClanSessionTest, TheFirstJoinSendsThePastWhenAsked) {
  MakeStore();
  constexpr std::int64_t kFileTime = 1796119200000;  // 2026-12-01T10:00:00Z
  for (const bool sendPast : {false, true}) {
    SCOPED_TRACE(sendPast);
    ClanPlayer anna;
    const QString player = sendPast ? QStringLiteral("yes") : QStringLiteral("no");
    anna.document.changeWholeMap([](TMap& map) { map.SetTerrain(10, 10, kTerrainRocks); });
    anna.document.setModified(false);
    anna.document.setTerrain(11, 11, kTerrainGrass);
    const std::int64_t stepTime = QDateTime::currentMSecsSinceEpoch();
    anna.Join(store, player, sendPast, kFileTime);
    ASSERT_TRUE(RunUntil([&] { return anna.session.waitSent(0); }));
    std::vector<clan::Sighting> mine;
    for (const clan::Sighting& s : Log()) {
      if (s.player == player.toStdString()) mine.push_back(s);
    }
    if (!sendPast) {
      EXPECT_TRUE(mine.empty());
      continue;
    }
    bool saved = false;
    bool step = false;
    for (const clan::Sighting& s : mine) {
      if (s.x == 10 && s.layer == clan::Layer::kTerrain) {
        saved = true;
        EXPECT_EQ(s.seenAt, kFileTime);
      }
      if (s.x == 11 && s.layer == clan::Layer::kTerrain) {
        step = true;
        EXPECT_NEAR(static_cast<double>(s.seenAt), static_cast<double>(stepTime), 5000.0);
      }
    }
    EXPECT_TRUE(saved);
    EXPECT_TRUE(step);
  }
}

// A program killed right after an edit showed, with the store there or not yet: started again,
// the edit reaches the clan, once.
TEST_F(ClanSessionTest, AnEditOfAKilledProgramReachesTheClan) {
  for (const bool storeThere : {false, true}) {
    SCOPED_TRACE(storeThere);
    QTemporaryDir data;
    store = data.filePath(QStringLiteral("clan.sqlite")).toStdString();
    if (storeThere) MakeStore();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELDMAP_CLAN_CHILD),
                {data.path(), QString::fromStdString(store), QStringLiteral("anna")});
    ASSERT_TRUE(child.waitForStarted(30000));
    while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(60000)) << "the child ended";
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("edited"));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    if (!storeThere) MakeStore();

    ClanPlayer again(data.path());
    again.Join(store, QStringLiteral("anna"));
    ASSERT_TRUE(RunUntil([&] { return again.session.waitSent(0) && Log().size() == 2; }));
    QTest::qWait(300);
    const std::vector<clan::Sighting> log = Log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].layer, clan::Layer::kBuildings);
    EXPECT_EQ(log[0].value, kLab | kDome);
    EXPECT_EQ(log[1].layer, clan::Layer::kRadiation);
    EXPECT_EQ(log[1].value, 42);
    ASSERT_TRUE(RunUntil([&] {
      again.session.applyNow();
      return again.document.map().GetRadiation(12, 12) == 42;
    }));
  }
}

// A hostile clan file: rows out of range, a huge line, a player name of 10,000 bytes. The valid
// part shows, the count of refused sightings is told and stays put, nothing hangs.
TEST_F(ClanSessionTest, AHostileStoreShowsWhatIsValid) {
  MakeStore();
  {
    Message error;
    std::unique_ptr<clan::Store> opened = clan::OpenStore(store, clan::OpenMode::kExisting, error);
    ASSERT_TRUE(opened);
    clan::InsertCounts counts;
    ASSERT_FALSE(opened->Insert(
        {{"carl", std::string(32, 'c'), 1, 6, 6, clan::Layer::kTerrain, 2, {}, 1796119200000}},
        counts));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  const std::string device = "'" + std::string(32, 'd') + "'";
  const std::string rows =
      "PRAGMA ignore_check_constraints=ON;"
      "INSERT INTO view_value VALUES(500, 0, 0, 1, 1, 'eve', " +
      device +
      ", 1);"
      "INSERT INTO view_value VALUES(8, 8, 0, 1, 1, '" +
      std::string(10000, 'e') + "', " + device +
      ", 1);"
      "INSERT INTO view_line VALUES(9, 9, zeroblob(1000000), 1, 1, 'eve', " +
      device + ", 2, 1, 'eve', " + device +
      ", 2);"
      "INSERT INTO sighting VALUES('" +
      std::string(10000, 'e') + "', " + device + ", 3, 8, 8, 0, 1, x'', 1);";
  ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  ClanPlayer anna;
  int told = 0;
  std::uint64_t lastRefused = 0;
  QObject::connect(&anna.session, &ClanSession::statusChanged, [&] {
    if (anna.session.status().refused != lastRefused) ++told;
    lastRefused = anna.session.status().refused;
  });
  anna.Join(store, QStringLiteral("anna"));
  ASSERT_TRUE(RunUntil([&] {
    anna.session.applyNow();
    return anna.document.map().GetTerrain(6, 6) == 2;
  }));
  EXPECT_EQ(anna.document.map().GetTerrain(8, 8), 0);
  EXPECT_TRUE(anna.document.map().Descriptions(9, 9).Lines().empty());
  // The view's three rows.
  EXPECT_EQ(anna.session.status().refused, 3U);
  // More exchanges read the hostile rows again; the count told stays.
  anna.document.setTerrain(1, 1, 1);
  ASSERT_TRUE(RunUntil([&] { return anna.session.waitSent(0); }));
  QTest::qWait(500);
  anna.session.applyNow();
  EXPECT_EQ(anna.session.status().refused, 3U);
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(anna.session.seenAt(6, 6));
  EXPECT_EQ(anna.session.seenAt(6, 6)->player, QStringLiteral("carl"));
}

// Who saw a location last, the age classes and the news follow the clan's view.
TEST_F(ClanSessionTest, SeenAgeAndNewsFollowTheView) {
  MakeStore();
  constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  {
    Message error;
    std::unique_ptr<clan::Store> opened = clan::OpenStore(store, clan::OpenMode::kExisting, error);
    ASSERT_TRUE(opened);
    clan::InsertCounts counts;
    const std::string d(32, 'c');
    const std::int64_t ages[] = {kDay / 2, 3 * kDay, 20 * kDay, 60 * kDay, 200 * kDay};
    std::vector<clan::Sighting> made;
    for (int i = 0; i < 5; ++i) {
      made.push_back({"carl", d, i + 1, i, 0, clan::Layer::kTerrain, 1, {}, now - ages[i]});
    }
    ASSERT_FALSE(opened->Insert(made, counts));
  }
  ClanPlayer anna;
  anna.Join(store, QStringLiteral("anna"));
  ASSERT_TRUE(RunUntil([&] {
    anna.session.applyNow();
    return anna.session.seenAt(4, 0).has_value();
  }));
  anna.document.setTerrain(5, 0, 2);
  const std::vector<std::uint8_t> classes = anna.session.ageClasses(now);
  ASSERT_EQ(classes.size(), static_cast<std::size_t>(kLocations));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(classes[Index(i, 0)], i + 1) << i;
  EXPECT_EQ(classes[Index(5, 0)], 1);
  EXPECT_EQ(classes[Index(6, 0)], 0);
  const std::vector<ClanNews> news = anna.session.newsSince(now - 30 * kDay);
  ASSERT_EQ(news.size(), 3U);  // not Anna's own
  EXPECT_EQ(news[0].x, 0);
  EXPECT_EQ(news[2].x, 2);
  EXPECT_EQ(news[0].player, QStringLiteral("carl"));
}

}  // namespace
}  // namespace veldmap::ui
