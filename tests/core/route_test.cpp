#include "route/route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/routereference.h"

namespace veldmap {
namespace {

using Way = std::vector<RouteLocation>;

// Every location whose Route value is not 0, in storage order; fails when a value other than 0
// and -1 is left.
Way Marked(const TMap& map) {
  Way marked;
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const std::int32_t v = map.Route(x, y);
      EXPECT_TRUE(v == 0 || v == -1) << x << "/" << y << " holds " << v;
      if (v != 0) marked.push_back({x, y});
    }
  }
  return marked;
}

// The locations of a way in storage order, each once.
Way Sorted(Way way) {
  std::sort(way.begin(), way.end(), [](const RouteLocation& a, const RouteLocation& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  way.erase(std::unique(way.begin(), way.end()), way.end());
  return way;
}

std::string Describe(const Way& way) {
  std::string s;
  for (const RouteLocation& l : way)
    s += "[" + std::to_string(l.x) + "/" + std::to_string(l.y) + "]";
  return s;
}

class RouteTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  std::vector<int> minutes;
  RouteProgress progress = [this](int m) { minutes.push_back(m); };

  void Fill(int x0, int y0, int x1, int y1, int terrain, int roads, int barrier) {
    for (int x = x0; x <= x1; ++x) {
      for (int y = y0; y <= y1; ++y) {
        map->SetTerrain(x, y, terrain);
        map->SetRoads(x, y, roads);
        map->SetBarrier(x, y, barrier);
      }
    }
  }
  void Link(int sx, int sy, int dx, int dy) { map->Portals.push_back({sx, sy, dx, dy}); }

  // Runs FindRoute and the plain sweep on copies of the map and expects the same outcome,
  // the same layer and the same progress reports; returns FindRoute's result.
  RouteResult RunBoth(int x1, int y1, int x2, int y2) {
    return RunBoth({x1, y1}, {x2, y2, false}, {});
  }
  RouteResult RunBoth(RouteLocation start, const RouteGoal& goal, const RouteOptions& options) {
    auto other = std::make_unique<TMap>();
    CopyRouteInputs(*map, *other);
    std::vector<int> referenceMinutes;
    const RouteResult expected = test::ReferenceRoute(
        *other, start, goal, options, [&](int m) { referenceMinutes.push_back(m); });
    minutes.clear();
    const RouteResult got =
        goal.nearestUnexplored
            ? FindNearestUnexplored(*map, start.x, start.y, options, progress)
            : FindRoute(*map, start.x, start.y, goal.x, goal.y, options, progress);
    EXPECT_EQ(got.status, expected.status);
    if (got.Reached()) {
      EXPECT_EQ(Describe({got.end}), Describe({expected.end}));
    }
    EXPECT_EQ(got.time, expected.time);
    EXPECT_EQ(got.sweeps, expected.sweeps);
    EXPECT_EQ(Describe(got.route), Describe(expected.route));
    EXPECT_EQ(minutes, referenceMinutes);
    EXPECT_TRUE(std::equal(map->RouteData(), map->RouteData() + kLocations, other->RouteData()))
        << "Route layers differ";
    return got;
  }

  static void CopyRouteInputs(const TMap& from, TMap& to) {
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        to.Ground(x, y) = from.Ground(x, y);
        to.RoadLinks(x, y) = from.RoadLinks(x, y);
        to.Barrier(x, y) = from.Barrier(x, y);
        to.Buildings(x, y) = from.Buildings(x, y);
        to.Radiation(x, y) = from.Radiation(x, y);
        to.Monsters(x, y) = from.Monsters(x, y);
        to.Route(x, y) = from.Route(x, y);
      }
    }
    to.Portals = from.Portals;
  }
};

// The wave goes on until the sweep for the end's own time, which makes it final.
TEST_F(RouteTest, NeighboursMeetWhenTheEndIsFinal) {
  struct Case {
    int x1, y1, x2, y2;
    int roads, barrier;  // of the start
    int time;
  };
  for (const Case& c : {
           Case{0, 0, 1, 1, 0, 0, 180}, Case{0, 0, -1, 0, 5, 7, 120},
           Case{10, 10, 10, 9, 256, 8, 480},  // the highway bit alone is a road
           Case{10, 10, 9, 11, 0, 125, 780},
           Case{180, 0, -179, 0, 3, 0, 180},      // row 180 reads as no road
           Case{-179, 5, 180, 5, 0, 0, 180},      // across the seam the other way
           Case{-180, 0, -179, 0, 0, 0, 180},     // -180 is 180
           Case{179, 179, 179, -180, 0, 0, 180},  // the end too
       }) {
    SCOPED_TRACE(Describe({{c.x1, c.y1}, {c.x2, c.y2}}));
    map->Clear();
    map->SetRoads(c.x1, c.y1, c.roads);
    map->SetBarrier(c.x1, c.y1, c.barrier);
    const RouteResult r = RunBoth(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(r.status, RouteStatus::kFound);
    EXPECT_EQ(r.time, c.time);
    EXPECT_EQ(r.sweeps, c.time / 30);
    ASSERT_FALSE(minutes.empty());
    EXPECT_EQ(minutes.front(), 0);
    EXPECT_EQ(minutes.back(), c.time / 60);
    const Way way{{c.x1 == -180 ? 180 : c.x1, c.y1 == -180 ? 180 : c.y1},
                  {c.x2 == -180 ? 180 : c.x2, c.y2 == -180 ? 180 : c.y2}};
    EXPECT_EQ(Describe(r.route), Describe(way));
    EXPECT_EQ(Describe(Marked(*map)), Describe(Sorted(way)));
  }
}

// The sweep for 180 gives the end its first time, 930, through one of the slow locations
// (1, -1), (1, 0), (1, 1); the wave goes on until the end's time is final, and the way through the
// roads arrives at 450. Terrain 0 on the slow locations changes nothing then.
TEST_F(RouteTest, WaveStopsWhenTheEndIsFinalNotWhenFirstReached) {
  for (int terrain : {2, 0}) {
    SCOPED_TRACE(terrain);
    map->Clear();
    Fill(-10, -10, 10, 10, 2, 0, 0);
    Fill(1, -1, 1, 1, terrain, 0, 8);
    for (auto [x, y] : {std::pair{0, 1}, {1, 2}, {2, 1}}) map->SetRoads(x, y, 16);
    const RouteResult r = RunBoth(0, 0, 2, 0);
    EXPECT_EQ(r.status, RouteStatus::kFound);
    EXPECT_EQ(r.time, 450);
    EXPECT_EQ(r.sweeps, 15);
    EXPECT_EQ(minutes.back(), 7);
    const Way way{{0, 0}, {0, 1}, {1, 2}, {2, 1}, {2, 0}};
    EXPECT_EQ(Describe(r.route), Describe(way));
    EXPECT_EQ(Describe(Marked(*map)), Describe(Sorted(way)));
  }
}

// With every location but the start slow, the three neighbours between the ends tie at 930: the
// last of them with a terrain other than 0 wins, or the first when none has one.
TEST_F(RouteTest, TiesFollowTerrain) {
  for (int terrain : {2, 0}) {
    SCOPED_TRACE(terrain);
    map->Clear();
    Fill(-10, -10, 10, 10, 2, 0, 8);
    Fill(1, -1, 1, 1, terrain, 0, 8);
    map->SetBarrier(0, 0, 0);
    const RouteResult r = RunBoth(0, 0, 2, 0);
    EXPECT_EQ(r.status, RouteStatus::kFound);
    EXPECT_EQ(r.time, 930);
    EXPECT_EQ(r.sweeps, 31);
    const Way way{{0, 0}, {1, terrain == 2 ? 1 : -1}, {2, 0}};
    EXPECT_EQ(Describe(r.route), Describe(way));
    EXPECT_EQ(Describe(Marked(*map)), Describe(Sorted(way)));
  }
}

TEST_F(RouteTest, PortalJumpsOnlyFromPortalLocations) {
  Link(0, 0, 50, 50);
  Link(0, 0, 50, 50);  // a second copy changes nothing
  // The start has no portal bit (it may have lost it since the links were read): 50 steps of
  // 150 s, and the walk back does not pretend that the start jumped either.
  RouteResult r = RunBoth(0, 0, 50, 50);
  EXPECT_EQ(r.status, RouteStatus::kFound);
  EXPECT_EQ(r.time, 7530);
  EXPECT_EQ(r.route.size(), 51u);
  EXPECT_EQ(r.route[1], (RouteLocation{1, 1}));

  map->SetBuildings(0, 0, kPortal | kDome);
  r = RunBoth(0, 0, 50, 50);
  EXPECT_EQ(r.status, RouteStatus::kFound);
  EXPECT_EQ(r.time, 60);
  EXPECT_EQ(r.sweeps, 2);
  EXPECT_EQ(Describe(r.route), "[0/0][50/50]");
  EXPECT_EQ(Describe(Marked(*map)), "[0/0][50/50]");
}

TEST_F(RouteTest, PortalLinksAreTakenInTableOrderWithoutWrapping) {
  map->SetBuildings(0, 0, kPortal);
  map->SetBuildings(-180, 7, kPortal);  // the ring is stored, but never swept
  Link(0, 0, 500, 20);                  // off the map: skipped
  Link(0, 0, 0, -181);                  // likewise
  Link(900, 0, 40, 40);                 // a source off the map: skipped
  Link(0, 0, -180, 7);                  // onto the ring, which the wave never leaves again
  Link(-180, 7, 40, 40);
  Link(0, 0, 30, 30);
  Link(30, 30, 40, 41);  // no portal bit at (30, 30): no jump from there
  RouteResult r = RunBoth(0, 0, 40, 40);
  EXPECT_EQ(r.status, RouteStatus::kFound);
  EXPECT_EQ(r.time, 60 + 10 * 150);
  EXPECT_EQ(r.route.front(), (RouteLocation{0, 0}));
  EXPECT_EQ(r.route[1], (RouteLocation{30, 30}));
  EXPECT_EQ(r.route.size(), 12u);
}

// Two portals reach the end at the same time: the walk back takes the first link in the table.
TEST_F(RouteTest, WalkBackTakesTheFirstOfEqualLinks) {
  for (int x : {0, 40}) {
    for (int y : {0, 40}) map->SetBuildings(x, y, kPortal);
  }
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst);
    map->Portals = {{0, 0, 40, 0}, {0, 0, 0, 40}};
    const PortalLink a{40, 0, 20, 20};
    const PortalLink b{0, 40, 20, 20};
    map->Portals.push_back(aFirst ? a : b);
    map->Portals.push_back(aFirst ? b : a);
    const RouteResult r = RunBoth(0, 0, 20, 20);
    EXPECT_EQ(r.time, 90);
    EXPECT_EQ(r.sweeps, 3);
    EXPECT_EQ(Describe(r.route), aFirst ? "[0/0][40/0][20/20]" : "[0/0][0/40][20/20]");
  }
}

TEST_F(RouteTest, EndBeyondTheLastSweepKeepsTheMarks) {
  Fill(-179, -179, 179, 179, 1, 0, 8);  // 750 s a step: 80 steps fill all 2000 sweeps
  map->Route(5, 5) = -1;                // a mark of an earlier route stays
  const RouteResult r = RunBoth(-100, 0, 100, 0);
  EXPECT_EQ(r.status, RouteStatus::kNotReached);
  EXPECT_FALSE(r.Reached());
  EXPECT_EQ(r.sweeps, 2000);
  EXPECT_EQ(r.time, 0);
  EXPECT_TRUE(r.route.empty());
  ASSERT_EQ(minutes.size(), 2000u);
  EXPECT_EQ(minutes.front(), 0);
  EXPECT_EQ(minutes.back(), 1000);
  EXPECT_EQ(Describe(Marked(*map)), "[5/5]");
}

// Along a straight line through slow locations (750 s a step), after some road ones (90 s), the
// end's time is final in the last sweeps or not at all: 80 slow steps arrive at 60030, after the
// last sweep.
TEST_F(RouteTest, EndsAtTheEdgeOfTheLastSweep) {
  struct Case {
    int roads;     // road locations from the start on
    int distance;  // steps from the start to the end
    int sweeps;
    int time;  // 0: not reached
  };
  Fill(-179, -179, 179, 179, 1, 0, 8);
  for (const Case& c : {Case{0, 79, 1976, 59280}, Case{0, 80, 2000, 0}, Case{8, 87, 2000, 60000},
                        Case{8, 88, 2000, 0}}) {
    SCOPED_TRACE(std::to_string(c.roads) + " " + std::to_string(c.distance));
    for (int x = -100; x < -100 + c.roads; ++x) map->SetBarrier(x, 0, 0), map->SetRoads(x, 0, 64);
    const RouteResult r = RunBoth(-100, 0, -100 + c.distance, 0);
    EXPECT_EQ(r.sweeps, c.sweeps);
    EXPECT_EQ(r.time, c.time);
    EXPECT_EQ(r.route.size(), c.time ? static_cast<std::size_t>(c.distance) + 1 : 0u);
    for (int x = -100; x < -100 + c.roads; ++x) map->SetBarrier(x, 0, 8), map->SetRoads(x, 0, 0);
  }
}

// A jump from the start puts the wave far ahead of it, here and just before the seam, and the
// end lies in slow locations (750 s a step) beyond the jump's landing: the end is reached in the
// last sweeps or not at all, and never without the portal bit at the start. Column 180, which
// reads as no road and no barrier, is crossed at 150 s.
TEST_F(RouteTest, EndsAtTheEdgeOfTheLastSweepBeyondAJump) {
  struct Case {
    int landingX;  // the link lands at (landingX, 0)
    int distance;  // steps from the landing to the end, towards higher x
    bool portal;   // the start has the portal bit
    int sweeps;
    int time;  // 0: not reached
  };
  Fill(-179, -179, 179, 179, 1, 0, 8);
  for (const Case& c : {Case{0, 79, true, 1977, 59310}, Case{0, 80, true, 2000, 0},
                        Case{170, 80, true, 1982, 59460}, Case{170, 81, true, 2000, 0},
                        Case{0, 10, false, 2000, 0}}) {
    SCOPED_TRACE(std::to_string(c.landingX) + " " + std::to_string(c.distance));
    map->Portals.clear();
    Link(-150, 90, c.landingX, 0);
    map->SetBuildings(-150, 90, c.portal ? kPortal : 0);
    const RouteResult r = RunBoth(-150, 90, NormalizeCoord(c.landingX + c.distance), 0);
    EXPECT_EQ(r.sweeps, c.sweeps);
    EXPECT_EQ(r.time, c.time);
    // The start, the landing and every location after it.
    EXPECT_EQ(r.route.size(), c.time ? static_cast<std::size_t>(c.distance) + 2 : 0u);
  }
}

// The same with the jump late on the way: from (-90, 0), 60 slow steps after the start, to 20
// steps before the end. Telling whether the end is reached means following the link backwards.
TEST_F(RouteTest, EndsAtTheEdgeOfTheLastSweepAfterALateJump) {
  struct Case {
    int distance;  // steps from the landing at (50, 0) to the end, towards higher x
    int sweeps;
    int time;  // 0: not reached
  };
  Fill(-179, -179, 179, 179, 1, 0, 8);
  map->SetBuildings(-90, 0, kPortal);
  Link(-90, 0, 50, 0);
  for (const Case& c : {Case{18, 1952, 58560}, Case{19, 1977, 59310}, Case{20, 2000, 0}}) {
    SCOPED_TRACE(c.distance);
    const RouteResult r = RunBoth(-150, 0, 50 + c.distance, 0);
    EXPECT_EQ(r.sweeps, c.sweeps);
    EXPECT_EQ(r.time, c.time);
    // 61 locations up to the portal, the landing and every location after it.
    EXPECT_EQ(r.route.size(), c.time ? static_cast<std::size_t>(c.distance) + 62 : 0u);
  }
}

// The walk back clears every location it looks at. Here the start is left at 750 s, but a link
// from it reaches the far side sooner, so the walk passes next to the start, clears it as a
// candidate that loses, and cannot get back to it through the link later.
TEST_F(RouteTest, WalkBackThatLosesItsWayKeepsTheMarks) {
  Fill(-20, -20, 20, 20, 0, 16, 0);
  map->SetRoads(0, 0, 0);
  map->SetBarrier(0, 0, 8);
  map->SetBuildings(0, 0, kPortal);
  Link(0, 0, 0, 4);
  map->Route(1, 1) = -1;
  const RouteResult r = RunBoth(0, 0, 0, -2);
  EXPECT_EQ(r.status, RouteStatus::kWalkBroken);
  EXPECT_TRUE(r.Reached());
  EXPECT_EQ(r.time, 600);
  EXPECT_EQ(r.sweeps, 20);
  EXPECT_TRUE(r.route.empty());
  EXPECT_EQ(Describe(Marked(*map)), "[1/1]");
}

TEST_F(RouteTest, SameLocationAndBadCoordinates) {
  map->Route(3, 3) = -1;
  RouteResult r = FindRoute(*map, -180, 4, 180, 4, progress);
  EXPECT_EQ(r.status, RouteStatus::kFound);
  EXPECT_EQ(r.time, 30);
  EXPECT_EQ(r.sweeps, 0);
  EXPECT_EQ(Describe(r.route), "[180/4]");
  EXPECT_EQ(Describe(Marked(*map)), "[180/4]");
  EXPECT_TRUE(minutes.empty());

  for (auto [x1, y1, x2, y2] : {std::tuple{181, 0, 0, 0}, {0, -181, 0, 0}, {0, 0, 0, 1000}}) {
    r = FindRoute(*map, x1, y1, x2, y2, progress);
    EXPECT_EQ(r.status, RouteStatus::kBadLocation);
    EXPECT_FALSE(r.Reached());
    EXPECT_EQ(Describe(Marked(*map)), "[180/4]");  // untouched
  }
}

// A random map around two ends and the outcome of both searches on it.
class RandomRouteTest : public RouteTest {
 protected:
  enum class Kind {
    kBusy,    // every kind of location, ends a few steps apart
    kRough,   // roads rare and barriers high: the ends must find their way round
    kWalled,  // barrier 8 all over, the ends about 100 steps apart: often beyond the last sweep
  };

  // A small generator: the map fill draws a million numbers, which must stay cheap under the
  // sanitizers.
  std::uint64_t state_ = 0;
  std::vector<RouteLocation> lastVia_;  // the points to pass of the last RunRandom
  int Pick(int lo, int hi) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + static_cast<int>(z % static_cast<std::uint64_t>(hi - lo + 1));
  }

  RouteResult RunRandom(std::uint64_t seed, Kind kind, bool slowStart, RouteOptions options = {},
                        int via = 0, bool nearest = false) {
    state_ = seed;
    const int kBarriers[] = {0, 0, 0, 0, 3, 5, 7, 8, 9, 125};
    map->Clear();
    map->Portals.clear();
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        const int terrain = Pick(0, 9) < 3 ? 0 : Pick(1, 3);
        const int roadRoll = Pick(0, 19);
        const int noRoad = kind == Kind::kWalled ? 19 : kind == Kind::kRough ? 16 : 8;
        const int roads = roadRoll < noRoad ? 0 : roadRoll == 19 ? 256 : Pick(1, 511);
        map->Ground(x, y) = static_cast<std::uint8_t>(terrain | ((roads >> 6) & 4));
        map->RoadLinks(x, y) = static_cast<std::uint8_t>(roads & 0xFF);
        const int barrier = kind == Kind::kWalled  ? 8
                            : kind == Kind::kRough ? (Pick(0, 1) ? 8 : 0)
                                                   : kBarriers[Pick(0, 9)];
        map->Barrier(x, y) = static_cast<std::uint8_t>(barrier);
        map->Buildings(x, y) = static_cast<std::uint8_t>(Pick(0, 19) == 0 ? kPortal : 0);
      }
    }
    // Ends a few steps apart, often at or across the seam, sometimes written as -180.
    const bool walled = kind == Kind::kWalled;
    auto edge = [&](int c) { return Pick(0, 5) == 0 && c == 180 ? -180 : c; };
    int x1 = walled ? Pick(-90, 0) : Pick(0, 2) == 0 ? Pick(177, 180) : Pick(-180, 180);
    int y1 = walled ? Pick(-90, 90) : Pick(0, 2) == 0 ? Pick(-180, -177) : Pick(-180, 180);
    const int reach = kind == Kind::kRough ? 12 : 6;
    int x2 = NormalizeCoord(x1 + (walled ? Pick(88, 115) : Pick(-reach, reach)));
    int y2 = NormalizeCoord(y1 + Pick(-reach, reach));
    x1 = edge(NormalizeCoord(x1));
    y1 = edge(NormalizeCoord(y1));
    x2 = edge(x2);
    y2 = edge(y2);
    auto near = [&](int c) { return NormalizeCoord(c + Pick(-8, 8)); };
    if (slowStart) {
      // A slow start with links to its surroundings: the walk back may pass the start by and
      // then need it, cleared already, to reach the link's end.
      const int sx = NormalizeCoord(x1);
      const int sy = NormalizeCoord(y1);
      if (InRange(sx, sy)) {
        map->RoadLinks(sx, sy) = 0;
        map->Ground(sx, sy) &= static_cast<std::uint8_t>(~4);
        map->Barrier(sx, sy) = 8;
        map->Buildings(sx, sy) = kPortal;
      }
      for (int k = Pick(1, 3); k > 0; --k) {
        map->Portals.push_back(
            {sx, sy, NormalizeCoord(sx + Pick(-6, 6)), NormalizeCoord(sy + Pick(-6, 6))});
      }
    }
    // Links around the ends, to far places, onto and off the ring and the map, some from
    // locations without the portal bit.
    for (int k = walled ? 0 : Pick(0, 40); k > 0; --k) {
      PortalLink l{near(x1), near(y1), near(x2), near(y2)};
      switch (Pick(0, 7)) {
        case 0:
          l.DstX = Pick(-180, 180);
          l.DstY = Pick(-180, 180);
          break;
        case 1:
          l.DstX = -180;
          break;
        case 2:
          l.SrcX = near(x2);
          l.SrcY = near(y2);
          l.DstX = near(x1);
          break;
        case 3:
          l.DstY = Pick(0, 1) ? 181 : -500;
          break;
        case 4:
          l.SrcX = 181;
          break;
        default:
          break;
      }
      if (InGrid(l.SrcX, l.SrcY) && Pick(0, 4) != 0) map->Buildings(l.SrcX, l.SrcY) = kPortal;
      map->Portals.push_back(l);
    }

    // Radiation and monsters here and there, and points to pass near the ends, drawn last so
    // that the maps above stay as they are.
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        map->Radiation(x, y) = static_cast<std::uint8_t>(Pick(0, 3) == 0 ? Pick(0, 125) : 0);
        map->Monsters(x, y) = static_cast<std::uint8_t>(Pick(0, 7) == 0 ? Pick(1, 255) : 0);
      }
    }
    for (int k = 0; k < via; ++k) options.via.push_back({edge(near(x1)), edge(near(y2))});
    // Points to pass carry no radiation, so a leg searched alone sees the same open locations.
    for (const RouteLocation& v : options.via) map->Radiation(v.x, v.y) = 0;
    lastVia_ = options.via;
    const RouteResult r = RunBoth({x1, y1}, {x2, y2, nearest}, options);
    if (r.status == RouteStatus::kFound) {
      EXPECT_EQ(Describe(Marked(*map)), Describe(Sorted(r.route)));
    } else {
      EXPECT_TRUE(Marked(*map).empty());  // the map had no marks
    }
    return r;
  }
};

// The fast search must leave exactly what the plain sweep leaves.
TEST_F(RandomRouteTest, MatchesThePlainSweepOnRandomMaps) {
  int counts[4] = {};
  for (std::uint64_t seed = 1; seed <= 48; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Kind kind = seed % 3 == 0 ? Kind::kRough : Kind::kBusy;
    ++counts[static_cast<int>(RunRandom(seed, kind, seed % 2 == 1).status)];
  }
  // The maps above bring about both outcomes of a reached end.
  EXPECT_GT(counts[static_cast<int>(RouteStatus::kFound)], 30);
  EXPECT_GE(counts[static_cast<int>(RouteStatus::kWalkBroken)], 2);
}

TEST_F(RandomRouteTest, MatchesThePlainSweepUpToTheLastSweep) {
  int counts[4] = {};
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ++counts[static_cast<int>(RunRandom(seed, Kind::kWalled, false).status)];
  }
  EXPECT_GT(counts[static_cast<int>(RouteStatus::kNotReached)], 1);
}

// Every choice alone and a few together, to an end and to the nearest unexplored location: the
// fast search leaves exactly what the plain sweep over the open locations leaves.
TEST_F(RandomRouteTest, ChoicesMatchThePlainSweepOnRandomMaps) {
  struct Case {
    const char* name;
    RouteOptions options;
    int via;
    bool nearest;
  };
  RouteOptions radiation;
  radiation.maxRadiation = 40;
  RouteOptions barrier;
  barrier.maxBarrier = 7;
  RouteOptions monsters;
  monsters.noMonsters = true;
  RouteOptions explored;
  explored.exploredOnly = true;
  RouteOptions noPortals;
  noPortals.noPortals = true;
  RouteOptions several = radiation;
  several.noMonsters = true;
  several.noPortals = true;
  RouteOptions all = several;
  all.maxBarrier = 8;
  all.exploredOnly = true;
  RouteOptions strict = all;  // about half the map closed: often no way at all
  strict.maxRadiation = 0;
  const Case cases[] = {
      {"radiation", radiation, 0, false},
      {"barrier", barrier, 0, false},
      {"monsters", monsters, 0, false},
      {"explored", explored, 0, false},
      {"portals", noPortals, 0, false},
      {"via", {}, 2, false},
      {"several", several, 1, false},
      {"all", all, 0, false},
      {"strict", strict, 0, false},
      {"nearest", {}, 0, true},
      {"nearest explored", explored, 0, true},
      {"nearest several", several, 1, true},
  };
  int found = 0;
  int notFound = 0;
  for (const Case& c : cases) {
    for (std::uint64_t seed : {3, 4, 7, 11}) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      const Kind kind = seed % 3 == 0 ? Kind::kRough : Kind::kBusy;
      const RouteResult r = RunRandom(seed, kind, false, c.options, c.via, c.nearest);
      ++(r.status == RouteStatus::kFound ? found : notFound);
    }
  }
  // Both outcomes come about.
  EXPECT_GT(found, 20);
  EXPECT_GE(notFound, 2);
}

// The choices close what they name and nothing else; the ends and the points to pass stay open.
TEST_F(RouteTest, ChoicesCloseLocations) {
  struct Case {
    const char* name;
    void (*set)(TMap&, int, int);  // makes (x, y) one that the choice closes
    RouteOptions options;
  };
  RouteOptions radiation;
  radiation.maxRadiation = 10;
  RouteOptions barrier;  // below the barrier that slows a step
  barrier.maxBarrier = 5;
  RouteOptions monsters;
  monsters.noMonsters = true;
  RouteOptions explored;
  explored.exploredOnly = true;
  const Case cases[] = {
      {"radiation", [](TMap& m, int x, int y) { m.SetRadiation(x, y, 11); }, radiation},
      {"barrier", [](TMap& m, int x, int y) { m.SetBarrier(x, y, 6); }, barrier},
      {"monsters", [](TMap& m, int x, int y) { m.SetMonsters(x, y, 128); }, monsters},
      {"explored", [](TMap& m, int x, int y) { m.SetTerrain(x, y, 0); }, explored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->Clear();
    Fill(-20, -20, 20, 20, 2, 0, 0);
    // A closed square round the end (6, 0) with one gap at (6, 2), and both ends closed.
    for (int x = 4; x <= 8; ++x) {
      for (int y = -2; y <= 2; ++y) {
        if (std::max(std::abs(x - 6), std::abs(y)) == 2 && !(x == 6 && y == 2)) c.set(*map, x, y);
      }
    }
    c.set(*map, 0, 0);
    c.set(*map, 6, 0);
    const int straight = 6 * 150 + 30;
    RouteResult r = RunBoth({0, 0}, {6, 0, false}, {});
    EXPECT_EQ(r.time, straight);
    r = RunBoth({0, 0}, {6, 0, false}, c.options);
    ASSERT_EQ(r.status, RouteStatus::kFound);
    EXPECT_GT(r.time, straight);
    EXPECT_NE(std::find(r.route.begin(), r.route.end(), RouteLocation{6, 2}), r.route.end());
    // Through a closed point to pass, which stays open.
    RouteOptions via = c.options;
    via.via = {{4, 0}};
    r = RunBoth({0, 0}, {6, 0, false}, via);
    EXPECT_EQ(r.time, straight);
    const Way marked = Marked(*map);
    // The gap closed too: no way, and the marks of the route before stay.
    c.set(*map, 6, 2);
    r = RunBoth({0, 0}, {6, 0, false}, c.options);
    EXPECT_EQ(r.status, RouteStatus::kNotReached);
    EXPECT_EQ(Describe(Marked(*map)), Describe(marked));
  }
}

// A route through points to pass is its legs joined, each starting when the one before arrives.
TEST_F(RandomRouteTest, ViaIsTheLegsJoined) {
  for (std::uint64_t seed : {5, 8, 13}) {
    SCOPED_TRACE(seed);
    RouteOptions options;
    options.maxRadiation = 60;
    const RouteResult whole = RunRandom(seed, Kind::kBusy, false, options, 3, false);
    if (whole.status != RouteStatus::kFound) continue;
    // The points are open under the choice, so each leg alone sees the same closed locations.
    RouteLocation from = whole.route.front();
    std::vector<RouteLocation> points = lastVia_;
    points.push_back(whole.route.back());
    Way joined{from};
    int time = 30;
    int sweeps = 0;
    for (const RouteLocation& to : points) {
      RouteOptions leg = options;
      leg.via.clear();
      const RouteResult r = FindRoute(*map, from.x, from.y, to.x, to.y, leg);
      ASSERT_EQ(r.status, RouteStatus::kFound);
      joined.insert(joined.end(), r.route.begin() + 1, r.route.end());
      time += r.time - 30;
      sweeps += r.sweeps;
      from = r.route.back();
    }
    EXPECT_EQ(Describe(whole.route), Describe(joined));
    EXPECT_EQ(whole.time, time);
    EXPECT_EQ(whole.sweeps, sweeps);
  }
}

// Unexplored holes in explored land: the one found is the one a route reaches soonest, of equals
// the first in storage order.
TEST_F(RouteTest, NearestUnexploredIsTheNearest) {
  const RouteLocation holes[] = {{30, 4}, {-20, -25}, {25, -11}, {-30, 4}, {31, 5}, {4, 30}};
  Fill(-179, -179, 179, 179, 2, 0, 0);
  Fill(-40, -40, 40, 40, 2, 3, 0);
  Fill(0, 0, 3, 3, 2, 0, 8);
  for (const RouteLocation& h : holes) map->SetTerrain(h.x, h.y, 0);
  for (const RouteLocation start : {RouteLocation{0, 0}, {10, -5}, {-3, 17}, {28, 2}}) {
    SCOPED_TRACE(Describe({start}));
    int best = 0;
    RouteLocation nearest;
    for (const RouteLocation& h : holes) {
      const RouteResult r = FindRoute(*map, start.x, start.y, h.x, h.y);
      ASSERT_EQ(r.status, RouteStatus::kFound);
      const bool first = Index(h.x, h.y) < Index(nearest.x, nearest.y);
      if (best == 0 || r.time < best || (r.time == best && first)) {
        best = r.time;
        nearest = h;
      }
    }
    const RouteResult r = RunBoth(start, {0, 0, true}, {});
    ASSERT_EQ(r.status, RouteStatus::kFound);
    EXPECT_EQ(r.time, best);
    EXPECT_EQ(Describe({r.end}), Describe({nearest}));
  }
  // No unexplored location next to an explored one: none to go to.
  map->Clear();
  const RouteResult r = RunBoth({0, 0}, {0, 0, true}, {});
  EXPECT_EQ(r.status, RouteStatus::kNotReached);
}

// The price of a jump is the number after "цена" that follows the destination's key on the same
// line, before the next key.
TEST_F(RouteTest, PortalPriceFollowsTheKeyOnItsLine) {
  const std::string price = "\xF6\xE5\xED\xE0";  // "цена" in the map's code page
  struct Case {
    std::vector<std::string> lines;
    std::optional<int> price;
  };
  const Case cases[] = {
      {{"Portal [10/-20] " + price + " 150"}, 150},
      {{"[1/2] " + price + " 5, [10/-20] " + price + " 7"}, 7},
      {{"[ 10 / -20 ]" + price + "   42 and more"}, 42},
      {{"[10/-20] [1/2] " + price + " 5"}, std::nullopt},  // the price of the other key
      {{"[10/-20]", price + " 9"}, std::nullopt},          // not on the key's line
      {{"[10/-20] " + price}, std::nullopt},
      {{"[10/-20] " + price + " x"}, std::nullopt},
      {{"[10/-20] free", "[10/-20] " + price + " 3"}, 3},
      {{"[1/2] " + price + " 5"}, std::nullopt},
      {{"12/03 [10/-20] " + price + " 5"}, std::nullopt},  // a "/" before the key: no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    map->Clear();
    for (const std::string& line : c.lines) map->Descriptions(3, 4).Add(line);
    EXPECT_EQ(PortalPrice(*map, {3, 4}, {10, -20}), c.price);
  }
}

TEST_F(RouteTest, SummaryCountsStepsJumpsAndLevels) {
  const std::string price = "\xF6\xE5\xED\xE0";
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("[20/0] " + price + " 100");
  map->SetBuildings(21, 0, kPortal);
  map->Descriptions(21, 0).Add("[40/0] dear");
  map->BuildPortalLinks();
  map->SetRadiation(20, 0, 9);
  map->SetRadiation(22, 0, 3);
  for (int y = -1; y <= 1; ++y) map->SetBarrier(41, y, 6);  // whichever the walk back takes
  map->SetRadiation(43, 0, 200);                            // not on the way
  const RouteResult r = FindRoute(*map, 0, 0, 42, 0);
  ASSERT_EQ(r.status, RouteStatus::kFound);
  EXPECT_EQ(Describe(r.route), "[0/0][20/0][21/0][40/0][41/-1][42/0]");
  const RouteSummary s = SummarizeRoute(*map, r);
  EXPECT_EQ(s.time, r.time);
  EXPECT_EQ(s.steps, 5);
  ASSERT_EQ(s.portals.size(), 2u);
  EXPECT_EQ(s.portals[0].source, (RouteLocation{0, 0}));
  EXPECT_EQ(s.portals[0].destination, (RouteLocation{20, 0}));
  EXPECT_EQ(s.portals[0].price, 100);
  EXPECT_EQ(s.portals[1].source, (RouteLocation{21, 0}));
  EXPECT_EQ(s.portals[1].price, std::nullopt);
  EXPECT_EQ(s.maxRadiation, 9);
  EXPECT_EQ(s.maxBarrier, 6);
  // Across the seam is a step, not a jump.
  const RouteResult seam = FindRoute(*map, 180, 5, -179, 5);
  EXPECT_TRUE(SummarizeRoute(*map, seam).portals.empty());
}

// The end walled in by monsters but for a gap; which single choice, dropped, opens a way.
TEST_F(RouteTest, OpeningNamesTheFirstChoiceThatOpensTheWay) {
  struct Case {
    const char* name;
    RouteOptions options;
    int gapRadiation, gapMonsters, gapTerrain, wallRadiation;
    std::optional<RouteChoice> opening;
  };
  RouteOptions radiationMonsters;
  radiationMonsters.maxRadiation = 10;
  radiationMonsters.noMonsters = true;
  RouteOptions three = radiationMonsters;
  three.exploredOnly = true;
  RouteOptions noPortals = radiationMonsters;
  noPortals.noPortals = true;
  const Case cases[] = {
      {"radiation first", radiationMonsters, 50, 0, 2, 0, RouteChoice::kMaxRadiation},
      {"the gap has monsters", radiationMonsters, 50, 4, 2, 0, RouteChoice::kNoMonsters},
      {"the gap is unexplored", three, 50, 0, 0, 0, RouteChoice::kNoMonsters},
      {"none alone", noPortals, 50, 4, 2, 50, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->Clear();
    Fill(-10, -10, 10, 10, 2, 0, 0);
    for (int x = 3; x <= 7; ++x) {
      for (int y = -2; y <= 2; ++y) {
        if (std::max(std::abs(x - 5), std::abs(y)) != 2) continue;
        map->SetMonsters(x, y, 1);
        map->SetRadiation(x, y, c.wallRadiation);
      }
    }
    map->SetMonsters(3, 0, c.gapMonsters);
    map->SetRadiation(3, 0, c.gapRadiation);
    map->SetTerrain(3, 0, c.gapTerrain);
    map->Route(9, 9) = -1;
    const RouteResult r = FindRoute(*map, 0, 0, 5, 0, c.options);
    EXPECT_EQ(r.status, RouteStatus::kNotReached);
    EXPECT_EQ(Describe(Marked(*map)), "[9/9]");
    const std::optional<RouteOpening> o = FindOpening(*map, {0, 0}, {5, 0, false}, c.options);
    ASSERT_EQ(o.has_value(), c.opening.has_value());
    if (!o) continue;
    EXPECT_EQ(o->choice, *c.opening);
    EXPECT_EQ(o->time, FindRoute(*map, 0, 0, 5, 0, Without(c.options, o->choice)).time);
  }
}

}  // namespace
}  // namespace veldmap
