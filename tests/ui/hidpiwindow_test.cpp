// The main window on a screen of twice the pixel density: the views are drawn at device
// resolution, and every place, control and hit area is where it is at a ratio of 1 in window
// pixels.
#include <QScreen>
#include <QWindow>

#include "textfits.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

// Before the application starts: every screen has two device pixels per window pixel.
const bool kSharpScreen = qputenv("QT_SCALE_FACTOR", "2");

class SharpWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow(QSize(1200, 800));
    ASSERT_TRUE(kSharpScreen);
    ASSERT_EQ(window->devicePixelRatio(), 2.0);
  }

  // The window painted into an image of its device pixels, as into the screen's.
  QImage ShownDevicePixels() const {
    QCoreApplication::processEvents();
    QImage image(window->size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    window->render(&image);
    return image;
  }

  // Counts the device pixels of `rect` (window pixels) of the screen that differ from `drawn`
  // (device pixels, its top-left the rect's).
  static int Differences(const QImage& shown, const QImage& drawn, const QRect& rect) {
    int count = 0;
    for (int y = rect.top() * 2; y <= rect.bottom() * 2 + 1; ++y) {
      for (int x = rect.left() * 2; x <= rect.right() * 2 + 1; ++x) {
        const QRgb want = drawn.pixel(x - rect.left() * 2, y - rect.top() * 2);
        if ((shown.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++count;
      }
    }
    return count;
  }
};

TEST_F(SharpWindowTest, ClicksSelectTheLocationsTheySelectAtRatioOne) {
  struct Case {
    const char* where;
    QPoint press;
    std::int32_t x, y;
  };
  // The main map: column 403 is the first drawn location column (left of the view by 20),
  // row 19 the first row; the mini-map shows location (x, y) at (x + 190, y + 215).
  const Case cases[] = {
      {"main map, a square's first pixel", {403, 39}, -20, -19},
      {"main map, its last pixel", {422, 58}, -20, -19},
      {"main map, the next square", {423, 59}, -19, -18},
      {"main map, the middle", {372 + 31 + 20 * 20 + 5, 19 + 20 * 20 + 5}, 0, 0},
      {"mini-map", {190 + 7, 215 - 12}, 7, -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SetView(0, 0, 50, 50);
    Click(c.press);
    EXPECT_EQ(Record().CurrentX, c.x);
    EXPECT_EQ(Record().CurrentY, c.y);
  }
}

TEST_F(SharpWindowTest, ViewsShowTheirDrawingsAtDeviceResolution) {
  EditMap([](TMap& m) {
    m.SetTerrain(1, 1, 2);
    m.SetRoads(1, 1, 0xFF);
    m.SetBuildings(2, -1, kPortal | kLab);
    m.SetRadiation(-3, 2, 12);
  });
  SetView(0, 0, 1, 1);
  Click(PixelOf(2, 2));  // the selection moves, and only its places are drawn again
  window->advanceOverlay();
  const QImage shown = ShownDevicePixels();
  ASSERT_EQ(shown.size(), window->size() * 2);
  const auto drawings = Drawings();
  EXPECT_EQ(drawings.BackBuffer().devicePixelRatio(), 2.0);
  MapView fresh;
  fresh.SetDevicePixelRatio(2);
  fresh.BuildPalette(window->mapParams());
  fresh.BuildMiniMap(Map(), window->mapParams());
  fresh.PaintMiniMap(window->mapParams(), State());
  fresh.DrawMap(Map(), window->mapParams(), State());
  const QImage mainMap = fresh.ComposeMainMap(Map(), State());
  ASSERT_EQ(mainMap.devicePixelRatio(), 2.0);
  const int mapBottom = Find<QStatusBar>("statusBar")->geometry().top() - 1;
  const QRect mapPart(QPoint(kLeftColumn, 0),
                      QPoint(kLeftColumn + mainMap.width() / 2 - 1, mapBottom));
  EXPECT_EQ(Differences(shown, mainMap, mapPart), 0);
  EXPECT_EQ(Differences(shown, fresh.MiniPanel(),
                        QRect(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide)),
            0);
  // The road panel of the inspector: 42 x 36 window pixels, drawn at twice that.
  const QWidget* roadPanel = Find<QWidget>("roadPanel");
  const QRect panel(roadPanel->mapTo(window.get(), QPoint(0, 0)), roadPanel->size());
  EXPECT_EQ(panel.size(), QSize(kRoadPanelWidth, kRoadPanelHeight));
  EXPECT_EQ(Differences(shown, drawings.RoadPanel().convertToFormat(QImage::Format_RGB32), panel),
            0);
}

TEST_F(SharpWindowTest, TextsAreSeenWhole) {
  ExpectTextsFit(*window, platform);
}

}  // namespace
}  // namespace veldmap::ui::testing
