/*
 * Pins down the arithmetic behind the map view with plain numbers, drawing no image. State builds
 * a view, ComputeGeometry turns it into the visible range and pixel places, and the label tests
 * feed that geometry on to TopLabels and LeftLabels. The wrap tests work on bare column numbers,
 * since the world repeats every 360 columns or rows. Portal frames and mini map places are checked
 * from plain coordinates, without a view. No test keeps state for another, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "view/geometry.h"

namespace veldmap {
namespace {

// The view is centred on (vx, vy), by default the middle of the world. Fields not set here keep
// the defaults of ViewState.
ViewState State(int w, int h, std::int32_t scale, std::int32_t vx = 0, std::int32_t vy = 0) {
  ViewState s;
  s.clientWidth = w;
  s.clientHeight = h;
  s.Scale = scale;
  s.ViewX = vx;
  s.ViewY = vy;
  return s;
}

struct GeometryCase {
  ViewState state;
  // 64 bits wide because a view centred on INT_MAX has R = INT_MAX + 10, which a 32-bit field
  // could not hold.
  std::int64_t S, W, H, hw, hh, L, R, T, B;
  int drawWidth, drawHeight;
};

// The map width W is the client width less 372, and the half sizes are W and H divided by twice
// the scale. For 1920 x 1080 at scale 15, W is 1548, hw = 1548 / 30 = 51 and L..R = 100 - 51 ..
// 100 + 51. W and H stay uncut in a huge or narrow window; the limits of 0 and 4096 apply to
// drawWidth and drawHeight alone.
TEST(Geometry, HalfSizesAndVisibleRange) {
  const GeometryCase cases[] = {
      {State(772, 300, 20), 20, 400, 300, 10, 7, -10, 10, -7, 7, 400, 300},
      {State(772, 600, 20), 20, 400, 600, 10, 15, -10, 10, -15, 15, 400, 600},
      {State(1920, 1080, 15, 100, -50), 15, 1548, 1080, 51, 36, 49, 151, -86, -14, 1548, 1080},
      {State(772, 300, 40, 175, 0), 40, 400, 300, 5, 3, 170, 180, -3, 3, 400, 300},
      // Division truncates toward zero, for a narrow window's negative width too.
      {State(300, 300, 20), 20, -72, 300, -1, 7, 1, -1, -7, 7, 0, 300},
      {State(372, 300, 20), 20, 0, 300, 0, 7, 0, 0, -7, 7, 0, 300},
      {State(373, 10, 20), 20, 1, 10, 0, 0, 0, 0, 0, 0, 1, 10},
      // A scale below 1 never reaches a division.
      {State(772, 300, 0), 1, 400, 300, 200, 150, -200, 200, -150, 150, 400, 300},
      {State(772, 300, -5), 1, 400, 300, 200, 150, -200, 200, -150, 150, 400, 300},
      // A 4K map area is drawn whole; beyond 4096 x 4096 it is cut.
      {State(3000, 2500, 20), 20, 2628, 2500, 65, 62, -65, 65, -62, 62, 2628, 2500},
      {State(5000, 4500, 20), 20, 4628, 4500, 115, 112, -115, 115, -112, 112, 4096, 4096},
      // Far past the edge nothing overflows.
      {State(772, 300, 20, INT_MAX, INT_MIN), 20, 400, 300, 10, 7, std::int64_t{INT_MAX} - 10,
       std::int64_t{INT_MAX} + 10, std::int64_t{INT_MIN} - 7, std::int64_t{INT_MIN} + 7, 400, 300},
  };
  for (const GeometryCase& c : cases) {
    const MapGeometry g = ComputeGeometry(c.state);
    SCOPED_TRACE(testing::Message() << c.state.clientWidth << "x" << c.state.clientHeight
                                    << " scale " << c.state.Scale);
    EXPECT_EQ(g.S, c.S);
    EXPECT_EQ(g.W, c.W);
    EXPECT_EQ(g.H, c.H);
    EXPECT_EQ(g.hw, c.hw);
    EXPECT_EQ(g.hh, c.hh);
    EXPECT_EQ(g.L, c.L);
    EXPECT_EQ(g.R, c.R);
    EXPECT_EQ(g.T, c.T);
    EXPECT_EQ(g.B, c.B);
    EXPECT_EQ(g.drawWidth, c.drawWidth);
    EXPECT_EQ(g.drawHeight, c.drawHeight);
  }
}

TEST(Geometry, SquarePlaces) {
  const MapGeometry g = ComputeGeometry(State(772, 300, 20, 3, -2));
  // The first column and row start after the label margins; the centre at 31 + hw * S.
  EXPECT_EQ(g.Px(g.L), 31);
  EXPECT_EQ(g.Py(g.T), 19);
  EXPECT_EQ(g.Px(3), 31 + 10 * 20);
  EXPECT_EQ(g.Py(-2), 19 + 7 * 20);
  // Px also takes columns outside L..R: the one before L lands in the label margin, and R + 1 at
  // 451 lies beyond the 400 pixel map area.
  EXPECT_EQ(g.Px(g.L - 1), 11);
  EXPECT_EQ(g.Px(g.R + 1), 31 + 21 * 20);
}

// The values sit on both sides of each step of the table, so a step moved by one fails. The table
// is not symmetric: -10 is shifted by 2, but 10 by 4.
TEST(Labels, OffsetTable) {
  const std::pair<int, int> cases[] = {
      {-180, -3}, {-179, -3}, {-100, -3}, {-99, -1}, {-20, -1}, {-19, 2},
      {-10, 2},   {-9, 6},    {0, 6},     {9, 6},    {10, 4},   {19, 4},
      {20, 2},    {99, 2},    {100, 0},   {179, 0},  {180, 0},
  };
  for (const auto& [n, offset] : cases) EXPECT_EQ(LabelOffset(n), offset) << n;
}

// A top label's x is its column's Px plus LabelOffset, so "0" stands at 231 + 6. A left label
// starts from the fixed 9 plus the offset, and its y is 2 below the top of its row.
TEST(Labels, TopLabelsOnEvenColumnsLeftLabelsOnEveryRow) {
  const MapGeometry g = ComputeGeometry(State(772, 300, 20));
  const std::vector<MapLabel> top = TopLabels(g);
  ASSERT_EQ(top.size(), 11u);  // -10, -8, .., 10
  EXPECT_EQ(top.front().text, "-10");
  EXPECT_EQ(top.front().x, 31 + 2);
  EXPECT_EQ(top.front().y, 3);
  EXPECT_EQ(top[5].text, "0");
  EXPECT_EQ(top[5].x, 231 + 6);
  EXPECT_EQ(top.back().text, "10");
  EXPECT_EQ(top.back().x, 431 + 4);
  const std::vector<MapLabel> left = LeftLabels(g);
  ASSERT_EQ(left.size(), 15u);  // -7 .. 7
  EXPECT_EQ(left.front().text, "-7");
  EXPECT_EQ(left.front().x, 9 + 6);
  EXPECT_EQ(left.front().y, 19 + 2);
  EXPECT_EQ(left.back().text, "7");
  EXPECT_EQ(left.back().y, 19 + 14 * 20 + 2);
}

TEST(Labels, WrapAroundTheSeam) {
  // Column -180 reads "180", row 181 reads "-179"; past the seam the numbers start again.
  const MapGeometry g = ComputeGeometry(State(772, 300, 20, -180, 181));
  // Columns -190..-170 are visible and the even ones are listed, so index 5 is the centre column
  // -180. The left list has every row from 174, which puts row 181 at index 7.
  const std::vector<MapLabel> top = TopLabels(g);
  ASSERT_EQ(top[5].text, "180");
  EXPECT_EQ(top[5].x, 231 + 0);
  EXPECT_EQ(top[4].text, "178");  // column -182
  EXPECT_EQ(top[6].text, "-178");
  const std::vector<MapLabel> left = LeftLabels(g);
  EXPECT_EQ(left[7].text, "-179");
  EXPECT_EQ(left[7].x, 9 - 3);
  EXPECT_EQ(left[6].text, "180");
}

TEST(ShownLocations, ColumnsPastTheEdgeShowWhatTheirLabelsName) {
  // Within -180..180 a column shows itself (both sides of the ring); beyond, the location its
  // label names.
  const std::pair<std::int64_t, std::int32_t> cases[] = {
      {0, 0},
      {179, 179},
      {180, 180},
      {-180, -180},
      {181, -179},
      {-181, 179},
      {540, 180},
      {-540, 180},
      {541, -179},
      {-539, -179},
      {5003, -37},
      {-4998, 42},
      {INT64_C(4000000000), NormalizeCoord(INT64_C(4000000000))},
  };
  for (const auto& [column, shown] : cases) {
    EXPECT_EQ(ShownCoord(column), shown) << column;
    // The two functions are compared only beyond the ring, because column -180 shows its own side
    // while its label reads 180.
    if (column < -180 || column > 180) {
      EXPECT_EQ(ShownCoord(column), NormalizeCoord(column));
    }
  }
}

// Both ends of the range count: 7 repeats at 367, so 8..366 gives nothing and 8..367 gives one.
// Comparing whole vectors also fixes the ascending order of the calls.
TEST(ShownLocations, RepeatsOfACoordinateInARange) {
  struct Case {
    std::int64_t c, first, last;
    std::vector<std::int64_t> at;
  };
  const Case cases[] = {
      {-179, 150, 600, {181, 541}},
      {-179, -179, -179, {-179}},
      {179, -200, 200, {-181, 179}},
      {180, -540, 540, {-540, -180, 180, 540}},  // the ring, the two sides alike
      {7, 8, 366, {}},
      {7, 8, 367, {367}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> at;
    ForEachRepeat(c.c, c.first, c.last, [&at](std::int64_t v) { at.push_back(v); });
    EXPECT_EQ(at, c.at) << c.c << " in " << c.first << ".." << c.last;
  }
}

TEST(ShownLocations, ColumnsGroupedByTheLocationTheyShow) {
  // Columns 170..545: each location of 170..180 shows twice (170 and 530, ..., 180 and 540),
  // -179..-175 twice (181 and 541, ...), the rest once; -180 never.
  const ShownCoords columns(170, 545);
  std::vector<std::int64_t> all;
  for (std::size_t g = 0; g < columns.Groups(); ++g) {
    const std::vector<std::int64_t> group(columns.Begin(g), columns.End(g));
    ASSERT_FALSE(group.empty());
    for (std::size_t i = 0; i < group.size(); ++i) {
      EXPECT_EQ(ShownCoord(group[i]), columns.Coord(g));
      if (i > 0) {
        EXPECT_EQ(group[i] - group[i - 1], 360);
      }
    }
    // Columns 170..185 come back at 530..545, within the range; from 186 on the repeat would be
    // 546 or more, so those groups have one member.
    EXPECT_EQ(group.size(), group.front() <= 185 ? 2u : 1u) << columns.Coord(g);
    if (g > 0) {
      // Groups follow the order of their first column, not of their coordinate: 180 comes before
      // -179, which is first seen at column 181.
      EXPECT_LT(*columns.Begin(g - 1), group.front());
    }
    all.insert(all.end(), group.begin(), group.end());
  }
  // The range has 376 columns, of which 16 are second showings, leaving 360 groups. The total of
  // 376 shows that grouping drops no column and adds none.
  EXPECT_EQ(columns.Groups(), 360u);
  EXPECT_EQ(all.size(), 376u);
  // Nothing in an empty range.
  EXPECT_EQ(ShownCoords(5, 4).Groups(), 0u);
}

TEST(Labels, OnlyWhatFitsTheBufferIsListed) {
  // Scale 1 on a huge window: the list stops at the buffer's edge.
  const MapGeometry g = ComputeGeometry(State(100000, 100000, 1));
  // Half the buffer side, as only even columns get a label. The extra 50 leaves slack, so this
  // limits the count without fixing it.
  EXPECT_LE(TopLabels(g).size(), static_cast<std::size_t>(kBufferSide / 2 + 50));
  EXPECT_LE(LeftLabels(g).size(), static_cast<std::size_t>(kBufferSide + 50));
  // A narrow window's negative half width leaves no column to label.
  EXPECT_TRUE(TopLabels(ComputeGeometry(State(300, 300, 20))).empty());
}

// The frame is (counter / 2 + 2x + y + 600) mod the frame count. The 600 keeps the sum positive
// across the world: at (-180, -180) with counter 0 it is still 60.
TEST(Overlay, PortalFrameIndex) {
  struct Case {
    std::int32_t counter;
    std::int64_t x, y;
    int frame;
  };
  const Case cases[] = {
      {0, 0, 0, 6},          // 600 mod 18
      {2, 0, 0, 7},          // the frame moves on every second tick
      {3, 0, 0, 7},          //
      {0, 1, 0, 8},          // 2 x ahead
      {0, 0, 1, 7},          // y ahead
      {0, -100, 3, 7},       // 403 mod 18
      {99998, 0, 0, 1},      // 49999 + 600
      {0, 180, 180, 6 + 0},  // 1140 mod 18 = 6
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortalFrameIndex(c.counter, c.x, c.y, 18), c.frame)
        << c.counter << " " << c.x << " " << c.y;
  }
  EXPECT_EQ(PortalFrameIndex(5, 3, 4, 1), 0);
  // A count of 0 has to give frame 0 without reaching the modulo, which would divide by zero.
  EXPECT_EQ(PortalFrameIndex(5, 3, 4, 0), 0);
}

// A location's pixel is (x + 190, y + 215), so -179..179 covers 11..369 across and 36..394 down.
// The outer ring at -180 and 180 falls on the excluded bounds 10, 370, 35 and 395 and cannot be
// hit.
TEST(MiniMapPlacement, PixelsAndLocationsMatchBothWaysInsideAStrictHitArea) {
  struct Case {
    int wx, wy;
    bool on;
    std::int64_t x, y;
  };
  const Case cases[] = {
      {11, 36, true, -179, -179}, {369, 394, true, 179, 179}, {190, 215, true, 0, 0},
      {10, 100, false, 0, 0},     {370, 100, false, 0, 0},    {100, 35, false, 0, 0},
      {100, 395, false, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnMiniMap(c.wx, c.wy), c.on) << c.wx << "," << c.wy;
    // Misses have no location to compare; their x and y in the table are only fillers.
    if (!c.on) continue;
    const GridPoint at = MiniMapLocationAt(c.wx, c.wy);
    EXPECT_EQ(at, (GridPoint{c.x, c.y}));
    EXPECT_EQ(MiniMapPixelOf(at.x, at.y), (GridPoint{c.wx, c.wy}));
  }
}

}  // namespace
}  // namespace veldmap
