#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_FALSE(r.err.empty());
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

}  // namespace
}  // namespace veldmap
