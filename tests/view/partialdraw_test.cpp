// One location changed: drawing again only what the location can change shows exactly what a
// whole new drawing shows, on the main map and on the mini-map.
#include <gtest/gtest.h>

#include <functional>

#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::SyntheticAssets;
using test::TestParams;

// The map contents come in two steps so that a full drawing can be made between them; the partial
// drawing then has old pixels to replace.
struct LocationCase {
  const char* name;
  int ratio;
  std::int32_t scale;
  int clientWidth;
  std::int32_t viewX, viewY;
  std::int32_t x, y;                  // the location changed
  std::function<void(TMap&)> before;  // the map as drawn first
  std::function<void(TMap&)> change;  // the change of the location
};

// The main map as the window shows it after the change: drawn whole before it, then only the
// location's area again.
QImage DrawnAgain(PictureStore& store, const TMapParams& params, const ViewState& state,
                  const LocationCase& c, TMap& map) {
  MainMapDrawing drawing;
  drawing.SetPalette(store.Palette(c.ratio));
  drawing.DrawMap(map, params, state);
  c.change(map);
  // The area is worked out from the view and the location, without the map, so it has to cover
  // what the location showed before as well as what it shows now.
  const QRegion area = drawing.LocationArea(state, c.x, c.y);
  EXPECT_FALSE(area.isEmpty());
  // Without this bound, an area covering the whole map would pass the comparison and prove nothing
  // about partial drawing.
  EXPECT_LT(area.boundingRect().width() * area.boundingRect().height(),
            ComputeGeometry(state).drawWidth * ComputeGeometry(state).drawHeight)
      << "only a part is drawn again";
  // The region can consist of several rectangles, for instance when a wide view shows the location
  // twice, and each is drawn separately.
  for (const QRect& part : area) drawing.DrawMapPart(map, params, state, part);
  return drawing.ComposeMainMap(map, state);
}

// Each case draws one location again by parts and compares the result, overlay included, with a
// fresh full drawing of the same changed map. The cases vary scale, pixel ratio and position,
// since these decide how far roads and icons reach and where the location appears.
TEST(DrawMapPart, TheLocationsAreaDrawnAgainShowsTheWholeDrawing) {
  // Puts something on every layer used here at once. The coordinates are captured by value because
  // the returned function outlives this call.
  auto busy = [](std::int32_t x, std::int32_t y) {
    return [x, y](TMap& m) {
      m.SetTerrain(x, y, 2);
      m.SetRoads(x, y, 0x1FF);
      m.SetRadiation(x, y, 20);
      m.SetBarrier(x, y, 9);
      m.SetBuildings(x, y, kPortal | kMine | kLab);
      m.SetMarker(x, y, 7);
    };
  };
  auto around = [](std::int32_t x, std::int32_t y) {
    // Neighbours whose roads and icons the location's own overlap.
    return [x, y](TMap& m) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // The location itself is left alone, so what it holds comes from the other setup
          // functions.
          if (dx == 0 && dy == 0) continue;
          m.SetRoads(x + dx, y + dy, 0xFF);
          m.SetBuildings(x + dx, y + dy, kOtherBuilding | kPortal);
          m.SetRadiation(x + dx, y + dy, 3);
        }
      }
    };
  };
  // The opposite of busy: pixels of roads and icons that reached beyond the square have to
  // disappear, and what the neighbours draw there has to return.
  auto cleared = [](std::int32_t x, std::int32_t y) {
    return [x, y](TMap& m) {
      m.SetRoads(x, y, 0);
      m.SetRadiation(x, y, 0);
      m.SetBarrier(x, y, 0);
      m.SetBuildings(x, y, 0);
      m.SetMarker(x, y, 0);
      m.SetTerrain(x, y, 1);
    };
  };
  // Runs a before b, so b wins where both write the same location.
  auto both = [](std::function<void(TMap&)> a, std::function<void(TMap&)> b) {
    return [a, b](TMap& m) {
      a(m);
      b(m);
    };
  };
  // In the wide case, 1600 - 372 = 1228 pixels at scale 2 hold about 600 columns, more than the
  // 360 of the world, so column 100 appears twice. At the seam, a view centred on 180 shows -179
  // as the next column.
  const LocationCase cases[] = {
      {"a plain location, scale 20", 1, 20, 772, 0, 0, 2, 1, around(2, 1), busy(2, 1)},
      {"everything taken away", 1, 20, 772, 0, 0, 2, 1, both(around(2, 1), busy(2, 1)),
       cleared(2, 1)},
      {"small squares: icons reach the neighbours", 1, 5, 772, 0, 0, 3, 3, around(3, 3),
       busy(3, 3)},
      {"next to the label margins", 1, 20, 772, 0, 0, -9, -7, around(-9, -7), busy(-9, -7)},
      {"a view wider than the world shows it twice", 1, 2, 1600, 0, 0, 100, 5, around(100, 5),
       busy(100, 5)},
      {"across the seam", 1, 20, 772, 180, 0, -179, 0, around(-179, 0), busy(-179, 0)},
      {"the seam's own column", 1, 20, 772, 180, 0, 180, 0, around(180, 0), busy(180, 0)},
      {"twice the device pixels", 2, 7, 772, 0, 0, 1, -1, around(1, -1), busy(1, -1)},
  };
  const TMapParams params = [] {
    TMapParams p = TestParams();
    // With the grid on, the lines crossing the redrawn area have to be restored as well.
    p.ShowGrid = 1;
    return p;
  }();
  PictureStore store(SyntheticAssets());
  // The settings stay the same for all cases, so the tinted pictures are built once and each
  // drawing takes the set for its ratio.
  store.BuildPalette(params);
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState state;
    state.clientWidth = c.clientWidth;
    state.clientHeight = 300;
    state.Scale = c.scale;
    state.ViewX = c.viewX;
    state.ViewY = c.viewY;
    state.CurrentX = c.x;  // the selection squares lie over the location
    state.CurrentY = c.y;
    state.MarkerX = c.x;
    state.MarkerY = c.y + 1;
    state.FrameCounter = 6;
    auto map = std::make_unique<TMap>();
    c.before(*map);
    // Has to come before the full drawing: DrawnAgain applies the change to the map, and the full
    // drawing must see the changed map.
    const QImage partial = DrawnAgain(store, params, state, c, *map);
    MainMapDrawing whole;
    whole.SetPalette(store.Palette(c.ratio));
    whole.DrawMap(*map, params, state);
    EXPECT_EQ(partial, whole.ComposeMainMap(*map, state));
  }
}

// Updates one location in an existing picture and panel, then compares both with ones made from
// scratch. Whole images are compared, so a pixel wrongly altered elsewhere fails too.
TEST(BuildMiniMapPixel, OnePixelMadeAgainIsThePixelOfAWholeBuild) {
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::int32_t viewX, viewY;  // the frame of the main map's part runs over some of them
  };
  const Case cases[] = {
      {"inside", 5, -7, 0, 0},
      {"a dot of a vertical grid line", -160, -176, 0, 0},
      {"a dot of a horizontal grid line", -100, 0, 0, 0},
      {"on the frame", -19, -7, 0, 0},
      {"a corner of the shown part", -179, 179, 0, 0},
      {"the outer ring, not shown", 180, 3, 0, 0},
      {"the frame squeezed at the edge", -179, 0, -200, 0},
  };
  TMapParams params = TestParams();
  // The grid makes the dot cases meaningful: at (-160, -176), pixel (20, 4), the dot must stay on
  // top of the new road and barrier.
  params.ShowMiniGrid = 1;
  PictureStore store(SyntheticAssets());
  store.BuildPalette(params);
  for (const int ratio : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at ratio " << ratio);
      ViewState state;
      state.clientWidth = 772;
      state.clientHeight = 300;
      state.ViewX = c.viewX;
      state.ViewY = c.viewY;
      TMap map;
      MiniMapDrawing drawing;
      drawing.SetPalette(store.Palette(ratio));
      drawing.BuildMiniMap(map, params);
      drawing.PaintMiniMap(params, state);
      map.SetRoads(c.x, c.y, 3);
      map.SetBarrier(c.x, c.y, 9);
      // The picture's pixel is made first, because the panel is then painted from that picture.
      drawing.BuildMiniMapPixel(map, params, c.x, c.y);
      const QRect shown = drawing.PaintMiniMapPixel(params, state, c.x, c.y);
      // The returned rectangle is the part of the panel that was repainted. It is empty for x =
      // 180, as the ring is not shown, yet the picture itself must still change there.
      EXPECT_EQ(shown.isEmpty(), c.x == 180);
      MiniMapDrawing whole;
      whole.SetPalette(store.Palette(ratio));
      whole.BuildMiniMap(map, params);
      whole.PaintMiniMap(params, state);
      EXPECT_EQ(drawing.MiniMapImage(), whole.MiniMapImage());
      EXPECT_EQ(drawing.MiniPanel(), whole.MiniPanel());
    }
  }
}

}  // namespace
}  // namespace veldmap
