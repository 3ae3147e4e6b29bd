// The main map past the world's edge: every column and row shows the location its label names
// (the world repeats with a period of 360), with all its layers, the selection squares, the pin
// and the portal animation; the outer ring stays sea.
#include <gtest/gtest.h>

#include <QRegion>
#include <string>

#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::ViewFixture;

// Every location of the world holds something: terrain, roads, radiation, a barrier, buildings
// (portals and domes among them), a marker and a route mark, all different from their
// neighbours', so that a square drawn for the wrong location shows.
void Explore(TMap& map) {
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) {
      const unsigned h =
          static_cast<unsigned>((x + 1000) * 7919 + (y + 1000) * 104729) * 2654435761u;
      map.SetTerrain(x, y, static_cast<int>((h >> 3) & 3));
      map.SetRoads(x, y, static_cast<int>((h >> 5) & 0x1FF));
      map.SetRadiation(x, y, static_cast<int>((h >> 14) % 24));
      map.SetBarrier(x, y, static_cast<int>((h >> 19) % 10));
      map.SetBuildings(x, y, static_cast<int>((h >> 23) & 0xFF));
      map.SetMarker(x, y, static_cast<int>((h >> 9) & 15));
      map.Route(x, y) = ((h >> 27) & 3) == 0 ? 1 : 0;
    }
  }
}

// A window of `width` x `height` at `scale` around (viewX, viewY) on an explored map.
struct SeamFixture : ViewFixture {
  SeamFixture(std::int32_t viewX, std::int32_t viewY, int scale = 20, int width = 1000,
              int height = 700) {
    Explore(*map);
    params.ShowGrid = 1;
    state.ViewX = viewX;
    state.ViewY = viewY;
    state.Scale = scale;
    state.clientWidth = width;
    state.clientHeight = height;
  }
  // The main map as the window shows it for the view centre moved by (dx, dy).
  QImage Shown(std::int64_t dx, std::int64_t dy) {
    const ViewState kept = state;
    state.ViewX = static_cast<std::int32_t>(kept.ViewX + dx);
    state.ViewY = static_cast<std::int32_t>(kept.ViewY + dy);
    Draw();
    QImage shown = MainMap();
    state = kept;
    return shown;
  }
};

// Views across the seams of both coordinates. A view and the same view moved by a whole turn
// of the world show the same locations in the same places; each square that one of them shows
// past the edge, the other shows where it is not wrapped, as the world itself is drawn. So the
// two pictures are equal pixel for pixel: the terrain's grain, roads, icons, markers, route
// marks, labels, the selection squares on their copy past the edge, the pin and the portals.
TEST(WorldDrawnWhole, AViewAcrossTheSeamShowsTheWrappedLocations) {
  struct Case {
    std::int32_t viewX, viewY;
    std::int32_t currentX, currentY;  // shown past the edge in this view
    std::int32_t markerX, markerY;
  };
  // 1000 x 700 at scale 20: 15 columns left and right of the centre, 17 rows up and down.
  const Case cases[] = {
      {171, 0, -176, 2, -177, 3},          // x across 180 | -179
      {180, 0, -170, 0, 175, -1},          // centred on the ring
      {-175, 0, 170, -4, 172, 2},          // x across -180 | 179, from the other side
      {0, 178, 3, -170, -2, -173},         // y across the seam
      {171, 178, -176, -170, -174, -175},  // both
      {-175, -172, 170, 173, 175, 176},    // both, from the other sides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewX) + "," + std::to_string(c.viewY));
    SeamFixture f(c.viewX, c.viewY);
    f.state.CurrentX = c.currentX;
    f.state.CurrentY = c.currentY;
    f.state.MarkerX = c.markerX;
    f.state.MarkerY = c.markerY;
    f.state.FrameCounter = 4;  // an even tick: the portals show
    const QImage here = f.Shown(0, 0);
    // A whole turn the other way across each seam, and a whole turn on both.
    for (const auto& [dx, dy] : {std::pair{360, 0}, {-360, 0}, {0, 360}, {0, -360}, {360, -360}}) {
      EXPECT_EQ(f.Shown(dx, dy), here) << "moved by " << dx << "," << dy;
    }
  }
}

// The same, square by square against the texel and the icons of the location named, without
// any second view: the drawing of the wrapped location is the location's.
TEST(WorldDrawnWhole, SquaresPastTheEdgeShowTheirLocationsLayers) {
  struct Case {
    const char* name;
    std::int32_t viewX, viewY;
    std::int64_t column, row;  // a square past the edge
    std::int32_t x, y;         // the location it shows
  };
  const Case cases[] = {
      {"right of 180", 175, 0, 181, 0, -179, 0},
      {"left of -180", -175, 0, -181, 2, 179, 2},
      {"below 180", 0, 178, -3, 183, -3, -177},
      {"above -180", 0, -176, 4, -182, 4, 178},
      {"a corner past both", 178, 178, 182, 181, -178, -179},
      {"far past the edge", 5000, -5000, 5003, -4998, -37, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.state.ViewX = c.viewX;
    f.state.ViewY = c.viewY;
    f.map->SetTerrain(c.x, c.y, 3);
    f.map->SetRadiation(c.x, c.y, 17);
    f.map->SetBarrier(c.x, c.y, 9);
    f.map->SetBuildings(c.x, c.y, kOtherBuilding);
    f.map->SetMarker(c.x, c.y, 5);
    f.map->Route(c.x, c.y) = 1;
    f.Draw();
    const MapGeometry g = f.Geometry();
    const std::int64_t px = g.Px(c.column);
    const std::int64_t py = g.Py(c.row);
    // Sand at texels no icon covers, then each icon in its corner of the square.
    for (const auto& [dx, dy] : {std::pair{0, 5}, {19, 19}}) {
      EXPECT_EQ(f.Buffer(px + dx, py + dy), test::TextureTexel(3, static_cast<int>(px % 100) + dx,
                                                               static_cast<int>(py % 75) + dy));
    }
    EXPECT_EQ(f.Buffer(px + 4, py + 4), test::kDangerColor);
    EXPECT_EQ(f.Buffer(px + 17, py + 14), test::RadiationColor(4));
    EXPECT_EQ(f.Buffer(px + 4, py + 10), test::kBuildingColor);
    EXPECT_EQ(f.Buffer(px + 8, py + 12), test::kRouteMarkColor);
    EXPECT_EQ(f.Buffer(px + 9, py + 0), test::PickerColor(12, 12));
  }
}

TEST(WorldDrawnWhole, TheOuterRingStaysSeaWhereverItShows) {
  // Column 540 is the ring's 180 and column -540 too; row -180 is the ring's own.
  const std::pair<std::int64_t, std::int64_t> squares[] = {
      {540, 3}, {-540, 3}, {2, -180}, {541, -180}};
  for (const auto& [column, row] : squares) {
    ViewFixture f;
    f.state.ViewX = static_cast<std::int32_t>(column);
    f.state.ViewY = static_cast<std::int32_t>(row);
    Explore(*f.map);
    f.map->Buildings(180, 3) = kDome;  // stored on the ring, still sea
    f.Draw();
    const MapGeometry g = f.Geometry();
    const std::int64_t px = g.Px(column);
    const std::int64_t py = g.Py(row);
    EXPECT_EQ(f.Buffer(px + 7, py + 13),
              test::TextureTexel(5, static_cast<int>(px % 100) + 7, static_cast<int>(py % 75) + 13))
        << column << "," << row;
  }
}

// The squares, the pin and the portal frame of a location past the edge, where they are drawn.
TEST(WorldDrawnWhole, SelectionPinAndPortalPastTheEdge) {
  // 772 x 300 around (175, 0): L = 165, T = -7; column 181 is 16 columns in and shows -179.
  ViewFixture f;
  f.state.ViewX = 175;
  f.state.CurrentX = -179;
  f.state.CurrentY = 1;
  f.state.MarkerX = -179;
  f.state.MarkerY = -3;
  f.state.FrameCounter = 2;
  f.map->SetBuildings(-179, 3, kPortal);
  f.Draw();
  const MapGeometry g = f.Geometry();
  const std::int64_t px = g.Px(181);
  ASSERT_EQ(px, 16 * 20 + 31);
  // The four squares.
  for (const auto& [dx, dy] : {std::pair{2, 2}, {16, 2}, {2, 16}, {16, 16}}) {
    EXPECT_EQ(f.Buffer(px + dx, g.Py(1) + dy), kSelectionFill) << dx << "," << dy;
  }
  const QImage shown = f.MainMap();
  // The portal frame of (-179, 3) at its own frame number, 11 pixels up and left of the middle.
  EXPECT_EQ(
      shown.pixel(static_cast<int>(px + 10 - 11 + 5), static_cast<int>(g.Py(3) + 10 - 11 + 5)),
      test::PortalFrameColor(PortalFrameIndex(2, -179, 3, 18)));
  // The pin: its left column is the key, the next one the pin's colour, from the middle down.
  const int pinX = static_cast<int>(px + 10 - 7);
  const int pinY = static_cast<int>(g.Py(-3) - 19 + 10 + 2);
  EXPECT_EQ(shown.pixel(pinX + 1, pinY), test::kPinColor);
  EXPECT_EQ(shown.pixel(pinX + 1, pinY + 20), test::kPinColor);
  // What the overlay adds lies in its region, the squares in theirs.
  const QRegion overlay = f.view.OverlayRegion(*f.map, f.state);
  EXPECT_TRUE(overlay.contains(QPoint(pinX + 1, pinY)));
  EXPECT_TRUE(overlay.contains(
      QPoint(static_cast<int>(px + 10 - 11 + 5), static_cast<int>(g.Py(3) + 10 - 11 + 5))));
  EXPECT_TRUE(MapView::SelectionArea(f.state).contains(
      QPoint(static_cast<int>(px + 16), static_cast<int>(g.Py(1) + 16))));
}

// A small scale from a hand-edited settings file shows the world more than once: every copy of
// a location is drawn alike, the current location's squares, the pin and the portals included.
TEST(WorldDrawnWhole, ASmallScaleShowsEveryCopyAlike) {
  // Scale 5: a turn of the world is 1800 pixels, a multiple of the texture's 100 x 75, so each
  // copy of a square has the same grain. 4096 x 4096 pixels show 819 columns and rows.
  SeamFixture f(0, 0, 5, kLeftColumn + kBufferSide, kBufferSide);
  f.state.CurrentX = 7;
  f.state.CurrentY = -9;
  f.state.MarkerX = -20;
  f.state.MarkerY = 30;
  f.state.FrameCounter = 6;
  f.Draw();
  const QImage shown = f.MainMap();
  ASSERT_EQ(shown.size(), QSize(kBufferSide, kBufferSide));
  const MapGeometry g = f.Geometry();
  constexpr int kTurn = 360 * 5;
  // Away from the margins and from the first columns and rows (whose left and upper neighbours
  // are not drawn), every pixel equals the one a turn further right and a turn further down.
  const int from = kMarginLeft + 8 * 5;
  int mismatches = 0;
  for (int v = from; v + kTurn < shown.height(); v += 3) {
    for (int u = from; u + kTurn < shown.width(); u += 3) {
      const QRgb p = shown.pixel(u, v);
      if (p != shown.pixel(u + kTurn, v) || p != shown.pixel(u, v + kTurn)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The selection squares of (7, -9) at every one of its four copies, and their areas.
  const QRegion selection = MapView::SelectionArea(f.state);
  for (const std::int64_t column : {7, 7 + 360}) {
    for (const std::int64_t row : {-9, -9 + 360}) {
      // At scale 5 the squares reach one pixel left of and above the location's square.
      const QPoint centre(static_cast<int>(g.Px(column) + 1), static_cast<int>(g.Py(row) + 1));
      EXPECT_EQ(f.Buffer(centre.x(), centre.y()), kSelectionFill) << column << "," << row;
      EXPECT_TRUE(selection.contains(centre)) << column << "," << row;
    }
  }
  // The pin over both copies of column -20 (and -20 - 360 is left of the view).
  const QRegion overlay = f.view.OverlayRegion(*f.map, f.state);
  for (const std::int64_t column : {-20, -20 + 360}) {
    for (const std::int64_t row : {30, 30 - 360}) {
      const QPoint pin(static_cast<int>((column - g.L) * 5 + 24 + 2 + 1),
                       static_cast<int>((row - g.T) * 5 + 2 + kBounce[6] + 20));
      if (pin.y() < 0) continue;
      EXPECT_EQ(shown.pixel(pin), test::kPinColor) << column << "," << row;
      EXPECT_TRUE(overlay.contains(pin)) << column << "," << row;
    }
  }
}

// Moving the current location past the edge draws only the parts where its squares were and
// are, copies included, and gives the whole drawing of the new state.
TEST(WorldDrawnWhole, MovingTheSelectionAcrossTheSeamRedrawsEveryCopy) {
  struct Case {
    const char* name;
    std::int32_t viewX, scale, width;
    std::int32_t fromX, toX;
  };
  const Case cases[] = {
      {"onto the copy past the edge", 171, 20, 1000, 175, -178},
      {"from the copy past the edge", -175, 20, 1000, 170, -165},
      {"between doubled copies", 0, 5, kLeftColumn + 2400, -170, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamFixture moved(c.viewX, 0, c.scale, c.width), fresh(c.viewX, 0, c.scale, c.width);
    moved.state.CurrentX = c.fromX;
    moved.state.CurrentY = fresh.state.CurrentY = 2;
    moved.Draw();
    const QRegion before = MapView::SelectionArea(moved.state);
    moved.state.CurrentX = fresh.state.CurrentX = c.toX;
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
