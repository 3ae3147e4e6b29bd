// The live clan map on PostgreSQL: two players with their own logins converge (one asked for
// its password in the window), and the server stopped for a while loses and doubles nothing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clan/pgstore.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clantesting.h"
#include "dialogtesting.h"
#include "support/pgserver.h"
#include "support/pgtest.h"

namespace veldmap::ui {
namespace {

using testing::ClanPlayer;
using testing::Converged;
using testing::RunUntil;

// Opens the store separately from the players' sessions, so it shows what really arrived there. If
// opening or reading fails, the test is marked as failed and the sightings read so far, perhaps
// none, are returned.
std::vector<clan::Sighting> Log(const std::string& store) {
  Message error;
  std::unique_ptr<clan::Store> opened = clan::OpenStore(store, clan::OpenMode::kExisting, error);
  EXPECT_TRUE(opened) << (error ? *error : "");
  std::vector<clan::Sighting> all;
  clan::SkipCount skipped;
  if (opened) {
    EXPECT_FALSE(opened->ReadLog(
        {}, [&](const clan::Sighting& s) { all.push_back(s); }, skipped));
  }
  return all;
}

// kConnecting and kLost both count as not connected, so RunUntil goes on waiting through retries.
bool Connected(const ClanPlayer& p) {
  return p.session.status().link == ClanLink::kConnected;
}

// Each player's sightings in the log are numbered 1..N with none missing and none twice.
void ExpectNothingDoubled(const std::vector<clan::Sighting>& log) {
  // Compares the highest number of each player with the count of rows. 1, 2, 3 gives 3 and 3. With
  // 2 missing it is 3 against 2, and with 2 stored twice in 1, 2, 2 it is 2 against 3.
  std::map<std::string, std::int64_t> highest;
  std::map<std::string, std::size_t> count;
  for (const clan::Sighting& s : log) {
    highest[s.player] = std::max(highest[s.player], s.sequence);
    ++count[s.player];
  }
  for (const auto& [player, n] : count) {
    EXPECT_EQ(n, static_cast<std::size_t>(highest[player])) << player;
  }
}

class ClanPgTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
  }
  std::string File(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }

 private:
  QTemporaryDir folder_;
};

TEST_F(ClanPgTest, TwoPlayersWithTheirLoginsConverge) {
  veldmap::test::PgDatabase db;
  ASSERT_TRUE(db.ok());
  Message error;
  // The administrator's login creates the store and the players. Each player then connects with a
  // role of their own.
  ASSERT_TRUE(clan::OpenStore(db.AdminConninfo(), clan::OpenMode::kInit, error)) << *error;
  ASSERT_FALSE(clan::AddPlayer(db.AdminConninfo(), "anna", "pw-anna", false));
  ASSERT_FALSE(clan::AddPlayer(db.AdminConninfo(), "boris", "pw-boris", false));
  // Boris's password is in libpq's password file; Anna's is asked for.
  const std::string passfile = File("pgpass");
  {
    std::ofstream out(passfile);
    // The fields are host, port, database, role and password, with * matching anything. The line
    // names only Boris's role, so libpq finds nothing for Anna.
    out << "*:*:*:" << clan::PlayerRole(db.name(), "boris") << ":pw-boris\n";
  }
  // libpq ignores a password file that its group or others can read.
  chmod(passfile.c_str(), 0600);
  // Set before either player joins, because libpq looks for the file when it connects. It holds
  // for the whole process, so the end of the test removes it again.
  setenv("PGPASSFILE", passfile.c_str(), 1);
  const std::string annaStore = db.Conninfo(clan::PlayerRole(db.name(), "anna"));
  const std::string borisStore = db.Conninfo(clan::PlayerRole(db.name(), "boris"));

  ClanPlayer anna;
  ClanPlayer boris;
  int asked = 0;
  QObject::connect(&anna.session, &ClanSession::passwordNeeded, [&](const QString& shown) {
    ++asked;
    // The name passed on for display is the one ShownStoreName() makes, not simply the connection
    // string.
    EXPECT_EQ(shown.toStdString(), clan::ShownStoreName(annaStore));
    anna.session.providePassword(QStringLiteral("pw-anna"));
  });
  anna.Join(annaStore, QStringLiteral("anna"));
  boris.Join(borisStore, QStringLiteral("boris"));
  ASSERT_TRUE(RunUntil([&] { return Connected(anna) && Connected(boris); }))
      << anna.session.status().lastError.toStdString() << " / "
      << boris.session.status().lastError.toStdString();
  // Counts only requests from Anna's session. Boris has no handler to answer one, so his being
  // connected shows that his password came from the file.
  EXPECT_EQ(asked, 1);
  for (int i = 0; i < 20; ++i) {
    // Both write the terrain of the same locations: 1 against 3 at i = 0, 2 against 2 at i = 1, 3
    // against 1 at i = 2. The test does not fix who wins, only that both maps agree. Buildings and
    // monsters have one writer each, so those values must survive.
    anna.document.setTerrain(i, 1, 1 + i % 3);
    boris.document.setTerrain(i, 1, 3 - i % 3);
    anna.document.setBuildings(i, 2, i + 1);
    boris.document.setMonsters(i, 2, i + 1);
  }
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, db.AdminConninfo()); }));
  EXPECT_TRUE(SameContent(anna.document.map(), boris.document.map()));
  // Checked crosswise: Anna's map must hold the 20 that Boris set at i = 19, and his map the 20
  // that she set.
  EXPECT_EQ(anna.document.map().GetMonsters(19, 2), 20);
  EXPECT_EQ(boris.document.map().Buildings(19, 2), 20);
  ExpectNothingDoubled(Log(db.AdminConninfo()));
  unsetenv("PGPASSFILE");
}

TEST_F(ClanPgTest, TheServerStoppedForAWhileLosesAndDoublesNothing) {
  // A server of the test's own: stopping the run's shared one would fail the tests beside it.
  const veldmap::test::PgOwnServer ownServer(File("pgserver"));
  ASSERT_TRUE(ownServer.ok()) << ownServer.message();
  const veldmap::test::PgServer& server = ownServer.server();
  const std::string& admin = server.admin;
  int status = 0;
  const std::string out = server.Psql("CREATE DATABASE clan", status);
  ASSERT_EQ(status, 0) << out;
  // Both players use the administrator's login here and differ only in the player name, so this
  // test needs no roles or passwords.
  const std::string store = admin + " dbname=clan";
  Message error;
  ASSERT_TRUE(clan::OpenStore(store, clan::OpenMode::kInit, error)) << *error;

  ClanPlayer anna;
  ClanPlayer boris;
  anna.Join(store, QStringLiteral("anna"));
  boris.Join(store, QStringLiteral("boris"));
  ASSERT_TRUE(RunUntil([&] { return Connected(anna) && Connected(boris); }));
  anna.document.setTerrain(1, 1, kTerrainRocks);
  boris.document.setTerrain(2, 2, kTerrainSand);
  // Waits until the first edits are in the store and in both maps, so that stopping the server
  // breaks a link already in use.
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, store); }));

  ASSERT_TRUE(server.Stop());
  // Both keep editing; the link is lost and the edits wait.
  for (int i = 0; i < 10; ++i) {
    anna.document.setBuildings(i, 3, i + 1);
    boris.document.setMonsters(i, 3, i + 1);
    // Both also write one shared layer, Anna 1 to 10 and Boris 50 to 59, so conflicting values
    // wait on both sides and must be settled after the restart.
    anna.document.setRadiation(5, 5, i + 1);
    boris.document.setRadiation(5, 5, 50 + i);
    // Lets the sessions work between the edits, so the loss may be noticed partway through.
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(RunUntil([&] {
    return anna.session.status().link == ClanLink::kLost &&
           boris.session.status().link == ClanLink::kLost;
  }));
  EXPECT_GT(anna.session.status().waiting, 0U);
  EXPECT_GT(boris.session.status().waiting, 0U);
  // An edit shows in the player's own map at once, without waiting for the store.
  EXPECT_EQ(anna.document.map().Buildings(9, 3), 10);

  ASSERT_TRUE(server.Restart());
  // Given a longer limit because the sessions have to find the server again by themselves. The
  // test does not join them a second time.
  ASSERT_TRUE(RunUntil([&] { return Converged({&anna, &boris}, store); }, 60000));
  EXPECT_TRUE(RunUntil([&] { return Connected(anna) && Connected(boris); }))
      << static_cast<int>(anna.session.status().link) << " "
      << anna.session.status().lastError.toStdString();
  EXPECT_TRUE(SameContent(anna.document.map(), boris.document.map()));
  // The buildings are Anna's own edits, the monsters came from Boris. With both maps equal,
  // checking hers covers his.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(anna.document.map().Buildings(i, 3), i + 1);
    EXPECT_EQ(anna.document.map().GetMonsters(i, 3), i + 1);
  }
  // Sightings on their way when the server stopped may have to be sent again, so each number must
  // still be in the log once.
  ExpectNothingDoubled(Log(store));
}

}  // namespace
}  // namespace veldmap::ui
