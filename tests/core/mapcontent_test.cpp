/*
 * Pins down what counts as the content of a map: layer bytes and description lines take part in
 * comparing, copying and snapshots, while routes, portal links and the modified mark make no
 * difference. One filled map and one table of small changes feed several tests: the filled map
 * stays untouched, its copy takes one change, and the two are then compared. A snapshot has to be
 * taken before the change it is to find. Further tests cover setting a single location, replacing
 * a whole map and recognising an empty one.
 */
#include "model/mapcontent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace veldmap {
namespace {

// A map with something in every layer, on the ring too, and lines in a few locations.
void Fill(TMap& map) {
  // Terrain 2, the highway bit and marker 5 in the upper four bits make 86. The three ground
  // changes below each flip one bit of it: to 87, 82 and 70.
  map.Ground(3, 4) = 2 | 4 | (5 << 4);
  map.Buildings(3, 4) = kDome | kPortal;
  map.Radiation(-7, 0) = 40;
  map.Monsters(0, -7) = 9;
  map.Barrier(179, 179) = 10;
  map.RoadLinks(5, 5) = 16;
  map.Buildings(-180, 2) = kLab;
  map.Descriptions(3, 4).Assign({"[1/2]", "second"});
  map.Descriptions(180, 180).Add("ring");
}

// The tests look for the difference at (x, y) and expect a single changed location, so apply must
// touch that location and no other.
struct Change {
  const char* what;
  int x, y;  // the location changed
  std::function<void(TMap&)> apply;
};

// One change for every kind of content, each a single byte or line somewhere.
const std::vector<Change>& Changes() {
  // Built on the first call and never deleted, so the reference stays valid until the program
  // ends.
  static const auto* changes = new std::vector<Change>{
      {"terrain", 3, 4, [](TMap& m) { m.Ground(3, 4) ^= 1; }},
      {"highway bit", 3, 4, [](TMap& m) { m.Ground(3, 4) ^= 4; }},
      {"marker", 3, 4, [](TMap& m) { m.Ground(3, 4) ^= 0x10; }},
      {"buildings", 3, 4, [](TMap& m) { m.Buildings(3, 4) = kDome; }},
      {"a building on the ring", -180, 2, [](TMap& m) { m.Buildings(-180, 2) = 0; }},
      {"radiation", -7, 0, [](TMap& m) { m.Radiation(-7, 0) = 41; }},
      {"monsters", 0, -7, [](TMap& m) { m.Monsters(0, -7) = 8; }},
      {"barrier", 179, 179, [](TMap& m) { m.Barrier(179, 179) = 0; }},
      {"road links", 5, 5, [](TMap& m) { m.RoadLinks(5, 5) = 17; }},
      {"the last location", 180, 180, [](TMap& m) { m.RoadLinks(180, 180) = 1; }},
      {"a line more", 3, 4, [](TMap& m) { m.Descriptions(3, 4).Add("third"); }},
      {"a line less", 3, 4, [](TMap& m) { m.Descriptions(3, 4).Assign({"[1/2]"}); }},
      {"lines in another order", 3, 4,
       [](TMap& m) {
         m.Descriptions(3, 4).Assign({"second", "[1/2]"});
       }},
      {"a line one letter longer", 3, 4,
       [](TMap& m) {
         // The list keeps its size and the new line starts with the old one, so comparing sizes or
         // prefixes would miss this change.
         m.Descriptions(3, 4).Assign({"[1/2]", "seconds"});
       }},
      {"lines gone", 180, 180, [](TMap& m) { m.Descriptions(180, 180).Clear(); }},
      {"lines in a new place", 0, 0, [](TMap& m) { m.Descriptions(0, 0).Add("new"); }},
      {"an empty line in a new place", 0, 0, [](TMap& m) { m.Descriptions(0, 0).Add(""); }},
  };
  return *changes;
}

TEST(MapContentTest, EveryChangeOfContentIsSeen) {
  auto a = std::make_unique<TMap>();
  auto b = std::make_unique<TMap>();
  Fill(*a);
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    // Copying afresh undoes the change of the previous round, so every change is tested alone
    // against the same filled map.
    CopyContent(*a, *b);
    ASSERT_TRUE(SameContent(*a, *b));
    ASSERT_TRUE(SameContent(*b, *a));
    MapSnapshot snapshot;
    snapshot.Take(*b);
    c.apply(*b);
    EXPECT_FALSE(snapshot.Matches(*b));
    EXPECT_TRUE(snapshot.Matches(*a));
    EXPECT_FALSE(SameContent(*a, *b));
    EXPECT_FALSE(SameContent(*b, *a));
    EXPECT_FALSE(SameLocation(*a, *b, c.x, c.y));
    EXPECT_NE(ContentAt(*a, c.x, c.y), ContentAt(*b, c.x, c.y));
    // Every other location is still the same.
    EXPECT_TRUE(SameLocation(*a, *b, c.x == 1 ? 2 : 1, c.y));
    EXPECT_EQ(ContentAt(*a, 1, 1), ContentAt(*b, 1, 1));
  }
}

// What a snapshot finds changed, set back into the map, undoes the change; set forward, makes it.
TEST(MapContentTest, ChangesFoundBySnapshotGoBackAndForth) {
  auto a = std::make_unique<TMap>();
  auto b = std::make_unique<TMap>();
  Fill(*a);
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    CopyContent(*a, *b);
    MapSnapshot snapshot;
    snapshot.Take(*b);
    EXPECT_TRUE(snapshot.Changes(*b).empty());
    c.apply(*b);
    const std::vector<LocationChange> changes = snapshot.Changes(*b);
    ASSERT_EQ(changes.size(), 1u);
    const LocationChange& change = changes.front();
    EXPECT_EQ(change.Index, Index(c.x, c.y));
    // Decided from the two maps and not from the snapshot, so it is an independent check of
    // LinesChanged.
    const bool lines = ContentAt(*a, c.x, c.y).Lines != ContentAt(*b, c.x, c.y).Lines;
    EXPECT_EQ(change.LinesChanged, lines);
    if (lines) {
      EXPECT_EQ(change.Before, ContentAt(*a, c.x, c.y));
      EXPECT_EQ(change.After, ContentAt(*b, c.x, c.y));
    } else {
      EXPECT_TRUE(change.Before.Lines.empty() && change.After.Lines.empty())
          << "unchanged lines are not kept";
    }
    // Where only bytes changed, Before and After carry no lines. SetContent would then wipe the
    // two lines at (3, 4) after a mere terrain change, so SetLayers has to do it.
    const auto set = change.LinesChanged ? SetContent : SetLayers;
    set(*b, c.x, c.y, change.Before);
    EXPECT_TRUE(SameContent(*a, *b));
    set(*b, c.x, c.y, change.After);
    EXPECT_FALSE(SameContent(*a, *b));
    // The snapshot still holds the state from before the change: neither asking for changes nor
    // setting them back and forth updates it.
    EXPECT_TRUE(snapshot.Changes(*b).size() == 1u);
  }
}

TEST(MapContentTest, SetContentReplacesEveryByteAndTheLines) {
  auto a = std::make_unique<TMap>();
  auto b = std::make_unique<TMap>();
  Fill(*a);
  b->Descriptions(3, 4).Assign({"old", "lines", "here"});
  // The source has no barrier at (3, 4), so 99 has to become 0: zero bytes are copied too.
  b->Barrier(3, 4) = 99;
  b->Modified = false;
  SetContent(*b, 3, 4, ContentAt(*a, 3, 4));
  EXPECT_EQ(ContentAt(*b, 3, 4), ContentAt(*a, 3, 4));
  EXPECT_EQ(std::as_const(*b).Descriptions(3, 4).size(), 2u);
  EXPECT_EQ(std::as_const(*b).Descriptions(3, 4)[1], "second");
  EXPECT_FALSE(b->Modified);
  // Layers only: the lines stay.
  SetLayers(*b, 3, 4, LocationContent{});
  EXPECT_EQ(std::as_const(*b).Descriptions(3, 4).size(), 2u);
  EXPECT_EQ(b->Ground(3, 4), 0);
}

TEST(MapContentTest, WhatIsNotContentIsNotCompared) {
  auto a = std::make_unique<TMap>();
  auto b = std::make_unique<TMap>();
  Fill(*a);
  CopyContent(*a, *b);
  b->Route(3, 4) = 7;
  b->Modified = true;
  // The portal and the line "[1/2]" at (3, 4) give one link, in this map only; the comparison must
  // not see it.
  a->BuildPortalLinks();
  ASSERT_EQ(a->PortalCount(), 1);
  EXPECT_TRUE(SameContent(*a, *b));
  EXPECT_TRUE(SameLocation(*a, *b, 3, 4));
  // A list that held lines and was emptied again is no different from one never touched.
  b->Descriptions(0, 0).Add("gone again");
  b->Descriptions(0, 0).Clear();
  EXPECT_TRUE(SameContent(*a, *b));
  EXPECT_TRUE(SameContent(*b, *a));
}

TEST(MapContentTest, CopyReplacesEverythingTheTargetHeld) {
  auto a = std::make_unique<TMap>();
  auto b = std::make_unique<TMap>();
  Fill(*a);
  b->Descriptions(-3, -3).Add("only in the target");
  b->Radiation(1, 1) = 3;
  b->Route(2, 2) = 9;
  b->Portals.push_back({1, 2, 3, 4});
  b->Modified = true;
  CopyContent(*a, *b);
  EXPECT_TRUE(SameContent(*a, *b));
  EXPECT_TRUE(std::as_const(*b).Descriptions(-3, -3).empty());
  // Routes are not compared, yet a copy resets them. Portal links stay as they were, so a caller
  // that needs them to fit the new content has to rebuild them.
  EXPECT_EQ(b->Route(2, 2), 0);
  EXPECT_EQ(b->PortalCount(), 1);  // left alone
  EXPECT_TRUE(b->Modified);
  // Copying a map onto itself must not empty it first.
  CopyContent(*b, *b);
  EXPECT_TRUE(SameContent(*a, *b));
}

TEST(MapContentTest, HoldsNothing) {
  auto map = std::make_unique<TMap>();
  EXPECT_TRUE(HoldsNothing(*map));
  map->Descriptions(0, 0).Add("x");
  map->Descriptions(0, 0).Clear();
  map->Route(1, 1) = 5;
  EXPECT_TRUE(HoldsNothing(*map));
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    map->Clear();
    c.apply(*map);
    // Each change alone, made on an empty map, leaves something unless it only takes away.
    const bool takesAway = std::string(c.what) == "a building on the ring" ||
                           std::string(c.what) == "barrier" || std::string(c.what) == "lines gone";
    // On an empty map the changes that flip a bit set it, and even an empty line counts as
    // content.
    EXPECT_EQ(HoldsNothing(*map), takesAway);
  }
}

}  // namespace
}  // namespace veldmap
