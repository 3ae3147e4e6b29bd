/*
 * Drives the drawing code with extreme scales, view centres, window sizes and colours and checks
 * that the images keep their limits. One test runs a table of cases through a single view,
 * painting the mini-map, the main map and the road panel before composing animation steps. The
 * others use a fresh fixture each and compare single pixels of the screen with the back buffer or
 * the texture. Screen and buffer columns differ by the 372 pixels of the left column, which the
 * expected positions add or subtract.
 */
#include <gtest/gtest.h>

#include <climits>

#include "view/guiapp.h"
#include "view/synthetic.h"

namespace veldmap {
namespace {

// Whatever the scale, view centre, window size and colours, every drawing finishes without a
// read or write outside an image (the sanitizer build checks that) and leaves sane images.
struct BadCase {
  const char* name;
  std::int32_t scale;
  std::int32_t viewX, viewY;
  int width, height;
};

void Populate(TMap& map) {
  for (int x = -180; x <= 180; x += 3) {
    for (int y = -180; y <= 180; y += 2) {
      // Masking a negative value still gives its low bits, so the formula works on the whole grid.
      // For (3, 2) the low part is 5 & 3 = 1, with the 4 added 5, and the high part is 6 << 4 =
      // 96, together 101.
      map.Ground(x, y) = static_cast<std::uint8_t>(((x + y) & 3) | 4 | (((x * y) & 15) << 4));
      // The cast keeps the value modulo 256, which spreads many different bit patterns over the
      // grid.
      map.RoadLinks(x, y) = static_cast<std::uint8_t>(x * 7 + y);
      map.Barrier(x, y) = static_cast<std::uint8_t>(y & 15);
      map.Radiation(x, y) = static_cast<std::uint8_t>(x & 31);
      map.Buildings(x, y) = static_cast<std::uint8_t>(x ^ y);
      map.Route(x, y) = (x + y) % 5 == 0 ? 1 : 0;
    }
  }
}

TEST(BadInput, DrawingNeverLeavesItsImages) {
  EnsureGuiApplication();  // labels with the real font as well
  const BadCase cases[] = {
      {"scale 0", 0, 0, 0, 1200, 800},
      {"negative scale", -20, 0, 0, 1200, 800},
      {"scale 1", 1, 0, 0, 1200, 800},
      {"scale 7", 7, -170, 170, 900, 700},
      {"scale 101", 101, 0, 0, 1200, 800},
      {"scale 150", 150, 179, -179, 1200, 800},
      {"scale 1000", 1000, 0, 0, 1200, 800},
      {"huge scale", INT_MAX, 0, 0, 1200, 800},
      {"centre far right", 20, 5000, -5000, 1200, 800},
      {"centre at the limits", 20, INT_MAX, INT_MIN, 1200, 800},
      {"centre at the other limits", 15, INT_MIN, INT_MAX, 1200, 800},
      {"window of nothing", 20, 0, 0, 0, 0},
      {"negative window", 20, 0, 0, -100, -100},
      {"narrow window", 20, 0, 0, 100, 800},
      {"just the left column", 20, 0, 0, 372, 800},
      {"one map column", 20, 0, 0, 373, 800},
      {"wider than the buffer", 20, 0, 0, 3000, 900},
      {"taller than the buffer", 40, 0, 0, 1200, 2600},
      {"both, at scale 1", 1, 0, 0, 2500, 2200},
  };
  auto map = std::make_unique<TMap>();
  Populate(*map);
  TMapParams params = test::TestParams();
  params.ShowGrid = 1;
  params.ShowMiniGrid = 1;
  // Colours from a hand-edited settings file.
  params.ColorGrid = -1;
  params.ColorRoad = -123456;
  params.ColorStreet = INT_MIN;
  params.ColorUnknow = -5;
  params.ColorMarine = INT_MIN;
  params.FrameColor = -77;
  params.ColorMiniDanger = -1;
  params.MiniDanger = -3;
  params.Danger = -3;
  // One view serves all the cases, so each starts with the buffer and images the previous one
  // left, and changes between very different sizes are exercised too.
  MapView view(test::SyntheticAssets());
  view.BuildPalette(params);
  view.BuildMiniMap(*map, params);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState s;
    s.Scale = c.scale;
    s.ViewX = c.viewX;
    s.ViewY = c.viewY;
    s.CurrentX = c.viewX;
    s.CurrentY = c.viewY;
    s.MarkerX = c.viewX;
    // Subtracting 1 from INT_MIN would overflow in the test itself, which is undefined and would
    // trip the sanitizer before any drawing.
    s.MarkerY = c.viewY == INT_MIN ? INT_MIN : c.viewY - 1;
    s.clientWidth = c.width;
    s.clientHeight = c.height;
    view.PaintMiniMap(params, s);
    view.DrawMap(*map, params, s);
    view.DrawRoadPanel(*map, params, s);
    // Composes at three successive counter values, so that the overlays are drawn at more than one
    // step of the animation.
    for (int k = 0; k < 3; ++k) {
      s.FrameCounter = NextFrameCounter(s.FrameCounter);
      const QImage shown = view.ComposeMainMap(*map, s);
      const MapGeometry g = ComputeGeometry(s);
      // Without a map area, as in a window of only 372 pixels, the composed image must be null,
      // not merely small.
      if (g.drawWidth > 0 && g.drawHeight > 0) {
        EXPECT_EQ(shown.size(), QSize(g.drawWidth, g.drawHeight));
      } else {
        EXPECT_TRUE(shown.isNull());
      }
      EXPECT_TRUE(view.OverlayRegion(*map, s).boundingRect().width() <= kBufferSide);
    }
    EXPECT_EQ(view.MiniPanel().size(), QSize(kMiniPanelSide, kMiniPanelSide));
    EXPECT_LE(view.BackBuffer().width(), kBufferSide);
    EXPECT_LE(view.BackBuffer().height(), kBufferSide);
    EXPECT_EQ(s.FrameCounter, 3);
  }
}

TEST(BadInput, BeyondTheBufferTheMapAreaShowsTheBackground) {
  test::ViewFixture f;
  // The map area is 100 pixels wider and 50 taller than the largest buffer, so a strip on the
  // right and one at the bottom have no drawing to show.
  f.state.clientWidth = 372 + kBufferSide + 100;
  f.state.clientHeight = kBufferSide + 50;
  f.map->SetTerrain(0, 0, 2);
  f.Draw();
  EXPECT_EQ(f.view.BackBuffer().size(), QSize(kBufferSide, kBufferSide));
  EXPECT_EQ(f.Screen(372 + kBufferSide - 1, 100), f.Buffer(kBufferSide - 1, 100));
  EXPECT_NE(f.Screen(372 + kBufferSide - 1, 100), kButtonFace);
  // This is the first column past the buffer; the one before it, checked above, still comes from
  // the drawing.
  EXPECT_EQ(f.Screen(372 + kBufferSide, 100), kButtonFace);
  EXPECT_EQ(f.Screen(500, kBufferSide), kButtonFace);
  EXPECT_EQ(f.Screen(372 + kBufferSide + 50, kBufferSide + 30), kButtonFace);
}

TEST(BadInput, TheBufferGrowsWithTheMapAreaAndDrawsItWhole) {
  // A 3840 x 2160 window: the whole map area holds the drawing, far corner included.
  test::ViewFixture f;
  f.state.clientWidth = 3840;
  f.state.clientHeight = 2160;
  f.Draw();
  const MapGeometry g = f.Geometry();
  EXPECT_EQ(g.drawWidth, 3840 - 372);
  EXPECT_EQ(g.drawHeight, 2160);
  EXPECT_GE(f.view.BackBuffer().width(), 3840 - 372);
  // The last screen pixel is buffer pixel (3467, 2159). The comparison with the button face then
  // shows that it was really drawn and is not background.
  EXPECT_EQ(f.Screen(3839, 2159), f.Buffer(3839 - 372, 2159));
  EXPECT_NE(f.Screen(3839, 2159), kButtonFace);
  // Smaller again: the buffer keeps its size and draws only the corner that shows.
  f.state.clientWidth = 800;
  f.state.clientHeight = 600;
  f.Draw();
  // Since the buffer does not shrink, its size no longer tells the size of the map area; the
  // visible part is now 428 x 600.
  EXPECT_GE(f.view.BackBuffer().width(), 3840 - 372);
  EXPECT_EQ(f.MainMap().size(), QSize(800 - 372, 600));
}

TEST(BadInput, LargeScalesWrapTheTextureBlock) {
  // Squares wider than 100 pixels read past the texture's edge; the block wraps instead.
  test::ViewFixture f;
  // The block starts at a column from 0 to 99, so a square of 150 can run past the texture's 200
  // columns; from column 81 it would reach 230.
  f.state.Scale = 150;
  f.state.clientWidth = 372 + 400;
  f.state.clientHeight = 400;
  f.Draw();
  // hw = 1: L = -1; location -1 at px 31, location 0 at px 181 (181 mod 100 = 81).
  EXPECT_EQ(f.Buffer(181 + 118, 19 + 5), test::TextureTexel(0, 199, 19 + 5));
  // Offset 118 reads column 81 + 118 = 199, the last one, and offset 119 would be 200 and must
  // come from column 0 of the same row.
  EXPECT_EQ(f.Buffer(181 + 119, 19 + 5), test::TextureTexel(0, 0, 19 + 5));
}

}  // namespace
}  // namespace veldmap
