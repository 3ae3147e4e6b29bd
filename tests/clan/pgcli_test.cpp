// veldmap-cli clan on the tests' own PostgreSQL server (the ctest fixture pgserver): the admin
// makes the clan and its players, the players push, pull and list under their own logins, with
// passwords from a libpq password file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clan/pgstore.h"
#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/pgtest.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::RunCli;

// Runs the clan commands as a user would and checks their exit status, their output and the maps
// they write. SetUp points the program at a temporary data folder and password file and makes the
// clan as admin, which has to come before any player is added. AddPlayer then makes a player and,
// through LogIn, adds the password to that file; the address it returns is what the later push,
// pull and log commands are given. Output is split into lines so that tests can compare whole
// lines and count them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class PgCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok());
    // Both variables are set before the first RunCli and replace any value already there, so that
    // the user's own data folder and password file are not used.
    setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1);
    passfile = temp.File("pgpass");
    setenv("PGPASSFILE", passfile.c_str(), 1);
    admin = db.AdminConninfo();
    const test::CliResult r = RunCli({"clan", "init", admin});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A password file that gives `player` the password `password`, and the address to log in as
  // that player.
  std::string LogIn(const std::string& player, const std::string& password) {
    // Appends, because a test may log in several players and each needs a line of its own. The
    // stars match any host, port and database, so the role alone picks the password.
    std::ofstream(passfile, std::ios::app)
        << "*:*:*:" << clan::PlayerRole(db.name(), player) << ":" << password << "\n";
    // libpq ignores a password file that group or others can read, and the logins would then fail
    // for want of a password.
    chmod(passfile.c_str(), 0600);
    return db.Conninfo(clan::PlayerRole(db.name(), player));
  }
  // Uses EXPECT and not ASSERT, as a function that returns a value cannot use ASSERT. The password
  // file ends in a line break but LogIn gets the password without it, so the logins work only if
  // the program drops the line's end.
  std::string AddPlayer(const std::string& player, bool relay = false) {
    const std::string file = temp.File(player + ".password");
    test::WriteBytes(file, "pw-" + player + "\n");
    std::vector<std::string> args = {"clan", "add-player", admin, player, "--password-file", file};
    if (relay) args.push_back("--relay");
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    return LogIn(player, "pw-" + player);
  }
  std::string Save(TMap& map, const std::string& name) {
    std::string mapFileName;
    const std::string path = temp.File(name);
    EXPECT_FALSE(SaveToFile(map, path, mapFileName));
    return path;
  }

  test::TempDir temp;
  test::PgDatabase db;
  // Both strings are filled by SetUp, and the helpers above depend on them.
  std::string passfile;
  std::string admin;
};

TEST_F(PgCliTest, PlayersPushPullAndListUnderTheirOwnLogins) {
  const std::string anna = AddPlayer("anna");
  const std::string boris = AddPlayer("boris");
  auto map = std::make_unique<TMap>();
  map->SetTerrain(1, 2, kTerrainGrass);
  map->SetRadiation(1, 2, 30);
  map->Descriptions(1, 2).Add("\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет
  const std::string annaMap = Save(*map, "anna.qdm");

  test::CliResult r =
      RunCli({"clan", "push", anna, annaMap, "--as", "anna", "--seen-at", "2026-12-01T10:00:00Z"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{annaMap + ": 7 sightings, 0 unchanged",
                                                    anna + ": 7 sightings added"}));
  // This push gives no --seen-at and still adds nothing: the same map at another time is no new
  // sighting.
  r = RunCli({"clan", "push", anna, annaMap, "--as", "anna"});  // again: nothing new
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{annaMap + ": 0 sightings, 7 unchanged",
                                                    anna + ": 0 sightings added"}));
  // Anna's login cannot bring boris's sightings: refused and counted.
  r = RunCli({"clan", "push", anna, annaMap, "--as", "boris", "--seen-at", "2026-12-01T11:00:00Z"});
  // The server was reached and the login was good, yet sightings that were not taken make the
  // command fail, so a script can notice it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      Lines(r.err),
      (std::vector<std::string>{anna + ": 7 sightings not added: held already under their numbers, "
                                       "or refused"}));

  // Boris saw the radiation lower, later.
  map->SetRadiation(1, 2, 5);
  // The same map but for the radiation, so the two players agree on terrain and line and differ on
  // one value.
  const std::string borisMap = Save(*map, "boris.qdm");
  r = RunCli(
      {"clan", "push", boris, borisMap, "--as", "boris", "--seen-at", "2026-12-02T10:00:00Z"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string pulled = temp.File("pulled.qdm");
  r = RunCli({"clan", "pull", anna, "-o", pulled});
  ASSERT_EQ(r.status, 0) << r.err;
  auto back = std::make_unique<TMap>();
  std::string mapFileName;
  ASSERT_FALSE(LoadFromFile(*back, pulled, {}, mapFileName));
  EXPECT_EQ(back->GetTerrain(1, 2), kTerrainGrass);
  // Boris's 5 of 2 December replaces Anna's 30 of 1 December: the later sighting wins, not the
  // higher, even in a map pulled under Anna's login.
  EXPECT_EQ(back->GetRadiation(1, 2), 5);
  EXPECT_EQ(back->Descriptions(1, 2).Lines(), map->Descriptions(1, 2).Lines());

  r = RunCli({"clan", "log", boris, "--at", "1", "2", "--player", "anna"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Boris has pushed sightings of this square too, so seven lines show that --player keeps only
  // Anna's.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].rfind("2026-12-01T10:00:00.000Z anna ", 0), 0u) << lines[0];
  // The line went in as Windows-1251, six bytes for six letters, and is printed as UTF-8, twelve
  // bytes.
  EXPECT_NE(r.out.find(" line present \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"),
            std::string::npos)
      << r.out;

  // A removed player's login is refused.
  r = RunCli({"clan", "remove-player", admin, "boris"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Boris's address and his line in the password file are as before, so it is the server that
  // turns him away.
  r = RunCli({"clan", "log", boris});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

TEST_F(PgCliTest, ErrorsAreOneLineWithStatusOne) {
  const std::string anna = AddPlayer("anna");
  // A wrong password in the password file; a server nobody listens on; a database that is no
  // clan map. One line naming the store, no password in it.
  const std::string wrong = db.Conninfo(clan::PlayerRole(db.name(), "anna")) + " password=wrong";
  // The time limit keeps the test from hanging where a connection is dropped and not refused.
  const std::string nowhere = "host=127.0.0.1 port=1 dbname=clan connect_timeout=5";
  // No clan init is run on this database, so it can be reached but holds no clan.
  test::PgDatabase other;
  ASSERT_TRUE(other.ok());
  struct Case {
    std::vector<std::string> args;
    std::string starts;
    std::string holds;
  };
  // A password in the address takes precedence over the password file, so the first case does log
  // in with the wrong one. Its message must start with anna, the same address without the password
  // part.
  const Case cases[] = {
      {{"clan", "log", wrong}, anna + ": ", "password authentication failed"},
      {{"clan", "pull", nowhere, "-o", temp.File("x.qdm")}, nowhere + ": ", "refused"},
      {{"clan", "log", other.AdminConninfo()}, other.AdminConninfo() + ": ", "not a clan map"},
      {{"clan", "remove-player", admin, "nobody"}, admin + ": ", "no player nobody"},
      {{"clan", "add-player", other.AdminConninfo(), "anna", "--password-file", passfile},
       other.AdminConninfo() + ": ",
       "not a clan map"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    const std::vector<std::string> lines = Lines(r.err);
    // An ASSERT, because the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind(c.starts, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.holds), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("password=wrong"), std::string::npos) << lines[0];
  }
  // The pull that could not connect must not leave a map behind, not even an empty one.
  EXPECT_FALSE(std::ifstream(temp.File("x.qdm")).good()) << "nothing written";

  // The command line: no terminal to ask a password on, a file for a DB, a bad name.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"clan", "add-player", admin, "vera"},
           {"clan", "add-player", temp.File("clan.db"), "vera", "--password-file", passfile},
           {"clan", "add-player", admin, "a b", "--password-file", passfile},
           {"clan", "remove-player", admin},
       }) {
    const test::CliResult r = RunCli(args);
    // Status 2 stands for a command line that cannot be carried out as given; the cases above,
    // where the store failed or refused, end with 1.
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

}  // namespace
}  // namespace veldmap
