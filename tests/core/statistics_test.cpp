/*
 * Checks CountStatistics, which turns the grid of a TMap into five totals. The table cases fill a
 * single location through the setters and compare all five totals, so a location that also lands
 * in a wrong total is noticed. The last test writes to the ring at 180 and -180 through raw
 * references and expects no count from it.
 */
#include "model/statistics.h"

#include <gtest/gtest.h>

#include <memory>

namespace veldmap {
namespace {

class StatisticsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

TEST_F(StatisticsTest, EmptyMapCountsNothing) {
  const MapStatistics s = CountStatistics(*map);
  EXPECT_EQ(s.Explored, 0);
  EXPECT_EQ(s.Built, 0);
  EXPECT_EQ(s.Roads, 0);
  EXPECT_EQ(s.Mines, 0);
  EXPECT_EQ(s.Portals, 0);
}

TEST_F(StatisticsTest, EachKindOfLocation) {
  struct Case {
    const char* what;
    int terrain, roads, buildings;
    MapStatistics expected;  // explored, built, roads, mines, portals
  };
  // A mine or a portal alone leaves Built at 0, while bit 64 alone, or a dome beside a mine,
  // raises it.
  const Case cases[] = {
      {"dome and mine", 2, 0, kDome | kMine, {1, 1, 0, 1, 0}},
      {"portal only", 1, 0, kPortal, {1, 0, 0, 0, 1}},
      {"mine only", 3, 0, kMine, {1, 0, 0, 1, 0}},
      {"bit 64 builds up", 1, 0, 64, {1, 1, 0, 0, 0}},
      {"plant, lab, office, other",
       1,
       0,
       kPlant | kLab | kOffice | kOtherBuilding,
       {1, 1, 0, 0, 0}},
      {"highway only", 2, kHighwayBit, 0, {1, 0, 1, 0, 0}},
      {"a direction bit", 2, 128, 0, {1, 0, 1, 0, 0}},
      {"terrain 0 is not counted", 0, 511, 0xFF, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<TMap>();
    // (-179, 179) is a corner of the counted area, so a count that stops one short fails the cases
    // with terrain.
    m->SetTerrain(-179, 179, c.terrain);
    m->SetRoads(-179, 179, c.roads);
    m->SetBuildings(-179, 179, c.buildings);
    const MapStatistics s = CountStatistics(*m);
    EXPECT_EQ(s.Explored, c.expected.Explored) << c.what;
    EXPECT_EQ(s.Built, c.expected.Built) << c.what;
    EXPECT_EQ(s.Roads, c.expected.Roads) << c.what;
    EXPECT_EQ(s.Mines, c.expected.Mines) << c.what;
    EXPECT_EQ(s.Portals, c.expected.Portals) << c.what;
  }
}

TEST_F(StatisticsTest, TheOuterRingIsNotCounted) {
  map->Ground(180, 0) = 2;
  map->Ground(0, 180) = 2;
  map->Ground(-180, 5) = 2;
  map->Buildings(180, 0) = kMine;
  map->SetTerrain(179, -179, 1);
  map->SetTerrain(0, 0, 3);
  const MapStatistics s = CountStatistics(*map);
  // Five locations have terrain by now, but just (179, -179) and (0, 0) lie inside the ring.
  EXPECT_EQ(s.Explored, 2);
  EXPECT_EQ(s.Mines, 0);
}

}  // namespace
}  // namespace veldmap
