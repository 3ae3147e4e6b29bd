/*
 * Checks TMap and the DescriptionList it keeps for a location. The stored grid runs from -180 to
 * 180 on both axes, but the Get and Set methods serve -179 to 179; raw references such as Ground
 * reach the outer ring, so tests plant values there and see what the accessors make of them. Lines
 * are added through references the map hands out, and the walk by NextDescribed is compared with a
 * plain scan of the grid.
 */
#include "model/tmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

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
  // Results lie in -179 to 180, so -180 becomes 180. For example 540 - 360 = 180, and -539 + 360 =
  // -179.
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
  // The marker sits in the upper four bits of the ground byte: 0xF0 would read as 15 if the ring
  // were served.
  map->Ground(-180, -180) = 0xF0;
  EXPECT_EQ(map->GetTerrain(180, 0), 0);
  EXPECT_EQ(map->GetRoads(-180, 5), 0);
  EXPECT_EQ(map->GetRadiation(0, 180), 0);
  EXPECT_EQ(map->GetBarrier(0, -180), 0);
  EXPECT_EQ(map->GetMonsters(180, 180), 0);
  EXPECT_EQ(map->GetMarker(-180, -180), 0);

  // A refused write must leave Modified alone too, or a map nobody changed would count as changed.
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
  // Past the stored grid the answer is 0 instead of a read outside the array.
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
  // 16 does not fit into four bits. It must be stored as 0 and not spill into the neighbouring
  // bits.
  map->SetMarker(1, 1, 16);
  EXPECT_EQ(map->GetMarker(1, 1), 0);
  EXPECT_EQ(map->GetTerrain(1, 1), 2);
  map->SetRoads(1, 1, 3);
  EXPECT_EQ(map->GetRoads(1, 1), 3);
  // Road value 256 does not fit into a byte; its bit is kept in the ground byte as value 4, so a
  // new road value without it must clear that bit.
  EXPECT_EQ(map->Ground(1, 1) & 4, 0);
}

TEST_F(TMapTest, ApplyGroundRule) {
  struct Case {
    int barrier, roads, buildings, expected;
  };
  // With no roads and no buildings, barrier 0 is raised to 5 and 7 stays. A road, or building bit
  // 1, brings 7 down to 0, while building bit 2 still lets 0 become 5.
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
  // Neighbours must own separate lists after Clear, or a line added to one would show up in the
  // other.
  EXPECT_NE(&map->Descriptions(0, 0), &map->Descriptions(0, 1));
}

// Every location with lines, found by looking at all of them.
std::vector<int> DescribedByScan(const TMap& map) {
  std::vector<int> found;
  for (int i = 0; i < kLocations; ++i) {
    if (!std::as_const(map).Descriptions(IndexX(i), IndexY(i)).empty()) found.push_back(i);
  }
  return found;
}
std::vector<int> DescribedByIndex(const TMap& map) {
  std::vector<int> found;
  // NextDescribed includes its argument, so the walk goes on from i + 1; passing i again would
  // never end. kLocations means that nothing is left.
  for (int i = map.NextDescribed(0); i < kLocations; i = map.NextDescribed(i + 1)) {
    found.push_back(i);
  }
  return found;
}

TEST(IndexTest, IndexXAndIndexYInvertIndex) {
  for (const auto& [x, y] : {std::pair{-180, -180}, std::pair{180, 180}, std::pair{-180, 180},
                             std::pair{0, 0}, std::pair{179, -3}}) {
    EXPECT_EQ(IndexX(Index(x, y)), x);
    EXPECT_EQ(IndexY(Index(x, y)), y);
  }
}

TEST_F(TMapTest, NextDescribedWalksTheLocationsWithLinesInStorageOrder) {
  // Corners of the stored grid, both sides of a 64-location word boundary, and lists filled
  // through references that were handed out before they were filled.
  DescriptionList& kept = map->Descriptions(10, 10);
  // This list is filled and emptied again below, so having been handed out must not be enough to
  // be listed.
  DescriptionList& emptied = map->Descriptions(5, 5);
  map->Descriptions(180, 180).Add("last");
  map->Descriptions(-180, -180).Add("first");
  map->Descriptions(IndexX(63), IndexY(63)).Add("a");
  map->Descriptions(IndexX(64), IndexY(64)).Add("b");
  map->Descriptions(0, 1).Add("");  // an empty line is a line
  (void)map->Descriptions(7, 7);    // handed out, never filled
  kept.Add("filled later");
  emptied.Add("x");
  emptied.Clear();

  const std::vector<int> expected = {0, 63, 64, Index(0, 1), Index(10, 10), kLocations - 1};
  EXPECT_EQ(DescribedByScan(*map), expected);
  EXPECT_EQ(DescribedByIndex(*map), expected);
  EXPECT_EQ(map->NextDescribed(65), Index(0, 1));
  // A start below 0 counts as 0, where (-180, -180) is stored.
  EXPECT_EQ(map->NextDescribed(-5), 0);
  EXPECT_EQ(map->NextDescribed(kLocations), kLocations);

  // A reference handed out again after it was emptied is seen once it is refilled.
  DescriptionList& again = map->Descriptions(5, 5);
  // The walks above passed (5, 5) while it was empty, and must not have dropped it for good.
  again.Add("y");
  EXPECT_EQ(DescribedByIndex(*map), DescribedByScan(*map));
}

TEST_F(TMapTest, ClearEmptiesEveryListAndTheMapFillsAgain) {
  // 97 and 64 share no factor, so the filled locations fall on changing positions within the
  // 64-location words.
  for (int i = 0; i < kLocations; i += 97) map->Descriptions(IndexX(i), IndexY(i)).Add("line");
  map->Clear();
  EXPECT_EQ(map->NextDescribed(0), kLocations);
  EXPECT_TRUE(DescribedByScan(*map).empty());

  map->Descriptions(3, -3).Add("after");
  map->Descriptions(-180, 180).Add("ring");
  // (-180, 180) comes first although its y is larger: x outranks y in storage order.
  EXPECT_EQ(DescribedByIndex(*map), (std::vector<int>{Index(-180, 180), Index(3, -3)}));
  map->Clear();
  EXPECT_EQ(map->NextDescribed(0), kLocations);
  EXPECT_TRUE(map->Descriptions(3, -3).empty());
}

TEST(DescriptionListTest, KeepsLinesInOrderWithEmptyOnes) {
  DescriptionList d;
  d.Add("one");
  d.Add("");
  // The explicit length carries the 0 byte in; a plain literal would end at "t".
  d.Add(std::string("t\0o", 3));
  d.Add(std::string("\0a\0", 3));
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], "one");
  EXPECT_EQ(d[1], "");
  EXPECT_EQ(d[2], "t o");  // a 0 byte cannot be stored in a line
  EXPECT_EQ(d[3], " a ");
  EXPECT_TRUE(d.Contains(""));
  // Contains compares whole lines, so the beginning of "one" does not match.
  EXPECT_FALSE(d.Contains("on"));
  std::vector<std::string> seen(d.begin(), d.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "", "t o", " a "}));
}

}  // namespace
}  // namespace veldmap
