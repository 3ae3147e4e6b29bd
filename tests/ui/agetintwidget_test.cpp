// The age tint in the window: the main map and the mini-map show exactly the drawings of the
// classes they were given, whether a change drew the whole map again or only what changed.
#include <QStatusBar>

#include "ui/minimapwidget.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class AgeTintWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow();
    EditMap([](TMap& m) {
      for (int x = -30; x <= 30; ++x) {
        for (int y = -20; y <= 20; ++y) {
          m.SetTerrain(x, y, 1 + ((x + y) % 3 + 3) % 3);
          if ((x * y) % 4 == 1) m.SetRoads(x, y, 0x11);
        }
      }
    });
    SetView(0, 0, 3, -2);
  }

  MainMapWidget& MainMapView() const { return *Find<MainMapWidget>("mainMap"); }
  MiniMapWidget& MiniMapView() const { return *Find<MiniMapWidget>("miniMap"); }
  void Give(const std::vector<std::uint8_t>& classes) {
    MainMapView().setAgeClasses(classes);
    MiniMapView().setAgeClasses(classes);
  }

  // Counts the pixels of `rect` of `shown` (window pixels) where `drawn` (whose top-left is the
  // rect's) differs.
  static int Differences(const QImage& shown, const QImage& drawn, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QRgb want = drawn.pixel(x - rect.left(), y - rect.top());
        if ((shown.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++count;
      }
    }
    return count;
  }

  // The window shows what a fresh view draws whole with `classes`.
  void ExpectShows(const std::vector<std::uint8_t>& classes, const char* when) {
    const QImage shown = Shown();
    MapView fresh;
    fresh.BuildPalette(window->mapParams());
    fresh.SetAgeClasses(classes);
    fresh.BuildMiniMap(Map(), window->mapParams());
    fresh.PaintMiniMap(window->mapParams(), State());
    fresh.DrawMap(Map(), window->mapParams(), State());
    const QImage mainMap = fresh.ComposeMainMap(Map(), State());
    const int mapBottom = Find<QStatusBar>("statusBar")->geometry().top() - 1;
    EXPECT_EQ(Differences(shown, fresh.MiniPanel(),
                          QRect(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide)),
              0)
        << when << " on the mini-map";
    const QRect mapPart(QPoint(kLeftColumn, 0), QPoint(kLeftColumn + mainMap.width() - 1,
                                                       std::min(mapBottom, mainMap.height() - 1)));
    EXPECT_EQ(Differences(shown, mainMap, mapPart), 0) << when << " on the main map";
    EXPECT_EQ(window->mainMapDrawing().AgeClasses(), classes) << when;
    EXPECT_EQ(window->miniMapDrawing().AgeClasses(), classes) << when;
  }
};

TEST_F(AgeTintWindowTest, EveryChangeOfTheClassesShowsAtOnce) {
  const QImage before = Shown();
  std::vector<std::uint8_t> classes(kLocations, 0);
  for (int x = -30; x <= 30; ++x) {
    for (int y = -20; y <= 20; ++y)
      classes[Index(x, y)] = static_cast<std::uint8_t>(1 + (x + 30) % 5);
  }
  Give(classes);
  ExpectShows(classes, "the tint switched on");

  // A few locations in sight, one under the legend, one out of sight: only those change.
  for (const auto& [x, y] : {std::pair{3, -2}, {-4, 5}, {0, 0}, {200 - 180, 17}, {-150, 100}}) {
    classes[Index(x, y)] = static_cast<std::uint8_t>(classes[Index(x, y)] % 5 + 1);
  }
  const QRect legend = window->mainMapDrawing().AgeLegendArea(State());
  const MapGeometry g = ComputeGeometry(State());
  const std::int32_t underLegendX =
      static_cast<std::int32_t>(g.L + (legend.center().x() - kMarginLeft) / g.S);
  const std::int32_t underLegendY =
      static_cast<std::int32_t>(g.T + (legend.center().y() - kMarginTop) / g.S);
  classes[Index(underLegendX, underLegendY)] = 5;
  Give(classes);
  ExpectShows(classes, "a few locations aged");

  // Many at once: a whole drawing.
  for (int x = -30; x <= 30; ++x) {
    for (int y = -20; y <= 20; ++y) classes[Index(x, y)] = 1;
  }
  Give(classes);
  ExpectShows(classes, "every location fresh");

  // Taken away: the window as it was.
  Give({});
  ExpectShows({}, "the tint switched off");
  const QImage after = Shown();
  EXPECT_EQ(after.copy(0, 0, window->width(), Find<QStatusBar>("statusBar")->geometry().top()),
            before.copy(0, 0, window->width(), Find<QStatusBar>("statusBar")->geometry().top()));
}

TEST_F(AgeTintWindowTest, AChangeOfTheMapUnderTheTintKeepsIt) {
  std::vector<std::uint8_t> classes(kLocations, 0);
  for (int x = -5; x <= 5; ++x) classes[Index(x, 1)] = 2;
  Give(classes);
  Shown();
  // An edit of a tinted location, and one of a location under the legend: each draws its
  // squares again, tint and legend included.
  window->document().setTerrain(1, 1, 3);
  ExpectShows(classes, "after an edit under the tint");
  const QRect legend = window->mainMapDrawing().AgeLegendArea(State());
  const MapGeometry g = ComputeGeometry(State());
  window->document().setRadiation(
      static_cast<std::int32_t>(g.L + (legend.left() + 4 - kMarginLeft) / g.S),
      static_cast<std::int32_t>(g.T + (legend.top() + 4 - kMarginTop) / g.S), 30);
  ExpectShows(classes, "after an edit under the legend");
}

}  // namespace
}  // namespace veldmap::ui::testing
