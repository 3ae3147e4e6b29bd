#include <gtest/gtest.h>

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

TEST(AdvanceOverlay, PortalFramesOnEvenTicks) {
  struct Case {
    std::int32_t counter;
    int frame;  // -1: none drawn
  };
  const Case cases[] = {{0, 6}, {2, 7}, {1, -1}, {3, -1}, {36, 6}, {99998, 1}};
  for (const Case& c : cases) {
    ViewFixture f;
    f.map->SetBuildings(0, 0, kPortal);
    f.Draw();
    f.state.FrameCounter = c.counter;
    const QRgb before = f.Screen(FrameLeft(0) + 5, FrameTop(0) + 5);
    f.view.AdvanceOverlay(*f.map, f.state);
    const QRgb expected = c.frame < 0 ? before : test::PortalFrameColor(c.frame);
    EXPECT_EQ(f.Screen(FrameLeft(0) + 5, FrameTop(0) + 5), expected) << c.counter;
    // Outside the frame's mask nothing is drawn.
    EXPECT_EQ(f.Screen(FrameLeft(0), FrameTop(0)), f.Buffer(FrameLeft(0) - 372, FrameTop(0)));
  }
}

TEST(AdvanceOverlay, CounterAdvancesAndWraps) {
  ViewFixture f;
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1},     {1, 2},      {99997, 99998},
                                                         {99998, 0}, {-3, 99997}, {123456, 23458}};
  for (const auto& [before, after] : cases) {
    f.state.FrameCounter = before;
    f.view.AdvanceOverlay(*f.map, f.state);
    EXPECT_EQ(f.state.FrameCounter, after) << before;
  }
}

TEST(AdvanceOverlay, PortalsOfEveryVisibleLocationButNotBeyondTheWorld) {
  ViewFixture f;
  f.state.ViewX = 175;
  f.map->SetBuildings(170, 3, kPortal);
  f.map->Buildings(180, 3) = kPortal;  // the outer ring counts
  f.Draw();
  f.view.AdvanceOverlay(*f.map, f.state);
  // L = 165: column 170 is (170 - 165) columns in, 180 is 15 in.
  const int top = 8 + (3 + 7) * 20 + 10;
  EXPECT_EQ(f.Screen(392 + 5 * 20 + 10 + 5, top + 5),
            test::PortalFrameColor(PortalFrameIndex(0, 170, 3, 18)));
  EXPECT_EQ(f.Screen(392 + 15 * 20 + 10 + 5, top + 5),
            test::PortalFrameColor(PortalFrameIndex(0, 180, 3, 18)));
  // Column 181 is past the edge: its buildings count as 0 (even though -179 has a portal).
  ViewFixture g;
  g.state.ViewX = 175;
  g.map->SetBuildings(-179, 3, kPortal);
  g.Draw();
  g.view.AdvanceOverlay(*g.map, g.state);
  EXPECT_EQ(g.Screen(392 + 16 * 20 + 10 + 5, top + 5), g.Buffer(16 * 20 + 30 + 5, top + 5));
}

TEST(AdvanceOverlay, PinBouncesOverTheMarkedLocation) {
  // Marker (2, 1): dx = 240, dy = 160; the pin's top-left corner at (646, 170 + bounce).
  const int bounce[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (std::int32_t counter = 0; counter < 10; ++counter) {
    ViewFixture f;
    f.state.MarkerX = 2;
    f.state.MarkerY = 1;
    f.Draw();
    f.state.FrameCounter = counter;
    f.view.AdvanceOverlay(*f.map, f.state);
    const int top = 170 + bounce[(counter + 1) % 8];  // the counter as advanced
    EXPECT_EQ(f.Screen(647, top), test::kPinColor) << counter;
    EXPECT_EQ(f.Screen(661, top + 20), test::kPinColor) << counter;
    EXPECT_NE(f.Screen(647, top - 1), test::kPinColor) << counter;
    EXPECT_NE(f.Screen(647, top + 21), test::kPinColor) << counter;  // the key row
    EXPECT_NE(f.Screen(646, top + 5), test::kPinColor) << counter;   // the key column
  }
}

TEST(AdvanceOverlay, PinRestoresTwoSquaresFromTheBackBuffer) {
  // Marker (2, 1): the block of 21 x 40 from buffer (272, 160) goes to window (644, 160).
  // Portals around it leave frames on the screen; the restore wipes those inside the block.
  ViewFixture f;
  f.state.MarkerX = 2;
  f.state.MarkerY = 1;
  f.map->SetBuildings(2, 0, kPortal);  // frame at (642, 158)
  f.map->SetBuildings(2, 2, kPortal);  // frame at (642, 198)
  f.map->SetBuildings(3, 1, kPortal);  // frame at (662, 178)
  f.Draw();
  f.state.FrameCounter = 0;
  f.view.AdvanceOverlay(*f.map, f.state);
  const auto restored = [&f](int x, int y) { return f.Screen(x, y) == f.Buffer(x - 372, y); };
  struct Probe {
    int x, y;
    bool restored;
  };
  const Probe probes[] = {
      {643, 165, false}, {644, 165, true}, {645, 160, true},  {645, 159, false}, {650, 199, true},
      {650, 200, false}, {664, 185, true}, {665, 185, false}, {644, 199, true},  {664, 160, true},
  };
  for (const Probe& p : probes) EXPECT_EQ(restored(p.x, p.y), p.restored) << p.x << "," << p.y;
}

TEST(AdvanceOverlay, PinRestoreBelowTheDrawingReadsTheBackground) {
  // Marker (0, 20) lies below the 300 rows drawn: its restore reads buffer columns 232..252 of
  // rows 540..579, which no drawing has reached. They read as background, never as whatever the
  // memory held before.
  ViewFixture f;
  f.state.MarkerX = 0;
  f.state.MarkerY = 20;
  f.Draw();
  f.state.FrameCounter = 1;
  f.view.AdvanceOverlay(*f.map, f.state);
  for (int y = 540; y < 580; y += 13) {
    for (int x = 232; x <= 252; x += 10) EXPECT_EQ(f.Buffer(x, y), kButtonFace) << x << "," << y;
  }
}

TEST(AdvanceOverlay, PinOnlyInVisibleColumns) {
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
      // Rows far below fall off the window; nothing breaks.
      {0, 1000, true, -1, -1},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.state.clientWidth = 1000;
    f.state.MarkerX = c.markerX;
    f.state.MarkerY = c.markerY;
    f.Draw();
    const QImage before = f.view.Screen();
    f.state.FrameCounter = 1;  // odd: no portals
    f.view.AdvanceOverlay(*f.map, f.state);
    if (!c.drawn) {
      EXPECT_EQ(f.view.Screen(), before) << c.markerX << "," << c.markerY;
    } else if (c.probeX >= 0) {
      EXPECT_EQ(f.Screen(c.probeX, c.probeY), test::kPinColor) << c.markerX << "," << c.markerY;
    }
  }
}

TEST(AdvanceOverlay, FramesStayUntilTheNextDrawMap) {
  ViewFixture f;
  f.map->SetBuildings(0, 0, kPortal);
  f.Draw();
  f.state.FrameCounter = 0;
  f.view.AdvanceOverlay(*f.map, f.state);
  f.view.AdvanceOverlay(*f.map, f.state);  // odd: nothing new, the old frame stays
  EXPECT_EQ(f.Screen(FrameLeft(0) + 5, FrameTop(0) + 5), test::PortalFrameColor(6));
  f.Draw();
  EXPECT_EQ(f.Screen(FrameLeft(0) + 5, FrameTop(0) + 5),
            f.Buffer(FrameLeft(0) + 5 - 372, FrameTop(0) + 5));
}

TEST(AdvanceOverlay, BoundsHoldEveryPixelTheTickChanged) {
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
    f.map->SetBuildings(0, 0, kPortal);
    f.map->SetBuildings(-10, -7, kPortal);
    if (!c.portals) f.map->Clear();
    f.state.MarkerX = c.markerX;
    f.state.MarkerY = c.markerY;
    f.Draw();
    // Tick once so the pin has a place to be restored from, then compare the next tick.
    f.state.FrameCounter = c.counter + 1;
    f.view.AdvanceOverlay(*f.map, f.state);
    f.state.FrameCounter = c.counter;
    const QImage before = f.view.Screen().copy();
    f.view.AdvanceOverlay(*f.map, f.state);
    const QRect bounds = f.view.OverlayBounds();
    const QImage& after = f.view.Screen();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        if (before.pixel(x, y) == after.pixel(x, y)) continue;
        ++changed;
        EXPECT_TRUE(bounds.contains(x, y)) << c.counter << " at " << x << "," << y;
      }
    }
    EXPECT_TRUE(bounds.isEmpty() || QRect(0, 0, 772, 300).contains(bounds)) << c.counter;
    if (c.markerX == 5000 && c.counter % 2 == 1) {
      EXPECT_TRUE(bounds.isEmpty()) << c.counter;
    }
    if (changed > 0) {
      EXPECT_FALSE(bounds.isEmpty()) << c.counter;
    }
  }
}

}  // namespace
}  // namespace veldmap
