#include "model/tmap.h"

#include <gtest/gtest.h>

#include <memory>

namespace veldmap {
namespace {

class TMapTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

TEST(NormalizeCoordTest, WrapsWithPeriod360) {
  struct Case {
    long long in;
    int out;
  };
  for (const Case& c : {Case{-180, 180}, Case{180, 180}, Case{-179, -179}, Case{181, -179},
                        Case{540, 180}, Case{-539, -179}, Case{0, 0}, Case{-181, 179},
                        Case{360 * 1000 + 5, 5}, Case{-360LL * 100000000 - 7, -7}}) {
    EXPECT_EQ(NormalizeCoord(c.in), c.out) << c.in;
  }
}

TEST_F(TMapTest, OuterRingIsNeverServedByTheAccessors) {
  map->Ground(180, 0) = 3;
  map->RoadLinks(-180, 5) = 7;
  map->Radiation(0, 180) = 9;
  map->Barrier(0, -180) = 9;
  map->Monsters(180, 180) = 9;
  map->Ground(-180, -180) = 0xF0;
  EXPECT_EQ(map->GetTerrain(180, 0), 0);
  EXPECT_EQ(map->GetRoads(-180, 5), 0);
  EXPECT_EQ(map->GetRadiation(0, 180), 0);
  EXPECT_EQ(map->GetBarrier(0, -180), 0);
  EXPECT_EQ(map->GetMonsters(180, 180), 0);
  EXPECT_EQ(map->GetMarker(-180, -180), 0);

  map->SetRadiation(180, 0, 7);
  EXPECT_EQ(map->Radiation(180, 0), 0);
  EXPECT_FALSE(map->Modified);
  map->SetRadiation(179, -179, 7);
  EXPECT_EQ(map->GetRadiation(179, -179), 7);
  EXPECT_TRUE(map->Modified);
}

TEST_F(TMapTest, HasBuildingsReadsTheStoredGridIncludingTheRing) {
  map->Buildings(-180, -180) = 1;
  EXPECT_EQ(map->HasBuildings(-180, -180, 1), 1);
  EXPECT_EQ(map->HasBuildings(-181, 0, 0xFF), 0);
  EXPECT_EQ(map->HasBuildings(0, 500, 0xFF), 0);
}

TEST_F(TMapTest, GroundBitsStayApart) {
  map->SetRoads(1, 1, 256);
  EXPECT_EQ(map->GetRoads(1, 1), 256);
  map->SetMarker(1, 1, 15);
  map->SetTerrain(1, 1, 2);
  EXPECT_EQ(map->GetMarker(1, 1), 15);
  EXPECT_EQ(map->GetRoads(1, 1), 256);
  EXPECT_EQ(map->GetTerrain(1, 1), 2);
  map->SetMarker(1, 1, 16);
  EXPECT_EQ(map->GetMarker(1, 1), 0);
  EXPECT_EQ(map->GetTerrain(1, 1), 2);
  map->SetRoads(1, 1, 3);
  EXPECT_EQ(map->GetRoads(1, 1), 3);
  EXPECT_EQ(map->Ground(1, 1) & 4, 0);
}

TEST_F(TMapTest, ApplyGroundRule) {
  struct Case {
    int barrier, roads, buildings, expected;
  };
  for (const Case& c : {Case{7, 0, 0, 7}, Case{0, 0, 0, 5}, Case{7, 1, 0, 0}, Case{7, 256, 0, 0},
                        Case{7, 0, 1, 0}, Case{0, 0, 2, 5}}) {
    map->SetBarrier(2, 2, c.barrier);
    map->SetRoads(2, 2, c.roads);
    map->SetBuildings(2, 2, c.buildings);
    map->ApplyGroundRule(2, 2);
    EXPECT_EQ(map->GetBarrier(2, 2), c.expected) << c.barrier << " " << c.roads;
  }
}

TEST_F(TMapTest, ClearEmptiesEverythingButModifiedAndPortals) {
  map->SetTerrain(3, 3, 1);
  map->Route(-180, 180) = 5;
  map->Descriptions(-180, -180).Add("a");
  map->Descriptions(0, 0).Add("b");
  map->Portals.push_back({1, 2, 3, 4});
  map->Clear();
  EXPECT_TRUE(map->Modified);
  EXPECT_EQ(map->PortalCount(), 1);
  EXPECT_EQ(map->GetTerrain(3, 3), 0);
  EXPECT_EQ(map->Route(-180, 180), 0);
  EXPECT_TRUE(map->Descriptions(-180, -180).empty());
  EXPECT_TRUE(map->Descriptions(0, 0).empty());
  EXPECT_NE(&map->Descriptions(0, 0), &map->Descriptions(0, 1));
}

TEST(DescriptionListTest, KeepsLinesInOrderWithEmptyOnes) {
  DescriptionList d;
  d.Add("one");
  d.Add("");
  d.Add(std::string("t\0o", 3));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], "one");
  EXPECT_EQ(d[1], "");
  EXPECT_EQ(d[2], "t o");  // a 0 byte cannot be stored in a line
  EXPECT_TRUE(d.Contains(""));
  EXPECT_FALSE(d.Contains("on"));
  std::vector<std::string> seen(d.begin(), d.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "", "t o"}));
}

}  // namespace
}  // namespace veldmap
