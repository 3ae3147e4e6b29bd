#include <gtest/gtest.h>

#include <QPainter>

#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::ViewFixture;

// Window 772 x 300 at scale 20 around (0, 0): L = -10, T = -7. A portal frame of (x, y) has its
// top-left corner at (392 + (x + 10) * 20 + 10, 8 + (y + 7) * 20 + 10).
int FrameLeft(int x) {
  return 392 + (x + 10) * 20 + 10;
}
int FrameTop(int y) {
  return 8 + (y + 7) * 20 + 10;
}

TEST(Overlay, PortalsShowTheFrameOfTheLastEvenTick) {
  struct Case {
    std::int32_t counter;
    int frame;
  };
  const Case cases[] = {{0, 6}, {1, 6}, {2, 7}, {3, 7}, {36, 6}, {99998, 1}, {-2, 0}};
  for (const Case& c : cases) {
    ViewFixture f;
    f.map->SetBuildings(0, 0, kPortal);
    f.Draw();
    f.state.FrameCounter = c.counter;
    EXPECT_EQ(f.Screen(FrameLeft(0) + 5, FrameTop(0) + 5), test::PortalFrameColor(c.frame))
        << c.counter;
    // Outside the frame's mask nothing is drawn.
    EXPECT_EQ(f.Screen(FrameLeft(0), FrameTop(0)), f.Buffer(FrameLeft(0) - 372, FrameTop(0)));
  }
}

TEST(Overlay, CounterAdvancesAndWraps) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1},     {1, 2},      {99997, 99998},
                                                         {99998, 0}, {-3, 99997}, {123456, 23458}};
  for (const auto& [before, after] : cases) EXPECT_EQ(NextFrameCounter(before), after) << before;
}

TEST(Overlay, PortalsOfEveryVisibleLocationAlsoPastTheEdge) {
  ViewFixture f;
  f.state.ViewX = 175;
  f.map->SetBuildings(170, 3, kPortal);
  f.map->Buildings(180, 3) = kPortal;  // the outer ring counts
  f.Draw();
  // L = 165: column 170 is (170 - 165) columns in, 180 is 15 in.
  const int top = 8 + (3 + 7) * 20 + 10;
  EXPECT_EQ(f.Screen(392 + 5 * 20 + 10 + 5, top + 5),
            test::PortalFrameColor(PortalFrameIndex(0, 170, 3, 18)));
  EXPECT_EQ(f.Screen(392 + 15 * 20 + 10 + 5, top + 5),
            test::PortalFrameColor(PortalFrameIndex(0, 180, 3, 18)));
  // Column 181 is past the edge and shows -179, with the frame of -179.
  ViewFixture g;
  g.state.ViewX = 175;
  g.map->SetBuildings(-179, 3, kPortal);
  g.Draw();
  EXPECT_EQ(g.Screen(392 + 16 * 20 + 10 + 5, top + 5),
            test::PortalFrameColor(PortalFrameIndex(0, -179, 3, 18)));
}

TEST(Overlay, PinBouncesOverTheMarkedLocation) {
  // Marker (2, 1): dx = 240, dy = 160; the pin's top-left corner at (646, 170 + bounce).
  const int bounce[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (std::int32_t counter = 0; counter < 10; ++counter) {
    ViewFixture f;
    f.state.MarkerX = 2;
    f.state.MarkerY = 1;
    f.Draw();
    f.state.FrameCounter = counter;
    const QImage shown = f.MainMap();
    auto at = [&shown](int x, int y) { return shown.pixel(x - 372, y); };
    const int top = 170 + bounce[counter % 8];
    EXPECT_EQ(at(647, top), test::kPinColor) << counter;
    EXPECT_EQ(at(661, top + 20), test::kPinColor) << counter;
    EXPECT_NE(at(647, top - 1), test::kPinColor) << counter;
    EXPECT_NE(at(647, top + 21), test::kPinColor) << counter;  // the key row
    EXPECT_NE(at(646, top + 5), test::kPinColor) << counter;   // the key column
  }
}

TEST(Overlay, PinOnlyInVisibleColumns) {
  struct Case {
    std::int32_t markerX, markerY;
    bool drawn;
    int probeX, probeY;  // a pin pixel when drawn
  };
  // Window 1000 x 300: L = -15, R = 15, T = -7.
  const Case cases[] = {
      {16, 0, false, 0, 0},   // R + 1
      {-16, 0, false, 0, 0},  // L - 1
      {14, 0, true, 396 + 29 * 20 + 10 + 1, 150 + 10},
      // One row above T: the pin hangs over the label margin.
      {0, -8, true, 396 + 15 * 20 + 10 + 1, 5},
      // Rows far above or below fall off the window; nothing breaks.
      {0, 1000, true, -1, -1},
      {0, -2000000000, true, -1, -1},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.state.clientWidth = 1000;
    f.state.MarkerX = c.markerX;
    f.state.MarkerY = c.markerY;
    f.state.FrameCounter = 1;
    f.Draw();
    const QImage shown = f.MainMap();
    const QImage drawn = f.view.BackBuffer().copy(shown.rect());
    if (!c.drawn) {
      EXPECT_EQ(shown, drawn) << c.markerX << "," << c.markerY;
    } else if (c.probeX >= 0) {
      EXPECT_EQ(shown.pixel(c.probeX - 372, c.probeY), test::kPinColor)
          << c.markerX << "," << c.markerY;
    }
  }
}

TEST(Overlay, IsDrawnOverTheMapNeverIntoIt) {
  // Painting the overlay at any tick leaves the back buffer as the map drew it, so a view
  // repaints any part of the map without drawing it again.
  ViewFixture f;
  f.map->SetBuildings(0, 0, kPortal);
  f.state.MarkerX = 0;
  f.state.MarkerY = 0;
  f.Draw();
  const QImage drawn = f.view.BackBuffer().copy();
  for (std::int32_t counter = 0; counter < 9; ++counter) {
    f.state.FrameCounter = counter;
    EXPECT_NE(f.MainMap(), drawn.copy(0, 0, 400, 300));
  }
  EXPECT_EQ(f.view.BackBuffer(), drawn);
}

TEST(Overlay, RegionHoldsEveryPixelItCovers) {
  struct Case {
    std::int32_t counter;
    std::int32_t markerX, markerY;
    bool portals;
  };
  // Even and odd ticks, the pin in view, at the edges, above the rows shown and out of view.
  const Case cases[] = {{0, 2, 1, true},    {1, 2, 1, true},       {2, -10, -7, true},
                        {3, 9, 7, false},   {4, 5000, 5000, true}, {5, 5000, 5000, true},
                        {6, 3, -40, false}, {7, -10, 7, false}};
  for (const Case& c : cases) {
    ViewFixture f;
    if (c.portals) {
      f.map->SetBuildings(0, 0, kPortal);
      f.map->SetBuildings(-10, -7, kPortal);
    }
    f.state.MarkerX = c.markerX;
    f.state.MarkerY = c.markerY;
    f.state.FrameCounter = c.counter;
    f.Draw();
    const QImage shown = f.MainMap();
    const QRegion region = f.view.OverlayRegion(*f.map, f.state);
    int changed = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) == f.Buffer(x, y)) continue;
        ++changed;
        EXPECT_TRUE(region.contains(QPoint(x, y))) << c.counter << " at " << x << "," << y;
      }
    }
    if (!c.portals && c.markerX == 5000) {
      EXPECT_TRUE(region.isEmpty()) << c.counter;
    }
    if (changed > 0) {
      EXPECT_FALSE(region.isEmpty()) << c.counter;
    }
    EXPECT_TRUE(QRegion(shown.rect()).contains(region.boundingRect()) || region.isEmpty())
        << c.counter;
  }
}

}  // namespace
}  // namespace veldmap
