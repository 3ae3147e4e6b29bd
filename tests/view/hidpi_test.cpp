// The drawings at a device pixel ratio of 2: images of twice the size, everything where it is at
// ratio 1 in window pixels, lines and text at the finer resolution.
#include <gtest/gtest.h>

#include <vector>

#include "view/guiapp.h"
#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::ViewFixture;

// A map with something of every layer near the middle: terrain, radiation, a barrier,
// buildings, a marker, a route mark, straight roads, portals and the pin, the current location
// in view.
void Populate(ViewFixture& f) {
  TMap& m = *f.map;
  for (int x = -8; x <= 8; ++x) {
    for (int y = -4; y <= 4; ++y) m.SetTerrain(x, y, (x * 3 + y) & 3);
  }
  m.SetRadiation(1, 1, 9);
  m.SetBarrier(2, 1, 50);
  m.SetBuildings(-2, 2, kPlant | kMine);
  m.SetBuildings(3, -1, kOtherBuilding);
  m.SetBuildings(-4, -2, kPortal);
  m.SetBuildings(5, 2, kPortal | kDome);
  m.SetMarker(-1, 0, 5);
  m.Route(0, 3) = 1;
  // Straight links only: east, west, north and south.
  m.SetRoads(0, 0, 0x1FF);
  m.SetRoads(-3, 1, 0x0FF);
  f.state.CurrentX = 1;
  f.state.CurrentY = -1;
  f.state.MarkerX = 4;
  f.state.MarkerY = 0;
  f.state.FrameCounter = 6;
}

bool IsDiagonal(const RoadDirection& d) {
  return d.dx != 0 && d.dy != 0;
}

void KeepStraightRoads(TMap& m) {
  for (const auto& [x, y] : {std::pair{0, 0}, {-3, 1}}) {
    int links = m.GetRoads(x, y);
    for (const RoadDirection& d : kRoadDirections) {
      if (IsDiagonal(d)) links &= ~d.bit;
    }
    m.SetRoads(x, y, links);
  }
}

// Every pixel of `plain` is the device pixel (2x + 1, 2y + 1) of `sharp`: the lower right one of
// its block, where the one-device-pixel lines before each square lie.
int Differences(const QImage& plain, const QImage& sharp, QRect skip = QRect()) {
  int n = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (skip.contains(x, y)) continue;
      if (plain.pixel(x, y) != sharp.pixel(2 * x + 1, 2 * y + 1)) ++n;
    }
  }
  return n;
}

TEST(SharpDrawing, MainMapIsTheSameMapAtTwiceTheResolution) {
  EnsureGuiApplication();
  for (const bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "with the grid" : "without the grid");
    ViewFixture plain, sharp;
    for (ViewFixture* f : {&plain, &sharp}) {
      Populate(*f);
      KeepStraightRoads(*f->map);
      f->params.ShowGrid = grid ? 1 : 0;
    }
    sharp.view.SetDevicePixelRatio(2);
    plain.Draw();
    sharp.Draw();
    const MapGeometry g = plain.Geometry();
    const QImage& buffer = sharp.view.BackBuffer();
    EXPECT_EQ(buffer.devicePixelRatio(), 2.0);
    EXPECT_GE(buffer.width(), 2 * g.drawWidth);
    EXPECT_GE(buffer.height(), 2 * g.drawHeight);
    const QImage shownPlain = plain.MainMap();
    const QImage shownSharp = sharp.MainMap();
    ASSERT_EQ(shownSharp.size(), shownPlain.size() * 2);
    EXPECT_EQ(shownSharp.deviceIndependentSize(), QSizeF(shownPlain.size()));
    // The labels are text drawn anew at the finer resolution; everything else matches.
    const QRect map(kMarginLeft, kMarginTop, g.drawWidth, g.drawHeight);
    EXPECT_EQ(Differences(shownPlain.copy(map),
                          shownSharp.copy(QRect(map.topLeft() * 2, map.size() * 2))),
              0);
  }
}

TEST(SharpDrawing, GridLinesAreOneDevicePixelWide) {
  ViewFixture f;
  f.params.ShowGrid = 1;
  f.params.ShowRoads = 0;
  f.view.SetDevicePixelRatio(2);
  f.Draw();
  const MapGeometry g = f.Geometry();
  const QRgb grid = ToQRgb(f.params.ColorGrid);
  const std::int64_t column = g.Px(2) * 2 - 1;
  const std::int64_t row = g.Py(1) * 2 - 1;
  const std::int64_t inside = g.Py(1) * 2 + 7;  // a row inside a square
  EXPECT_EQ(f.Buffer(column, inside), grid);
  EXPECT_NE(f.Buffer(column - 1, inside), grid);
  EXPECT_NE(f.Buffer(column + 1, inside), grid);
  EXPECT_EQ(f.Buffer(column + 7, row), grid);
  EXPECT_NE(f.Buffer(column + 7, row - 1), grid);
  EXPECT_NE(f.Buffer(column + 7, row + 1), grid);
}

TEST(SharpDrawing, DiagonalRoadsStepOneDevicePixelAtATime) {
  ViewFixture f;
  f.state.Scale = 40;
  f.map->SetRoads(0, 0, 0xFF);  // all eight links
  f.view.SetDevicePixelRatio(2);
  f.Draw();
  const MapGeometry g = f.Geometry();
  const QRgb road = ToQRgb(f.params.ColorRoad);
  // Along the diagonal towards (1, 1) from the middle, the first road pixel right of the middle
  // column moves one device pixel per device row: a line drawn at the finer resolution, where
  // an enlarged one moves two every second row.
  const std::int64_t px = g.Px(0) * 2, py = g.Py(0) * 2, side = g.S * 2;
  std::vector<std::int64_t> edges;
  for (std::int64_t row = py + side / 2 + 12; row < py + side / 2 + 20; ++row) {
    std::int64_t x = px + side / 2 + 4;  // right of the vertical road
    while (x < px + side && f.Buffer(x, row) != road) ++x;
    edges.push_back(x);
  }
  for (std::size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i] - edges[i - 1], 1) << i;
}

TEST(SharpDrawing, LabelsAreDrawnAtTheFinerResolution) {
  EnsureGuiApplication();
  ViewFixture f;
  f.view.SetDevicePixelRatio(2);
  f.Draw();
  // Enlarged text would fill every aligned 2 x 2 block with one colour.
  const QImage& buffer = f.view.BackBuffer();
  int mixed = 0;
  for (int y = 0; y + 1 < 2 * kMarginTop; y += 2) {
    for (int x = 2 * kMarginLeft; x + 1 < 2 * 300; x += 2) {
      const QRgb c = buffer.pixel(x, y);
      if (buffer.pixel(x + 1, y) != c || buffer.pixel(x, y + 1) != c ||
          buffer.pixel(x + 1, y + 1) != c) {
        ++mixed;
      }
    }
  }
  EXPECT_GT(mixed, 10);
}

TEST(SharpDrawing, MiniMapPanelAndRoadPanelKeepTheirPlaces) {
  ViewFixture plain, sharp;
  for (ViewFixture* f : {&plain, &sharp}) {
    Populate(*f);
    KeepStraightRoads(*f->map);
    f->params.ShowMiniGrid = 1;
    f->state.CurrentX = 0;
    f->state.CurrentY = 0;
  }
  sharp.view.SetDevicePixelRatio(2);
  for (ViewFixture* f : {&plain, &sharp}) {
    f->view.BuildMiniMap(*f->map, f->params);
    f->view.PaintMiniMap(f->params, f->state);
    f->view.DrawRoadPanel(*f->map, f->params, f->state);
  }
  const QImage& mini = sharp.view.MiniPanel();
  EXPECT_EQ(mini.size(), QSize(2 * kMiniPanelSide, 2 * kMiniPanelSide));
  EXPECT_EQ(mini.devicePixelRatio(), 2.0);
  EXPECT_EQ(Differences(plain.view.MiniPanel(), mini), 0);
  const QImage& road = sharp.view.RoadPanel();
  EXPECT_EQ(road.size(), QSize(2 * kRoadPanelWidth, 2 * kRoadPanelHeight));
  EXPECT_EQ(road.devicePixelRatio(), 2.0);
  EXPECT_EQ(Differences(plain.view.RoadPanel(), road), 0);
}

TEST(SharpDrawing, BackToRatioOneDrawsAsBefore) {
  ViewFixture once, twice;
  for (ViewFixture* f : {&once, &twice}) Populate(*f);
  twice.view.SetDevicePixelRatio(2);
  twice.Draw();
  twice.view.SetDevicePixelRatio(1);
  once.Draw();
  twice.Draw();
  EXPECT_EQ(twice.MainMap(), once.MainMap());
  EXPECT_EQ(twice.view.OverlayRegion(*twice.map, twice.state),
            once.view.OverlayRegion(*once.map, once.state));
}

}  // namespace
}  // namespace veldmap
