#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "view/guiapp.h"
#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::ViewFixture;

// Is (x, y) of the back buffer a texel of terrain texture i at the texel the block rule picks
// for the square at (px, py)?
void ExpectTexel(const ViewFixture& f, std::int64_t px, std::int64_t py, int dx, int dy,
                 int texture) {
  const int tx = static_cast<int>(px % 100) + dx;
  const int ty = static_cast<int>(py % 75) + dy;
  EXPECT_EQ(f.Buffer(px + dx, py + dy), test::TextureTexel(texture, tx, ty))
      << "pixel " << px + dx << "," << py + dy;
}

struct TerrainCase {
  const char* name;
  std::int32_t viewX, viewY;
  std::int32_t x, y;
  std::function<void(TMap&, std::int32_t, std::int32_t)> setup;
  int texture;
};

TEST(DrawMap, TerrainTexturesAndBlockOffsets) {
  const TerrainCase cases[] = {
      {"grass", 0, 0, 3, 2, [](TMap& m, int x, int y) { m.SetTerrain(x, y, 2); }, 2},
      {"sand", 0, 0, -10, -7, [](TMap& m, int x, int y) { m.SetTerrain(x, y, 3); }, 3},
      {"dome over rocks", 0, 0, 3, 2,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 1);
         m.SetBuildings(x, y, kDome);
       },
       4},
      // The outer ring is sea, even with a dome stored there.
      {"sea with a dome", 175, 0, 180, 0, [](TMap& m, int x, int y) { m.Buildings(x, y) = 1; }, 5},
      {"sea at -180", -175, 0, -180, 3, [](TMap&, int, int) {}, 5},
      {"sea row", 0, -175, 0, -180, [](TMap&, int, int) {}, 5},
      // Beyond the world the world repeats: column 181 shows -179, and so on.
      {"past the edge", 175, 0, 181, 0, [](TMap& m, int, int) { m.SetTerrain(-179, 0, 1); }, 1},
      {"far past the edge", 5000, -5000, 5003, -4998,
       [](TMap& m, int, int) { m.SetTerrain(-37, 42, 3); }, 3},
      {"the ring past the edge", 535, 0, 540, 0, [](TMap&, int, int) {}, 5},
  };
  for (const TerrainCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.state.ViewX = c.viewX;
    f.state.ViewY = c.viewY;
    c.setup(*f.map, c.x, c.y);
    f.Draw();
    const MapGeometry g = f.Geometry();
    const std::int64_t px = g.Px(c.x);
    const std::int64_t py = g.Py(c.y);
    for (const auto& [dx, dy] : {std::pair{0, 0}, {19, 19}, {7, 13}, {19, 0}}) {
      if (px + dx < g.drawWidth && py + dy < g.drawHeight)
        ExpectTexel(f, px, py, dx, dy, c.texture);
    }
  }
}

TEST(DrawMap, ExtraColumnAndRowFillThePartialSquares) {
  // 607 x 230 at scale 40: columns -2..2 and rows -2..2 are visible; column and row 3 start
  // at (231, 219), a few pixels before the map area ends.
  ViewFixture f;
  f.state.Scale = 40;
  f.state.clientWidth = 607;
  f.state.clientHeight = 230;
  f.map->SetTerrain(3, 3, 1);
  f.map->SetTerrain(3, 2, 2);
  f.map->SetTerrain(2, 3, 3);
  f.Draw();
  ExpectTexel(f, 231, 219, 3, 10, 1);
  ExpectTexel(f, 231, 179, 3, 39, 2);
  ExpectTexel(f, 191, 219, 39, 10, 3);
}

TEST(DrawMap, ShownAtTheRightOfTheLeftColumn) {
  ViewFixture f;
  f.map->SetTerrain(0, 0, 3);
  f.Draw();
  ASSERT_EQ(f.MainMap().size(), QSize(400, 300));
  for (const auto& [u, v] : {std::pair{0, 0}, {231, 159}, {399, 299}, {35, 10}}) {
    EXPECT_EQ(f.Screen(372 + u, v), f.Buffer(u, v)) << u << "," << v;
  }
  // The label margins show the button face.
  EXPECT_EQ(f.Buffer(0, 0), kButtonFace);
  EXPECT_EQ(f.Buffer(30, 299), kButtonFace);
  EXPECT_EQ(f.Buffer(399, 18), kButtonFace);
}

TEST(DrawMap, GridLinesEndOnePixelShort) {
  // Scale 40 on a 607 x 230 window: the lines' ends fall inside the map area.
  ViewFixture f;
  f.params.ShowGrid = 1;
  f.state.Scale = 40;
  f.state.clientWidth = 607;
  f.state.clientHeight = 230;
  f.Draw();
  const MapGeometry g = f.Geometry();
  ASSERT_EQ(g.hw, 2);
  ASSERT_EQ(g.hh, 2);
  const QRgb grid = ToQRgb(f.params.ColorGrid);
  const std::int64_t bottom = (g.B - g.T + 1) * 40 + 19;  // 219
  const std::int64_t right = (g.R - g.L + 1) * 40 + 31;   // 231
  struct Probe {
    std::int64_t x, y;
    bool isGrid;
  };
  const Probe probes[] = {
      {30, 19, true},      {30, bottom - 1, true},
      {30, bottom, false}, {30, 18, false},
      {70, 100, true},     {71, 100, false},
      {69, 100, false},    {right - 1 + 0, 100, true},  // the column of R + 1
      {31, 18, true},      {right - 1, 18, true},
      {right, 18, false},  {30, 18, false},
      {100, 58, true},     {100, 59, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(f.Buffer(p.x, p.y) == grid, p.isGrid) << p.x << "," << p.y;
  }
  f.params.ShowGrid = 0;
  f.Draw();
  EXPECT_NE(f.Buffer(70, 100), grid);
}

TEST(DrawMap, RoadLines) {
  // Location (2, 1) at scale 20 around (0, 0): square at (271, 179), centre (281, 189).
  struct Probe {
    int x, y;
    bool road;
  };
  struct Case {
    const char* name;
    int roads;
    bool show;
    QRgb color;
    std::vector<Probe> probes;
  };
  const QRgb street = ToQRgb(test::TestParams().ColorStreet);
  const QRgb road = ToQRgb(test::TestParams().ColorRoad);
  const Case cases[] = {
      {"highway bit alone", 256, true, street, {{281, 189, false}, {275, 183, false}}},
      {"highway to the upper left",
       257,
       true,
       street,
       {{281, 189, true},
        {271, 179, true},
        {270, 178, true},
        {269, 177, false},
        {281, 180, false}}},
      {"path to the right",
       64,
       true,
       road,
       {{280, 188, true},
        {292, 190, true},
        {279, 189, false},
        {293, 189, false},
        {285, 187, false},
        {285, 191, false}}},
      {"down and lower left",
       16 | 4,
       true,
       road,
       {{281, 199, true}, {281, 200, true}, {271, 199, true}, {270, 200, true}, {291, 199, false}}},
      {"roads switched off", 255, false, road, {{281, 189, false}, {271, 179, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.params.ShowRoads = c.show ? 1 : 0;
    f.map->SetRoads(2, 1, c.roads);
    f.Draw();
    for (const Probe& p : c.probes) {
      EXPECT_EQ(f.Buffer(p.x, p.y) == c.color, p.road) << p.x << "," << p.y;
    }
  }
}

TEST(DrawMap, RadiationIconByLevel) {
  // Icon at (px + 6, py + 11) for (2, 1): probe its opaque pixel (px + 16, py + 14).
  const std::pair<int, int> cases[] = {{0, -1}, {1, 0},  {4, 0},  {5, 1},  {8, 1},   {9, 2},
                                       {12, 2}, {13, 3}, {16, 3}, {17, 4}, {125, 4}, {255, 4}};
  for (const auto& [level, icon] : cases) {
    ViewFixture f;
    f.map->SetRadiation(2, 1, level);
    f.Draw();
    const QRgb expected = icon < 0 ? test::TextureTexel(0, 271 % 100 + 16, 179 % 75 + 14)
                                   : test::RadiationColor(icon);
    EXPECT_EQ(f.Buffer(271 + 16, 179 + 14), expected) << "radiation " << level;
    // The icon's key column shows the terrain.
    EXPECT_EQ(f.Buffer(271 + 6, 179 + 14), test::TextureTexel(0, 71 + 6, 29 + 14));
  }
}

TEST(DrawMap, BarrierSignFromTheDangerLevel) {
  const std::pair<int, bool> cases[] = {{6, false}, {7, true}, {125, true}, {0, false}};
  for (const auto& [barrier, shown] : cases) {
    ViewFixture f;
    f.map->SetBarrier(2, 1, barrier);
    f.Draw();
    EXPECT_EQ(f.Buffer(271 + 4, 179 + 4) == test::kDangerColor, shown) << "barrier " << barrier;
    // The teal key is not drawn.
    EXPECT_EQ(f.Buffer(271 + 1, 179 + 4), test::TextureTexel(0, 72, 33));
  }
  // A danger level of 0 from a hand-edited file marks every location, even past the edge.
  ViewFixture f;
  f.params.Danger = 0;
  f.state.ViewX = 400;
  f.Draw();
  EXPECT_EQ(f.Buffer(271 + 4, 179 + 4), test::kDangerColor);
}

TEST(DrawMap, BuildingsPriority) {
  // Bottom-left place (px + 1, py + 7), probed at (px + 4, py + 10); mine (px + 9, py + 1),
  // probed at (px + 12, py + 4).
  struct Case {
    int mask;
    QRgb bottomLeft;
    bool mine;
  };
  const QRgb terrain = test::TextureTexel(0, 71 + 4, 29 + 10);
  const Case cases[] = {
      {128 | 2, test::kBuildingColor, false},
      {4 | 16, test::kOfficeColor, false},
      {4, test::kPlantColor, false},
      {4 | 8, test::kLabColor, false},
      {2, terrain, true},
      {2 | 8, test::kLabColor, true},
      {32, terrain, false},
      {64, terrain, false},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.map->SetBuildings(2, 1, c.mask);
    f.Draw();
    EXPECT_EQ(f.Buffer(271 + 4, 179 + 10), c.bottomLeft) << "mask " << c.mask;
    EXPECT_EQ(f.Buffer(271 + 12, 179 + 4) == test::kMineColor, c.mine) << "mask " << c.mask;
  }
}

TEST(DrawMap, SmallSquaresDrawColumnByColumn) {
  // At scale 10 icons reach into the neighbouring squares. The radiation sign of (1, 0) reaches
  // left into column 0 and the building of (0, 1) up into row 0; where they meet, the later
  // column wins: (0, 1) is drawn before (1, 0).
  ViewFixture f;
  f.state.Scale = 10;
  f.map->SetRadiation(1, 0, 1);
  f.map->SetBuildings(0, 1, kOtherBuilding);
  f.Draw();
  const MapGeometry g = f.Geometry();
  const std::int64_t px = g.Px(0);
  const std::int64_t py = g.Py(0);
  EXPECT_EQ(f.Buffer(px + 8, py + 7), test::RadiationColor(0));
  EXPECT_EQ(f.Buffer(px + 8, py + 8), test::kBuildingColor);  // the sign's key row
  EXPECT_EQ(f.Buffer(px + 3, py + 7), test::kBuildingColor);
}

TEST(DrawMap, RouteMarkRepeatsPastTheSeam) {
  struct Case {
    std::int32_t viewX;
    std::int32_t column;
  };
  // The mark of (-179, 0) shows at column -179 and again at column 181.
  const Case cases[] = {{-179, -179}, {181, 181}, {181 + 360, 181 + 360}};
  for (const Case& c : cases) {
    ViewFixture f;
    f.map->Route(-179, 0) = 5;
    f.state.ViewX = c.viewX;
    f.Draw();
    const MapGeometry g = f.Geometry();
    // Icon at (px + 6, py + 6).
    EXPECT_EQ(f.Buffer(g.Px(c.column) + 9, g.Py(0) + 9), test::kRouteMarkColor) << c.viewX;
    EXPECT_NE(f.Buffer(g.Px(c.column + 1) + 9, g.Py(0) + 9), test::kRouteMarkColor);
  }
}

TEST(DrawMap, MarkerIconCopiedFromThePicker) {
  ViewFixture f;
  f.map->SetMarker(2, 1, 5);
  f.map->SetBuildings(2, 1, kMine);
  f.Draw();
  // Marker 5 is picker columns 12..21, rows 12..21, drawn at (px + S - 11, py) over the mine.
  for (const auto& [c, k] : {std::pair{0, 0}, {9, 9}, {3, 7}, {9, 0}}) {
    EXPECT_EQ(f.Buffer(271 + 9 + c, 179 + k), test::PickerColor(12 + c, 12 + k)) << c << "," << k;
  }
  // White picker pixels are not copied: the mine below shows through.
  EXPECT_EQ(f.Buffer(271 + 9 + test::kPickerWhiteX - 12, 179 + test::kPickerWhiteY - 12),
            test::kMineColor);
  EXPECT_EQ(f.Buffer(271 + 8, 179 + 0), test::TextureTexel(0, 79, 29));
}

TEST(DrawMap, SelectionSquares) {
  struct Probe {
    int dx, dy;
    QRgb color;  // 0: the terrain
  };
  const Probe probes[] = {
      {0, 0, kButtonFace},
      {1, 1, kSelectionFill},
      {3, 3, kSelectionFill},
      {4, 4, kButtonFace},
      {5, 5, 0},
      {2, 16, kSelectionFill},
      {0, 14, kButtonFace},
      {0, 18, kButtonFace},
      {0, 19, 0},
      {16, 16, kSelectionFill},
      {18, 18, kButtonFace},
      {19, 19, 0},
      {16, 2, kSelectionFill},
      {14, 0, kButtonFace},
      {10, 10, 0},
  };
  ViewFixture f;
  f.state.CurrentX = 2;
  f.state.CurrentY = 1;
  f.Draw();
  for (const Probe& p : probes) {
    const QRgb expected = p.color != 0 ? p.color : test::TextureTexel(0, 71 + p.dx, 29 + p.dy);
    EXPECT_EQ(f.Buffer(271 + p.dx, 179 + p.dy), expected) << p.dx << "," << p.dy;
  }
}

TEST(DrawMap, SelectionSquaresOutsideTheVisibleRange) {
  // One column left of L: the square starts at 11, its right-hand squares sit in the margin.
  ViewFixture f;
  f.state.CurrentX = -11;
  f.state.CurrentY = 0;
  f.Draw();
  const std::int64_t py = f.Geometry().Py(0);
  EXPECT_EQ(f.Buffer(11 + 14 + 2, py + 2), kSelectionFill);
  EXPECT_EQ(f.Buffer(11 + 2, py + 2), kSelectionFill);
  // Far away: nothing, and no fault.
  f.state.CurrentX = INT_MAX;
  f.state.CurrentY = INT_MIN;
  f.Draw();
  EXPECT_NE(f.Buffer(11 + 2, py + 2), kSelectionFill);
}

TEST(DrawMap, LabelsAreDrawnWithTheFont) {
  EnsureGuiApplication();
  ViewFixture f;
  f.Draw();
  // Some pixel of the label "0" above the centre column (at 237, 3) is not the background.
  bool ink = false;
  for (int y = 3; y < 16; ++y) {
    for (int x = 237; x < 245; ++x) ink = ink || f.Buffer(x, y) != kButtonFace;
  }
  EXPECT_TRUE(ink);
  // The labels stay in the margins: the first row of squares is untouched.
  EXPECT_EQ(f.Buffer(237, 19), test::TextureTexel(0, 37, 19));
}

TEST(DrawRoadPanel, TextureAndRoads) {
  ViewFixture f;
  f.state.CurrentX = 4;
  f.state.CurrentY = -3;
  f.map->SetTerrain(4, -3, 3);
  f.map->SetRoads(4, -3, 256 | 1 | 64);
  f.params.ShowRoads = 0;  // the panel draws its roads anyway
  f.view.DrawRoadPanel(*f.map, f.params, f.state);
  const QImage& panel = f.view.RoadPanel();
  ASSERT_EQ(panel.size(), QSize(42, 36));
  const QRgb street = ToQRgb(f.params.ColorStreet);
  EXPECT_EQ(panel.pixel(40, 35), test::TextureTexel(3, 40, 35));
  EXPECT_EQ(panel.pixel(21, 18), street);
  EXPECT_EQ(panel.pixel(0, 0), street);
  EXPECT_EQ(panel.pixel(41, 17), street);
  EXPECT_EQ(panel.pixel(41, 20), test::TextureTexel(3, 41, 20));
  EXPECT_EQ(panel.pixel(21, 5), test::TextureTexel(3, 21, 5));
  // A dome shows texture 4; the outer ring is not sea here.
  f.map->SetBuildings(4, -3, kDome);
  f.view.DrawRoadPanel(*f.map, f.params, f.state);
  EXPECT_EQ(f.view.RoadPanel().pixel(40, 35), test::TextureTexel(4, 40, 35));
  f.state.CurrentX = 180;
  f.map->Buildings(180, -3) = kDome;
  f.view.DrawRoadPanel(*f.map, f.params, f.state);
  EXPECT_EQ(f.view.RoadPanel().pixel(40, 35), test::TextureTexel(4, 40, 35));
  f.state.CurrentY = -4;
  f.view.DrawRoadPanel(*f.map, f.params, f.state);
  EXPECT_EQ(f.view.RoadPanel().pixel(40, 35), test::TextureTexel(0, 40, 35));
}

TEST(Drawings, MiniMapMapAndRoadPanelEachInTheirPlace) {
  ViewFixture f;
  f.map->SetTerrain(0, 0, 2);
  f.view.BuildMiniMap(*f.map, f.params);
  f.state.CurrentX = 0;
  f.state.CurrentY = 0;
  f.view.PaintMiniMap(f.params, f.state);
  f.view.DrawMap(*f.map, f.params, f.state);
  f.view.DrawRoadPanel(*f.map, f.params, f.state);
  EXPECT_EQ(f.Screen(0, 25), kFrameGrey);
  EXPECT_EQ(f.Screen(372 + 231 + 10, 159 + 10), test::TextureTexel(2, 31 + 10, 9 + 10));
  EXPECT_EQ(f.view.RoadPanel().pixel(0, 0), test::TextureTexel(2, 0, 0));
}

// Moving the selection redraws only the parts where its squares were and are: the result is
// the whole drawing of the new state, whatever reaches into those parts from the neighbours
// (icons of small squares, roads, the grid, the labels).
TEST(DrawMapPart, MovingTheSelectionRedrawsItsOldAndNewPlaces) {
  struct Case {
    const char* name;
    std::int32_t scale;
    int ratio;
    std::int32_t fromX, fromY, toX, toY;
  };
  const Case cases[] = {
      {"next door", 20, 1, 0, 0, 1, 0},
      {"small squares, icons over the neighbours", 4, 1, -3, 2, -2, 3},
      {"three pixels a square", 3, 1, 0, 0, 5, -5},
      {"at the labels' edge", 20, 1, -9, -6, -10, -7},
      {"from far outside", 20, 1, 5000, 5000, 2, 2},
      {"at ratio 2", 20, 2, 0, 0, -1, 1},
      {"small squares at ratio 2", 5, 2, 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture moved, fresh;
    for (ViewFixture* f : {&moved, &fresh}) {
      f->params.ShowGrid = 1;
      f->state.Scale = c.scale;
      for (int x = -40; x <= 40; ++x) {
        for (int y = -30; y <= 30; ++y) {
          f->map->SetTerrain(x, y, (x + 2 * y) & 3);
          f->map->SetRoads(x, y, (x * 7 + y * 3) & 0x1FF);
          f->map->SetRadiation(x, y, (x * y) & 31);
          f->map->SetBuildings(x, y, (x + y) & 0xFF);
          f->map->SetMarker(x, y, (x - y) & 15);
        }
      }
      f->view.SetDevicePixelRatio(c.ratio);
    }
    moved.state.CurrentX = c.fromX;
    moved.state.CurrentY = c.fromY;
    moved.Draw();
    const QRegion before = MapView::SelectionArea(moved.state);
    moved.state.CurrentX = fresh.state.CurrentX = c.toX;
    moved.state.CurrentY = fresh.state.CurrentY = c.toY;
    const QRegion after = MapView::SelectionArea(moved.state);
    EXPECT_FALSE(after.isEmpty());
    for (const QRect& part : before + after) {
      moved.view.DrawMapPart(*moved.map, moved.params, moved.state, part);
    }
    fresh.Draw();
    EXPECT_EQ(moved.view.BackBuffer(), fresh.view.BackBuffer());
  }
}

}  // namespace
}  // namespace veldmap
