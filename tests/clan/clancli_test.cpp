// veldmap-cli clan, run as a separate program on clan maps and map files made here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clan/deviceid.h"
#include "clan/sighting.h"
#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::RunCli;

// Drives the command-line program through RunCli and judges it by exit status, printed text and
// the map files it writes. Tests build maps in memory, write them with Save, push them into the
// clan map at db, and read pulled maps back with Load. SetUp runs again for each test, so every
// test starts from a newly made clan map.
class ClanCliTest : public ::testing::Test {
 protected:
  // The variable must be set before the first RunCli, because a child process receives its
  // environment when it starts.
  void SetUp() override {
    // The device id and its numbers go to a data folder of the test's own.
    setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1);
    db = temp.File("clan.db");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs against a clan
    // map that could not be made.
    ASSERT_EQ(RunCli({"clan", "init", db}).status, 0);
  }
  // Saving under a name already used replaces that map, which lets a test change a map and push
  // the same path again. The check is an EXPECT because ASSERT macros only work in functions that
  // return void.
  std::string Save(TMap& map, const std::string& name) {
    std::string mapFileName;
    const std::string path = temp.File(name);
    EXPECT_FALSE(SaveToFile(map, path, mapFileName));
    return path;
  }
  std::unique_ptr<TMap> Load(const std::string& path) {
    auto map = std::make_unique<TMap>();
    std::string mapFileName;
    EXPECT_FALSE(LoadFromFile(*map, path, {}, mapFileName));
    map->BuildPortalLinks();
    return map;
  }
  // The newline that ends the text adds no empty last element, so the size is the number of
  // printed lines, and empty output gives 0.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test::TempDir temp;
  std::string db;
};

TEST_F(ClanCliTest, PushPullAndLog) {
  auto anna = std::make_unique<TMap>();
  anna->SetTerrain(1, 2, kTerrainGrass);
  anna->SetRadiation(1, 2, 30);
  anna->Descriptions(1, 2).Add("\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет
  // A second place, with a negative x, brings the push to 13 sightings: 6 for each of the two
  // places and 1 for the description line.
  anna->SetTerrain(-179, 179, kTerrainSand);
  const std::string annaMap = Save(*anna, "anna.qdm");

  test::CliResult r =
      RunCli({"clan", "push", db, annaMap, "--as", "anna", "--seen-at", "2026-12-01T10:00:00Z"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{annaMap + ": 13 sightings, 0 unchanged",
                                                    db + ": 13 sightings added"}));
  // Again, at another time: nothing new.
  r = RunCli({"clan", "push", db, annaMap, "--as", "anna"});
  ASSERT_EQ(r.status, 0) << r.err;
  // What counts as unchanged is the content, not the time: this push gives no --seen-at, yet all
  // 13 sightings match what anna already said.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{annaMap + ": 0 sightings, 13 unchanged",
                                                    db + ": 0 sightings added"}));

  // Boris saw the radiation lower, later; and his older map loses where it differs.
  auto boris = std::make_unique<TMap>();
  boris->SetTerrain(1, 2, kTerrainRocks);
  boris->SetRadiation(1, 2, 5);
  const std::string borisMap = Save(*boris, "boris.qdm");
  r = RunCli(
      {"clan", "push", db, borisMap, "--as", "boris", "--seen-at", "2026-11-01T00:00:00.000Z"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the radiation differs from boris's first push, so of his 6 sightings 1 is new and 5 are
  // unchanged. The map must be saved again first, since the program reads the file and not this
  // object.
  boris->SetRadiation(1, 2, 7);
  Save(*boris, "boris.qdm");
  r = RunCli(
      {"clan", "push", db, borisMap, "--as", "boris", "--seen-at", "2026-12-02T00:00:00.000Z"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], borisMap + ": 1 sightings, 5 unchanged");

  const std::string pulled = temp.File("pulled.qdm");
  r = RunCli({"clan", "pull", db, "-o", pulled});
  ASSERT_EQ(r.status, 0) << r.err;
  // The view is settled value by value, not place by place. At [1/2] the terrain is anna's of 1
  // December over boris's of 1 November, while the radiation is boris's 7 of 2 December over
  // anna's 30.
  auto view = Load(pulled);
  EXPECT_EQ(view->GetTerrain(1, 2), kTerrainGrass);  // anna's is newer
  EXPECT_EQ(view->GetRadiation(1, 2), 7);            // boris's second word is newest
  EXPECT_EQ(view->Descriptions(1, 2).Lines(), anna->Descriptions(1, 2).Lines());
  EXPECT_EQ(view->GetTerrain(-179, 179), kTerrainSand);

  r = RunCli({"clan", "log", db, "--at", "1", "2", "--player", "boris"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Boris has 6 sightings from his first push and 1 from his second. The log runs from oldest to
  // newest, so the changed radiation is last.
  EXPECT_EQ(Lines(r.out).size(), 7u);
  EXPECT_EQ(Lines(r.out).back(), "2026-12-02T00:00:00.000Z boris [1/2] radiation 7");
  r = RunCli({"clan", "log", db, "--since", "2026-12-01T10:00:00.000Z", "--at", "1", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> since = Lines(r.out);
  // The start time is inclusive: anna's sightings carry exactly this moment and are listed. Her 6
  // values and 1 line, with boris's later radiation, make 8, and boris's November sightings fall
  // out.
  ASSERT_EQ(since.size(), 8u);
  // Index 6 is anna's line, after her 6 values. The map holds the text in Windows-1251, one byte a
  // letter, and the log prints it in UTF-8, two bytes a letter, so 6 bytes became 12.
  EXPECT_EQ(since[6],
            "2026-12-01T10:00:00.000Z anna [1/2] line present \xD0\x9F\xD1\x80\xD0"
            "\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  r = RunCli({"clan", "log", db, "--player", "anna", "--at", "1", "2", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string device;
  // The id is read from the same data folder the program used, so it must equal the one stored
  // with the sightings.
  ASSERT_FALSE(clan::DeviceId(temp.File("data") + "/veldmap", device));
  // The line has number 13, the last of anna's first push, although it belongs to the place that
  // was set first.
  EXPECT_EQ(Lines(r.out).back(),
            "{\"seen_at\":\"2026-12-01T10:00:00.000Z\",\"player\":\"anna\",\"device\":\"" + device +
                "\",\"sequence\":13,\"x\":1,\"y\":2,\"layer\":\"line\",\"value\":1,"
                "\"text\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"}");
}

TEST_F(ClanCliTest, NumbersGoOnAcrossStores) {
  auto map = std::make_unique<TMap>();
  map->SetTerrain(0, 0, kTerrainGrass);
  const std::string file = Save(*map, "m.qdm");
  ASSERT_EQ(RunCli({"clan", "push", db, file, "--as", "anna"}).status, 0);
  // A second clan map gets the next numbers of this device, not 1 again: the two can meet.
  const std::string other = temp.File("other.db");
  ASSERT_EQ(RunCli({"clan", "init", other}).status, 0);
  // The same file is pushed to both stores. One place makes 6 sightings, so the first store takes
  // numbers 1 to 6 and the second starts at 7.
  ASSERT_EQ(RunCli({"clan", "push", other, file, "--as", "anna"}).status, 0);
  const test::CliResult r = RunCli({"clan", "log", other, "--json"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"sequence\":7,"), std::string::npos) << r.out;
  // The comma is part of the search so that 10, 11 and 12, which this log may rightly hold, do not
  // match as 1.
  EXPECT_EQ(r.out.find("\"sequence\":1,"), std::string::npos) << r.out;
}

TEST_F(ClanCliTest, PullOverABaseKeepsWhatTheClanLacks) {
  auto shared = std::make_unique<TMap>();
  shared->SetTerrain(3, 3, kTerrainRocks);
  shared->SetBarrier(3, 3, 9);
  ASSERT_EQ(RunCli({"clan", "push", db, Save(*shared, "s.qdm"), "--as", "anna"}).status, 0);
  auto mine = std::make_unique<TMap>();
  mine->SetTerrain(3, 3, kTerrainSand);
  mine->SetMarker(3, 3, 2);
  // At 1500 bytes the line is over the 1000 a sighting may carry, so it can reach the pulled map
  // only from the base.
  mine->Descriptions(3, 3).Add(std::string(1500, 'x'));
  mine->SetTerrain(4, 4, kTerrainGrass);
  mine->SetMonsters(4, 4, 3);
  const std::string base = Save(*mine, "mine.qdm");
  const std::string out = temp.File("out.qdm");
  const test::CliResult r = RunCli({"clan", "pull", db, "-o", out, "--base", base});
  ASSERT_EQ(r.status, 0) << r.err;
  auto got = Load(out);
  // At [3/3] the clan's terrain and barrier win over the base, while the marker and the long line
  // come through from it. [4/4], which the clan knows nothing of, keeps its monsters.
  EXPECT_EQ(got->GetTerrain(3, 3), kTerrainRocks);
  EXPECT_EQ(got->GetBarrier(3, 3), 9);
  EXPECT_EQ(got->GetMarker(3, 3), 2);
  EXPECT_EQ(got->Descriptions(3, 3).Lines(), (std::vector<std::string>{std::string(1500, 'x')}));
  EXPECT_EQ(got->GetMonsters(4, 4), 3);

  // The long line is reported when pushed, and stays out of the clan map.
  const test::CliResult push = RunCli({"clan", "push", db, base, "--as", "anna"});
  // An overlong line is a notice on standard output and not an error, so the status stays 0 and
  // the rest of the map is still pushed.
  ASSERT_EQ(push.status, 0) << push.err;
  EXPECT_NE(push.out.find(base + ": [3/3]: a line longer than 1000 bytes stays in the map"),
            std::string::npos)
      << push.out;
  EXPECT_EQ(RunCli({"clan", "log", db, "--at", "3", "3"}).out.find("line"), std::string::npos);
}

TEST_F(ClanCliTest, ErrorsNameTheStoreAndWriteNothing) {
  auto map = std::make_unique<TMap>();
  map->SetTerrain(0, 0, kTerrainGrass);
  const std::string file = Save(*map, "m.qdm");
  const std::string missing = temp.File("missing.db");
  const std::string notClan = temp.File("m.qdm");
  const std::string out = temp.File("out.qdm");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  // Status 1 is for a store, map or server that cannot be used, and status 2 for a command line
  // that is refused. notClan is a real map file, so it exists but is no clan map.
  const Case cases[] = {
      {{"clan", "pull", missing, "-o", out}, 1, missing + ": "},
      {{"clan", "pull", notClan, "-o", out}, 1, notClan + ": "},
      {{"clan", "push", missing, file, "--as", "anna"}, 1, missing + ": "},
      {{"clan", "log", missing}, 1, missing + ": "},
      {{"clan", "push", db, file, "--as", "an na"}, 2, "veldmap-cli: clan push: a player name"},
      {{"clan", "push", db, file}, 2, "veldmap-cli: clan push: needs --as NAME"},
      {{"clan", "push", db, file, "--as", "anna", "--seen-at", "2026-12-01"},
       2,
       "veldmap-cli: clan push: not a time: 2026-12-01"},
      {{"clan", "push", db, temp.File("nomap.qdm"), "--as", "anna"}, 1, ""},
      {{"clan", "log", db, "--since", "yesterday"}, 2, "veldmap-cli: clan log: not a time"},
      {{"clan", "pull", db}, 2, "veldmap-cli: clan pull: needs -o OUT"},
      // A server nobody listens on: one line naming it.
      {{"clan", "push", "postgresql://127.0.0.1:1/clan", file, "--as", "anna"},
       1,
       "postgresql://127.0.0.1:1/clan: connection to server at \"127.0.0.1\", port 1 failed"},
      {{"clan", "fly"}, 2, "veldmap-cli: clan: unknown command fly"},
      {{"clan"}, 2, "veldmap-cli: clan: needs init"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << ' ' << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is left open.
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Checked after each case, so a stray file is pinned to the command that made it. The second
    // check also shows that opening a missing store does not create it.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  // Nothing reached the clan map.
  EXPECT_EQ(RunCli({"clan", "log", db}).out, "");
}

}  // namespace
}  // namespace veldmap
