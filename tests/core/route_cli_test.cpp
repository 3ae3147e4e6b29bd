#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::RunCli;

// What the route window would refuse is a wrong command line.
TEST(RouteCliTest, RefusesWhatTheRouteWindowRefuses) {
  const std::vector<std::vector<std::string>> cases = {
      {"route"},
      {"route", "map.qdm", "0", "0", "1"},
      {"route", "map.qdm", "0", "0", "1", "1", "2"},
      {"route", "map.qdm", "0", "0", "1.5", "1"},
      {"route", "map.qdm", "0", "x", "1", "1"},
      {"route", "map.qdm", "0", "0", "", "1"},
      {"route", "map.qdm", "0", "0", "1", "99999999999"},
      {"route", "map.qdm", "181", "0", "1", "1"},
      {"route", "map.qdm", "0", "0", "1", "-181"},
      {"route", "map.qdm", "5", "-7", "5", "-7"},
      {"route", "map.qdm", "0", "0", "1", "1", "--fast"},
      {"route", "map.qdm", "0", "0", "1", "1", "--barrier", "most"},
      {"route", "map.qdm", "0", "0", "1", "1", "--max-radiation", "126"},
      {"route", "map.qdm", "0", "0", "1", "1", "--max-barrier", "-1"},
      {"route", "map.qdm", "0", "0", "1", "1", "--max-barrier"},
      {"route", "map.qdm", "0", "0", "1", "1", "--via", "3"},
      {"route", "map.qdm", "0", "0", "1", "1", "--via", "3", "181"},
      {"route", "map.qdm", "0", "0",     "1", "1", "--via", "1", "1", "--via", "2", "2",
       "--via", "3",       "3", "--via", "4", "4", "--via", "5", "5", "--via", "6", "6",
       "--via", "7",       "7", "--via", "8", "8", "--via", "9", "9"},
      {"route", "map.qdm", "0", "0", "--nearest-unexplored", "1", "1"},
      {"route", "map.qdm", "0", "--nearest-unexplored"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("veldmap-cli: "), std::string::npos);
  }
}

// A map that cannot be read is reported, and the route is found on what was loaded: nothing,
// so every step takes 150 s and the walk back takes the first of equal neighbours.
TEST(RouteCliTest, SearchesWhatWasLoadedAfterAMessage) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.qdm");
  test::CliResult r = RunCli({"route", missing, "0", "0", "3", "0", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, test::ErrorLine(fileio::FileAction::kRead, missing, ENOENT) + "\n");
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":480,\"sweeps\":16,"
            "\"route\":[[0,0],[1,-1],[2,-1],[3,0]],\"steps\":3,\"portals\":[],"
            "\"max_radiation\":0,\"max_barrier\":0}\n");

  r = RunCli({"route", missing, "-180", "0", "-179", "0", "--terrain", "new", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":180,\"sweeps\":6,\"route\":[[180,0],[-179,0]],"
            "\"steps\":1,\"portals\":[],\"max_radiation\":0,\"max_barrier\":0}\n");

  // -180 and 180 name one location: a route of that location alone.
  r = RunCli({"route", missing, "-180", "0", "180", "0", "--json"});
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":30,\"sweeps\":0,\"route\":[[180,0]],\"steps\":0,"
            "\"portals\":[],\"max_radiation\":0,\"max_barrier\":0}\n");

  r = RunCli({"route", missing, "0", "0", "3", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Route found: 8 min (480 s), 3 steps, 16 sweeps\n[0/0] [1/-1] [2/-1] [3/0]\n"
            "Highest radiation 0, highest barrier 0\n");
}

// A map file written by the program, and the route on it.
class RouteCliMapTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  std::string file = dir.File("map.qdm");

  void Save() {
    std::string name;
    ASSERT_FALSE(SaveToFile(*map, file, name).has_value());
  }
};

// The wave goes on until the end's time is final: the way through the roads, not the first one
// that reaches the end (at 930 s, through (1, 1)).
TEST_F(RouteCliMapTest, FindsTheRouteOfTheLoadedMap) {
  for (int x = -10; x <= 10; ++x) {
    for (int y = -10; y <= 10; ++y) map->SetTerrain(x, y, kTerrainGrass);
  }
  for (int y = -1; y <= 1; ++y) map->SetBarrier(1, y, 8);
  for (auto [x, y] : {std::pair{0, 1}, {1, 2}, {2, 1}}) map->SetRoads(x, y, 16);
  Save();
  test::CliResult r = RunCli({"route", file, "0", "0", "2", "0", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":450,\"sweeps\":15,"
            "\"route\":[[0,0],[0,1],[1,2],[2,1],[2,0]],\"steps\":4,\"portals\":[],"
            "\"max_radiation\":0,\"max_barrier\":0}\n");
  EXPECT_EQ(r.err, "");
}

// The portal links are read from the descriptions of the loaded map.
TEST_F(RouteCliMapTest, JumpsAlongPortalLinksOfTheLoadedMap) {
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("Portal to [50/50] for 10");
  Save();
  const test::CliResult r = RunCli({"route", file, "0", "0", "50", "50"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Route found: 1 min (60 s), 1 step, 2 sweeps\n[0/0] [50/50]\n"
            "Portals: [0/0]->[50/50] price unknown; total 0 and unknown\n"
            "Highest radiation 0, highest barrier 0\n");
}

// A slow start whose link leads round it: the walk back clears the start before it needs it.
TEST_F(RouteCliMapTest, ReportsAWalkBackThatLostItsWay) {
  for (int x = -20; x <= 20; ++x) {
    for (int y = -20; y <= 20; ++y) map->SetRoads(x, y, 16);
  }
  map->SetRoads(0, 0, 0);
  map->SetBarrier(0, 0, 8);
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("[0/4]");
  Save();
  test::CliResult r = RunCli({"route", file, "0", "0", "0", "-2", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":600,\"sweeps\":20,\"route\":[],\"steps\":null,"
            "\"portals\":[],\"max_radiation\":null,\"max_barrier\":null}\n");
  r = RunCli({"route", file, "0", "0", "0", "-2"});
  EXPECT_EQ(r.out,
            "End reached at 10 min (600 s) after 20 sweeps, but the way back to the start could "
            "not be traced; nothing is marked\n");
}

TEST_F(RouteCliMapTest, ReportsAnEndBeyondTheLastSweep) {
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) map->SetBarrier(x, y, 8);
  }
  Save();
  test::CliResult r = RunCli({"route", file, "-100", "0", "100", "0", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"reached\":false,\"time\":null,\"sweeps\":2000,\"route\":[],\"steps\":null,"
            "\"portals\":[],\"max_radiation\":null,\"max_barrier\":null,\"opened_by\":null}\n");
  r = RunCli({"route", file, "-100", "0", "100", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "End not reached within 2000 sweeps (1000 min)\n");
}

// Every choice of the command line, and the first one whose dropping opens a way.
TEST_F(RouteCliMapTest, TakesTheChoices) {
  const std::string price = "\xF6\xE5\xED\xE0";
  for (int x = -10; x <= 10; ++x) {
    for (int y = -10; y <= 10; ++y) map->SetTerrain(x, y, kTerrainGrass);
  }
  // The end (5, 0) walled in by monsters, with a gap at (3, 0) under radiation 50.
  for (int x = 3; x <= 7; ++x) {
    for (int y = -2; y <= 2; ++y) {
      if (std::max(std::abs(x - 5), std::abs(y)) == 2) map->SetMonsters(x, y, 1);
    }
  }
  map->SetMonsters(3, 0, 0);
  map->SetRadiation(3, 0, 50);
  map->SetBarrier(-3, 0, 6);
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("[-5/-5] " + price + " 20");
  Save();
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // Five steps of 150 s whichever way; without choices the walk back takes the wall.
  const Case cases[] = {
      {{},
       "{\"reached\":true,\"time\":780,\"sweeps\":26,\"route\":[[0,0],[1,1],[2,2],[3,2],[4,1],"
       "[5,0]],\"steps\":5,\"portals\":[],\"max_radiation\":0,\"max_barrier\":0}"},
      {{"--no-monsters"},
       "{\"reached\":true,\"time\":780,\"sweeps\":26,\"route\":[[0,0],[1,1],[2,1],[3,0],[4,1],"
       "[5,0]],\"steps\":5,\"portals\":[],\"max_radiation\":50,\"max_barrier\":0}"},
      {{"--no-monsters", "--max-radiation", "49"},
       "{\"reached\":false,\"time\":null,\"sweeps\":2000,\"route\":[],\"steps\":null,"
       "\"portals\":[],\"max_radiation\":null,\"max_barrier\":null,\"opened_by\":{\"choice\":"
       "\"--max-radiation\",\"time\":780}}"},
      {{"--max-radiation", "50", "--no-monsters", "--explored-only"},
       "{\"reached\":true,\"time\":780,\"sweeps\":26,\"route\":[[0,0],[1,1],[2,1],[3,0],[4,1],"
       "[5,0]],\"steps\":5,\"portals\":[],\"max_radiation\":50,\"max_barrier\":0}"},
      // A jump priced 20 to the point to pass, then back on foot.
      {{"--via", "-5", "-5", "--max-barrier", "5"},
       "{\"reached\":true,\"time\":1560,\"sweeps\":53,\"route\":[[0,0],[-5,-5],[-4,-4],[-3,-3],"
       "[-2,-2],[-1,-1],[0,0],[1,1],[2,2],[3,2],[4,1],[5,0]],\"steps\":11,\"portals\":[{"
       "\"source\":[0,0],\"destination\":[-5,-5],\"price\":20}],\"max_radiation\":0,"
       "\"max_barrier\":0}"},
      {{"--via", "-5", "-5", "--no-portals"},
       "{\"reached\":true,\"time\":2280,\"sweeps\":77,\"route\":[[0,0],[-1,-1],[-2,-2],[-3,-3],"
       "[-4,-4],[-5,-5],[-4,-4],[-3,-3],[-2,-2],[-1,-1],[0,0],[1,1],[2,2],[3,2],[4,1],[5,0]],"
       "\"steps\":15,\"portals\":[],\"max_radiation\":0,\"max_barrier\":0}"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"route", file, "0", "0", "5", "0", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.out);
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out + "\n");
  }
  test::CliResult r =
      RunCli({"route", file, "0", "0", "5", "0", "--no-monsters", "--max-radiation", "49"});
  EXPECT_EQ(r.out,
            "End not reached within 2000 sweeps (1000 min)\n"
            "A route exists without --max-radiation: 13 min (780 s)\n");
  // The explored land ends at x = 10: of the nearest unexplored locations, three steps away, the
  // first in storage order.
  r = RunCli({"route", file, "8", "0", "--nearest-unexplored", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"reached\":true,\"time\":480,\"sweeps\":16,\"route\":[[8,0],[9,-1],[10,-2],"
            "[11,-3]],\"steps\":3,\"portals\":[],\"max_radiation\":0,\"max_barrier\":0}\n");
}

}  // namespace
}  // namespace veldmap
