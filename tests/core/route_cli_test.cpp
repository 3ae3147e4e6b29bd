#include <gtest/gtest.h>

#include <cerrno>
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
            "{\"reached\":true,\"time\":480,\"sweeps\":11,"
            "\"route\":[[0,0],[1,-1],[2,-1],[3,0]]}\n");

  r = RunCli({"route", missing, "-180", "0", "-179", "0", "--terrain", "new", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"reached\":true,\"time\":180,\"sweeps\":1,\"route\":[[180,0],[-179,0]]}\n");

  // -180 and 180 name one location: a route of that location alone.
  r = RunCli({"route", missing, "-180", "0", "180", "0", "--json"});
  EXPECT_EQ(r.out, "{\"reached\":true,\"time\":30,\"sweeps\":0,\"route\":[[180,0]]}\n");

  r = RunCli({"route", missing, "0", "0", "3", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Route found: 8 min (480 s), 3 steps, 11 sweeps\n[0/0] [1/-1] [2/-1] [3/0]\n");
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

// The wave stops at the first time the end gets, and the walk back prefers a terrain.
TEST_F(RouteCliMapTest, FindsTheRouteOfTheLoadedMap) {
  for (int x = -10; x <= 10; ++x) {
    for (int y = -10; y <= 10; ++y) map->SetTerrain(x, y, kTerrainGrass);
  }
  for (int y = -1; y <= 1; ++y) map->SetBarrier(1, y, 8);
  for (auto [x, y] : {std::pair{0, 1}, {1, 2}, {2, 1}}) map->SetRoads(x, y, 16);
  Save();
  test::CliResult r = RunCli({"route", file, "0", "0", "2", "0", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"reached\":true,\"time\":930,\"sweeps\":6,\"route\":[[0,0],[1,1],[2,0]]}\n");
  EXPECT_EQ(r.err, "");
}

// The portal links are read from the descriptions of the loaded map.
TEST_F(RouteCliMapTest, JumpsAlongPortalLinksOfTheLoadedMap) {
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("Portal to [50/50] for 10");
  Save();
  const test::CliResult r = RunCli({"route", file, "0", "0", "50", "50"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Route found: 1 min (60 s), 1 step, 1 sweep\n[0/0] [50/50]\n");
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
  EXPECT_EQ(r.out, "{\"reached\":true,\"time\":600,\"sweeps\":17,\"route\":[]}\n");
  r = RunCli({"route", file, "0", "0", "0", "-2"});
  EXPECT_EQ(r.out,
            "End reached at 10 min (600 s) after 17 sweeps, but the way back to the start could "
            "not be traced; nothing is marked\n");
}

TEST_F(RouteCliMapTest, ReportsAnEndBeyondTheLastSweep) {
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) map->SetBarrier(x, y, 8);
  }
  Save();
  test::CliResult r = RunCli({"route", file, "-100", "0", "100", "0", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"reached\":false,\"time\":null,\"sweeps\":2000,\"route\":[]}\n");
  r = RunCli({"route", file, "-100", "0", "100", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "End not reached within 2000 sweeps (1000 min)\n");
}

}  // namespace
}  // namespace veldmap
