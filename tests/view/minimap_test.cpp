/*
 * Checks the mini-map in two stages: BuildMiniMap turns the map and settings into a 361 x 361
 * picture with one pixel per location, and PaintMiniMap puts that picture, its grey border and the
 * frame of the visible part into a window panel. Each test or case starts from a fresh fixture and
 * changes its map, settings or window state. It then builds and paints as needed, in that order,
 * and compares single pixels with colours taken from the same settings. Expected positions are
 * worked out by hand from the offset between location and pixel.
 */
#include <gtest/gtest.h>

#include <functional>

#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::ViewFixture;

// Locations run from -180 to 180 and pixels from 0 to 360, so both axes shift by 180: location (5,
// -7) is read at pixel (185, 173).
QRgb Mini(const ViewFixture& f, int x, int y) {
  return f.view.MiniMapImage().pixel(x + 180, y + 180);
}

// The rules are pinned by overlapping them on one location. A building beats a road, a shown road
// beats a barrier or a route, and a barrier at the level beats a route. Terrain decides when none
// of these applies.
TEST(BuildMiniMap, FirstRuleThatAppliesWins) {
  struct Case {
    const char* name;
    bool showRoads;
    std::function<void(TMap&)> setup;  // on location (5, -7)
    // A function rather than a value, because the settings holding the colour belong to the
    // fixture made later, inside the loop.
    std::function<std::int32_t(const TMapParams&)> color;
  };
  const Case cases[] = {
      {"dome with roads", true,
       [](TMap& m) {
         m.SetBuildings(5, -7, kDome | kMine);
         m.SetRoads(5, -7, 3);
       },
       [](const TMapParams& p) { return p.ColorSafety; }},
      {"path", true, [](TMap& m) { m.SetRoads(5, -7, 3); },
       [](const TMapParams& p) { return p.ColorRoad; }},
      {"highway bit alone", true, [](TMap& m) { m.SetRoads(5, -7, 256); },
       [](const TMapParams& p) { return p.ColorStreet; }},
      {"road over barrier", true,
       [](TMap& m) {
         m.SetRoads(5, -7, 3);
         m.SetBarrier(5, -7, 9);
       },
       [](const TMapParams& p) { return p.ColorRoad; }},
      {"barrier when roads are not shown", false,
       [](TMap& m) {
         // The same road and barrier as in the case before. With ShowMiniRoad at 0 the road rule
         // is skipped, so the barrier colour comes through.
         m.SetRoads(5, -7, 3);
         m.SetBarrier(5, -7, 9);
       },
       [](const TMapParams& p) { return p.ColorMiniDanger; }},
      {"barrier at the level", true, [](TMap& m) { m.SetBarrier(5, -7, 7); },
       [](const TMapParams& p) { return p.ColorMiniDanger; }},
      {"barrier below the level", true,
       [](TMap& m) {
         // One less than the 7 of the case before, so the barrier rule does not apply and the
         // terrain below it shows.
         m.SetBarrier(5, -7, 6);
         m.SetTerrain(5, -7, 1);
       },
       [](const TMapParams& p) { return p.ColorRock; }},
      {"route", true, [](TMap& m) { m.Route(5, -7) = 3; },
       [](const TMapParams&) { return kRouteColor; }},
      {"route under a barrier", true,
       [](TMap& m) {
         m.Route(5, -7) = 3;
         m.SetBarrier(5, -7, 8);
       },
       [](const TMapParams& p) { return p.ColorMiniDanger; }},
      {"route under a road", true,
       [](TMap& m) {
         m.Route(5, -7) = 3;
         m.SetRoads(5, -7, 16);
       },
       [](const TMapParams& p) { return p.ColorRoad; }},
      {"unknown", true, [](TMap&) {}, [](const TMapParams& p) { return p.ColorUnknow; }},
      {"grass", true, [](TMap& m) { m.SetTerrain(5, -7, 2); },
       [](const TMapParams& p) { return p.ColorRiver; }},
      {"sand", true, [](TMap& m) { m.SetTerrain(5, -7, 3); },
       [](const TMapParams& p) { return p.ColorDesert; }},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.params.ShowMiniRoad = c.showRoads ? 1 : 0;
    c.setup(*f.map);
    f.view.BuildMiniMap(*f.map, f.params);
    EXPECT_EQ(Mini(f, 5, -7), ToQRgb(c.color(f.params))) << c.name;
    // The one colour function, which the spreadsheet export fills its cells with, agrees.
    EXPECT_EQ(MiniMapColor(*f.map, f.params, 5, -7), ToQRgb(c.color(f.params))) << c.name;
    // The location one row down was not touched and must stay unknown, which catches a colour
    // spilling over or a row offset that is wrong by one.
    EXPECT_EQ(Mini(f, 5, -6), ToQRgb(f.params.ColorUnknow)) << c.name;
  }
}

// Coordinates of 180 and -180 are the picture's last and first columns: x = 180 lands in column
// 360, and (-180, 7) lands at pixel (0, 187).
TEST(BuildMiniMap, OuterRingIsComputedToo) {
  ViewFixture f;
  f.map->Buildings(180, 0) = kDome;
  f.map->Route(-180, 7) = 1;
  f.view.BuildMiniMap(*f.map, f.params);
  ASSERT_EQ(f.view.MiniMapImage().size(), QSize(361, 361));
  EXPECT_EQ(f.view.MiniMapImage().pixel(360, 180), ToQRgb(f.params.ColorSafety));
  EXPECT_EQ(f.view.MiniMapImage().pixel(0, 187), ToQRgb(kRouteColor));
}

TEST(BuildMiniMap, DottedGrid) {
  ViewFixture f;
  f.params.ShowMiniGrid = 1;
  // Location (-160, -176) is pixel (20, 4), the first probe below.
  f.map->SetBuildings(-160, -176, kDome);  // under a dot: the grid is drawn over it
  f.view.BuildMiniMap(*f.map, f.params);
  const QImage& mini = f.view.MiniMapImage();
  const QRgb grid = ToQRgb(f.params.ColorMiniGrid);
  struct Probe {
    int u, v;
    bool dot;
  };
  // On column 20 there is a dot at 4 but none at 5, and the dots stop short of the ends: 356 has
  // one, 0 and 360 have none. Row 20 behaves alike at its ends.
  const Probe probes[] = {
      {20, 4, true},    {20, 5, false},   {20, 356, true},   {20, 360, false},  {20, 0, false},
      {340, 180, true}, {4, 20, true},    {356, 340, true},  {0, 20, false},    {360, 20, false},
      {21, 4, false},   {180, 180, true}, {181, 180, false}, {360, 360, false},
  };
  for (const Probe& p : probes) EXPECT_EQ(mini.pixel(p.u, p.v) == grid, p.dot) << p.u << "," << p.v;
  // Building again without the grid brings the dome's colour back at the same pixel, so the dot
  // hid the location's colour without changing the map.
  f.params.ShowMiniGrid = 0;
  f.view.BuildMiniMap(*f.map, f.params);
  EXPECT_EQ(f.view.MiniMapImage().pixel(20, 4), ToQRgb(f.params.ColorSafety));
}

TEST(PaintMiniMap, CopyAndLines) {
  ViewFixture f;
  // The probes go down to row 395, so the window has to be taller than that.
  f.state.clientHeight = 600;
  f.map->SetTerrain(-179, -179, 2);
  f.map->SetTerrain(179, 179, 3);
  f.map->SetTerrain(180, 180, 3);  // the ring is never shown
  f.view.BuildMiniMap(*f.map, f.params);
  f.view.PaintMiniMap(f.params, f.state);
  // Location (x, y) at window pixel (x + 190, y + 215).
  EXPECT_EQ(f.Screen(11, 36), ToQRgb(f.params.ColorRiver));
  // 179 + 190 = 369 and 179 + 215 = 394, the last map pixel in both directions.
  EXPECT_EQ(f.Screen(369, 394), ToQRgb(f.params.ColorDesert));
  EXPECT_EQ(f.Screen(190 + 50, 215 - 100), ToQRgb(f.params.ColorUnknow));
  // Includes (370, 395), where location (180, 180) would fall if the ring were shown; the border
  // must be there instead of its sand colour.
  const std::pair<int, int> grey[] = {{0, 25},  {370, 25}, {370, 395}, {0, 395},  {185, 25},
                                      {0, 200}, {10, 35},  {10, 394},  {200, 35}, {370, 200}};
  for (const auto& [x, y] : grey) EXPECT_EQ(f.Screen(x, y), kFrameGrey) << x << "," << y;
  EXPECT_EQ(f.Screen(5, 30), qRgb(255, 255, 1));   // the top ruler
  EXPECT_EQ(f.Screen(5, 300), qRgb(255, 255, 2));  // the left ruler
  EXPECT_EQ(f.Screen(371, 200), kButtonFace);
}

// Each edge is the view centre minus or plus the half size, clamped to -179..179, then shifted by
// 190 or 215. For a centre at x = 175 the left edge is 165 + 190 = 355, and the right one is 185,
// clamped to 179, giving 369. A view far outside collapses to a line or a single point on the
// edge.
TEST(PaintMiniMap, ViewFrameClampedToTheWorld) {
  struct Case {
    const char* name;
    std::int32_t viewX, viewY;
    int left, top, right, bottom;  // window pixels of the frame
  };
  // Window 772 x 600 at scale 20: hw = 10, hh = 15.
  const Case cases[] = {
      {"centre", 0, 0, 180, 200, 200, 230},
      {"near the right edge", 175, 0, 355, 200, 369, 230},
      {"far right", 400, 0, 369, 200, 369, 230},
      {"far up-left", -5000, -5000, 11, 36, 11, 36},
      {"bottom edge", 0, 170, 180, 370, 200, 394},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.state.clientHeight = 600;
    f.state.ViewX = c.viewX;
    f.state.ViewY = c.viewY;
    f.view.BuildMiniMap(*f.map, f.params);
    f.view.PaintMiniMap(f.params, f.state);
    const QRgb frame = ToQRgb(f.params.FrameColor);
    const QRgb inside = ToQRgb(f.params.ColorUnknow);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.Screen(c.left, c.top), frame);
    EXPECT_EQ(f.Screen(c.left, c.bottom), frame);
    EXPECT_EQ(f.Screen(c.right, c.bottom), frame);
    EXPECT_EQ(f.Screen(c.right, c.top), frame);
    // The middles of two sides show that lines are drawn, not just the corners.
    EXPECT_EQ(f.Screen((c.left + c.right) / 2, c.top), frame);
    EXPECT_EQ(f.Screen(c.left, (c.top + c.bottom) / 2), frame);
    // A collapsed frame, such as left = right = 369, has no interior to probe.
    if (c.right - c.left > 2 && c.bottom - c.top > 2) {
      EXPECT_EQ(f.Screen(c.left + 1, c.top + 1), inside);
      EXPECT_EQ(f.Screen(c.right - 1, c.bottom - 1), inside);
    }
    // Column 11 is the first map column. Left of it lies the grey border, so the outside probe
    // would not find the unknown colour there; the same holds right of column 369.
    if (c.left > 11) {
      EXPECT_EQ(f.Screen(c.left - 1, c.top), inside);
    }
    if (c.right < 369) {
      EXPECT_EQ(f.Screen(c.right + 1, c.top), inside);
    }
  }
}

// The panel keeps its full size for tiny, empty and negative windows. BuildMiniMap is not called
// here, so painting also has to work before a picture has been built.
TEST(PaintMiniMap, AnyWindowSizeGivesTheWholePanel) {
  for (const auto& [w, h] : {std::pair{1, 1}, {100, 50}, {371, 394}, {0, 0}, {-5, 10}}) {
    ViewFixture f;
    f.state.clientWidth = w;
    f.state.clientHeight = h;
    f.view.PaintMiniMap(f.params, f.state);
    EXPECT_EQ(f.view.MiniPanel().size(), QSize(kMiniPanelSide, kMiniPanelSide));
    EXPECT_EQ(f.Screen(0, 25), kFrameGrey);
  }
}

}  // namespace
}  // namespace veldmap
