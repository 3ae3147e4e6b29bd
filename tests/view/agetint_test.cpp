// The age tint: the locations of a class 1..5 drawn through its tint on the main map and the
// mini-map, the legend in the corner, and the drawing as ever without it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view/agetint.h"
#include "view/guiapp.h"
#include "view/synthetic.h"

namespace veldmap {
namespace {

using test::SyntheticAssets;
using test::TestParams;
using test::ViewFixture;

std::vector<std::uint8_t> NoClasses() {
  return std::vector<std::uint8_t>(kLocations, 0);
}

// A map with something of every kind the main map and the mini-map draw around (0, 0).
void FillBusy(TMap& map) {
  for (int x = -12; x <= 12; ++x) {
    for (int y = -8; y <= 8; ++y) {
      map.SetTerrain(x, y, 1 + ((x + 2 * y) % 3 + 3) % 3);
      if ((x + y) % 3 == 0) map.SetRoads(x, y, 0x1FF);
      if ((x * y) % 5 == 1) map.SetRadiation(x, y, 9);
      if ((x - y) % 7 == 0) map.SetBuildings(x, y, kMine | kPortal);
      if (x == 4) map.SetBuildings(x, y, kDome);
      if ((x + y) % 4 == 0) map.SetBarrier(x, y, 9);
    }
  }
  map.SetMarker(1, 1, 3);
}

// Classes 1..5 over the busy part, so that every tint lies under every kind of drawing.
std::vector<std::uint8_t> MixedClasses() {
  std::vector<std::uint8_t> classes = NoClasses();
  for (int x = -12; x <= 12; ++x) {
    for (int y = -8; y <= 8; ++y) classes[Index(x, y)] = static_cast<std::uint8_t>((x + 13) % 6);
  }
  return classes;
}

TEST(AgeTint, WithoutClassesTheDrawingIsAsEver) {
  EnsureGuiApplication();
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> given;  // in this order
  };
  const Case cases[] = {
      {"an empty list", {{}}},
      {"a list one short of the grid", {std::vector<std::uint8_t>(kLocations - 1, 1)}},
      {"a tint taken away again", {MixedClasses(), {}}},
  };
  for (const int ratio : {1, 2}) {
    ViewFixture plain;
    plain.params.ShowGrid = 1;
    plain.params.ShowMiniGrid = 1;
    FillBusy(*plain.map);
    plain.view.SetDevicePixelRatio(ratio);
    plain.Draw();
    plain.view.BuildMiniMap(*plain.map, plain.params);
    plain.view.PaintMiniMap(plain.params, plain.state);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at ratio " << ratio);
      ViewFixture f;
      f.params = plain.params;
      f.view.BuildPalette(f.params);
      FillBusy(*f.map);
      f.view.SetDevicePixelRatio(ratio);
      for (const std::vector<std::uint8_t>& classes : c.given) {
        f.view.SetAgeClasses(classes);
        f.Draw();
        f.view.BuildMiniMap(*f.map, f.params);
      }
      f.view.PaintMiniMap(f.params, f.state);
      EXPECT_TRUE(f.view.AgeLegendArea(f.state).isEmpty());
      EXPECT_EQ(f.MainMap(), plain.MainMap());
      EXPECT_EQ(f.view.MiniMapImage(), plain.view.MiniMapImage());
      EXPECT_EQ(f.view.MiniPanel(), plain.view.MiniPanel());
    }
  }
}

TEST(AgeTint, EachClassTintsItsSquaresUnderTheGridRoadsAndIcons) {
  // Row -2 from x = -3 on holds classes 0..5 and then 6 and 255, which are no class; x and y
  // swapped would tint column -2 instead, which the check of the rest finds.
  const int classOf[] = {0, 1, 2, 3, 4, 5, 6, 255};
  auto setUp = [](ViewFixture& f) {
    f.params.ShowGrid = 1;
    f.view.BuildPalette(f.params);
    for (int x = -3; x <= 4; ++x) f.map->SetTerrain(x, -2, 2);
    f.map->SetRadiation(-1, -2, 9);  // an icon over the tint of class 2
    f.map->SetRoads(0, -2, 0x10);    // a road over class 3
  };
  ViewFixture plain;
  setUp(plain);
  plain.Draw();
  ViewFixture f;
  setUp(f);
  std::vector<std::uint8_t> classes = NoClasses();
  for (int k = 0; k < 8; ++k) classes[Index(-3 + k, -2)] = static_cast<std::uint8_t>(classOf[k]);
  f.view.SetAgeClasses(classes);
  f.Draw();
  const MapGeometry g = f.Geometry();
  const test::ViewFixture& p = plain;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(testing::Message() << "class " << classOf[k]);
    const std::int64_t px = g.Px(-3 + k);
    const std::int64_t py = g.Py(-2);
    for (int dy = 0; dy < g.S; ++dy) {
      for (int dx = 0; dx < g.S; ++dx) {
        const QRgb before = p.Buffer(px + dx, py + dy);
        const QRgb after = f.Buffer(px + dx, py + dy);
        // The grid (one pixel before each square), the road and the icon stay as they are.
        const bool drawnOver = qRed(before) >= 250;
        if (IsAgeTinted(classOf[k]) && !drawnOver) {
          ASSERT_EQ(after, TintByAge(before, classOf[k])) << dx << "," << dy;
          ASSERT_NE(after, before);
        } else {
          ASSERT_EQ(after, before) << dx << "," << dy;
        }
      }
    }
  }
  // The icon of (-1, -2) and the road of (0, -2) are there in their own colours.
  EXPECT_EQ(f.Buffer(g.Px(-1) + g.S - 10, g.Py(-2) + g.S - 7), test::RadiationColor(2));
  EXPECT_EQ(f.Buffer(g.Px(0) + g.S / 2, g.Py(-2) + g.S - 2), ToQRgb(f.params.ColorRoad));
  // No other square changed: outside row 2 and the legend everything is as it was.
  const QRect legend = f.view.AgeLegendArea(f.state);
  const QRect row(static_cast<int>(g.Px(-3)), static_cast<int>(g.Py(-2)), static_cast<int>(8 * g.S),
                  static_cast<int>(g.S));
  for (int y = 0; y < g.drawHeight; ++y) {
    for (int x = 0; x < g.drawWidth; ++x) {
      if (row.contains(x, y) || legend.contains(x, y)) continue;
      ASSERT_EQ(f.Buffer(x, y), p.Buffer(x, y)) << x << "," << y;
    }
  }
}

TEST(AgeTint, TheFiveTintsTellApartOnEveryGround) {
  // The program's own pictures and colours: each tint's mean colour over each of the six
  // textures stands apart from the others' and from the untinted texture's.
  TMapParams params;
  SetDefaultParams(params);
  PictureStore store;
  store.BuildPalette(params);
  const std::shared_ptr<const MapPalette> colours = store.Palette(1);
  auto mean = [](const QImage& image) {
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        sum[0] += qRed(c);
        sum[1] += qGreen(c);
        sum[2] += qBlue(c);
      }
    }
    const double n = static_cast<double>(image.width()) * image.height();
    return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  for (int t = 0; t < 6; ++t) {
    SCOPED_TRACE(testing::Message() << "texture " << t);
    std::vector<std::array<double, 3>> means = {mean(colours->Texture(t))};
    for (int k = 1; k <= kAgeTints; ++k) means.push_back(mean(colours->AgeTexture(t, k)));
    for (std::size_t a = 0; a < means.size(); ++a) {
      for (std::size_t b = a + 1; b < means.size(); ++b) {
        const double d = std::hypot(means[a][0] - means[b][0], means[a][1] - means[b][1],
                                    means[a][2] - means[b][2]);
        EXPECT_GE(d, 20.0) << "classes " << a << " and " << b;
      }
    }
  }
}

TEST(AgeTint, TheMiniMapTintsEachLocationOfAClass) {
  ViewFixture plain;
  plain.params.ShowMiniGrid = 1;
  FillBusy(*plain.map);
  plain.view.BuildMiniMap(*plain.map, plain.params);
  ViewFixture f;
  f.params = plain.params;
  FillBusy(*f.map);
  const std::vector<std::uint8_t> classes = MixedClasses();
  f.view.SetAgeClasses(classes);
  f.view.BuildMiniMap(*f.map, f.params);
  const QImage& before = plain.view.MiniMapImage();
  const QImage& after = f.view.MiniMapImage();
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const int k = classes[Index(x, y)];
      const QRgb was = before.pixel(x + 180, y + 180);
      // The dots of the grid stay over the tint.
      const bool dot = was == ToQRgb(f.params.ColorMiniGrid);
      ASSERT_EQ(after.pixel(x + 180, y + 180), k == 0 || dot ? was : TintMiniByAge(was, k))
          << x << "," << y;
    }
  }
  // One pixel made again under the tint is the pixel of a whole build.
  for (const auto& [x, y] : {std::pair{-12, 0}, {-11, -8}, {0, 0}, {-1, 4}, {-160, -176}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    auto changed = std::make_unique<TMap>();
    FillBusy(*changed);
    changed->SetBarrier(x, y, 20);
    changed->SetTerrain(x, y, 3);
    MiniMapDrawing pixel;
    pixel.SetAgeClasses(classes);
    pixel.BuildMiniMap(*f.map, f.params);
    pixel.BuildMiniMapPixel(*changed, f.params, x, y);
    MiniMapDrawing whole;
    whole.SetAgeClasses(classes);
    whole.BuildMiniMap(*changed, f.params);
    EXPECT_EQ(pixel.MiniMapImage(), whole.MiniMapImage());
  }
}

TEST(AgeTint, TheLegendSitsInTheTopRightCornerOverEverything) {
  EnsureGuiApplication();
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ratio " << ratio);
    ViewFixture f;
    f.view.SetDevicePixelRatio(ratio);
    // 772 x 300 at scale 20 around (0, 0) shows columns -10..8 and rows -7..6; the legend lies
    // over about (2..8, -7..-2), with the selection squares and icons under it.
    f.state.CurrentX = 5;
    f.state.CurrentY = -4;
    FillBusy(*f.map);
    for (int x = 0; x <= 8; ++x) {
      for (int y = -7; y <= 0; ++y) f.map->SetBuildings(x, y, kOtherBuilding);
    }
    f.view.SetAgeClasses(NoClasses());
    f.Draw();
    const MapGeometry g = f.Geometry();
    const QRect legend = f.view.AgeLegendArea(f.state);
    ASSERT_FALSE(legend.isEmpty());
    ASSERT_TRUE(MapView::SelectionArea(f.state).intersects(legend));
    // Clear of the edges by a few pixels, not over the labels, and clear of the lowest rows the
    // window's status bar covers.
    EXPECT_GE(legend.left(), kMarginLeft);
    EXPECT_GT(legend.top(), kMarginTop);
    EXPECT_LT(legend.top(), kMarginTop + 16);
    EXPECT_GT(legend.right(), g.drawWidth - 16);
    EXPECT_LT(legend.right(), g.drawWidth - 1);
    EXPECT_LT(legend.bottom(), g.drawHeight - 40);
    // Framed in the mini-map's grey, on the button face.
    const QImage shown = f.view.BackBuffer();
    auto at = [&](int x, int y) { return shown.pixel(x * ratio, y * ratio); };
    EXPECT_EQ(at(legend.left(), legend.top()), kFrameGrey);
    EXPECT_EQ(at(legend.right(), legend.bottom()), kFrameGrey);
    EXPECT_EQ(at(legend.left() + 2, legend.top() + 2), kButtonFace);
    // A swatch of each tint in its colour, fresh at the top to old at the bottom.
    int lastRow = -1;
    for (int k = 0; k < kAgeTints; ++k) {
      int row = -1;
      for (int y = legend.top(); y <= legend.bottom() && row < 0; ++y) {
        for (int x = legend.left(); x <= legend.right(); ++x) {
          if (at(x, y) == kAgeTintTable[k].color) {
            row = y;
            break;
          }
        }
      }
      EXPECT_GT(row, lastRow) << "tint " << k + 1;
      lastRow = row;
    }
    // The legend's pixels are the same whatever lies under it.
    ViewFixture other;
    other.view.SetDevicePixelRatio(ratio);
    other.view.SetAgeClasses(MixedClasses());
    other.Draw();
    ASSERT_EQ(other.view.AgeLegendArea(other.state), legend);
    const QRect device(legend.topLeft() * ratio, legend.size() * ratio);
    EXPECT_EQ(shown.copy(device), other.view.BackBuffer().copy(device));
    // Its place in window pixels is that of ratio 1.
    if (ratio == 2) {
      ViewFixture one;
      one.view.SetAgeClasses(NoClasses());
      one.Draw();
      EXPECT_EQ(one.view.AgeLegendArea(one.state), legend);
    }
  }
}

TEST(AgeTint, PartsDrawnAgainShowTheWholeDrawing) {
  EnsureGuiApplication();
  struct Case {
    const char* name;
    int ratio;
    std::int32_t x, y;  // the location whose class changes, or whose area is drawn again
    int newClass;
    bool underLegend;  // the location's area reaches under the legend
  };
  // 772 x 300 at scale 20 around (0, 0): the legend lies over about (2..8, -7..-2).
  const Case cases[] = {
      {"fresh again", 1, -3, -2, 1, false},
      {"the tint taken away", 1, -5, 0, 0, false},
      {"tinted for the first time", 1, -9, -6, 5, false},
      {"under the legend", 1, 6, -4, 2, true},
      {"at the legend's edge", 1, 1, -2, 3, true},
      {"twice the device pixels", 2, 4, -5, 4, true},
  };
  TMapParams params = TestParams();
  params.ShowGrid = 1;
  PictureStore store(SyntheticAssets());
  store.BuildPalette(params);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState state;
    state.clientWidth = 772;
    state.clientHeight = 300;
    state.CurrentX = c.x;
    state.CurrentY = c.y;
    state.MarkerX = 5000;
    auto map = std::make_unique<TMap>();
    FillBusy(*map);
    for (int x = 0; x <= 8; ++x) {
      for (int y = -7; y <= -1; ++y) map->SetRoads(x, y, 0xFF);
    }
    std::vector<std::uint8_t> classes = MixedClasses();
    for (int x = 0; x <= 8; ++x) {
      for (int y = -7; y <= -1; ++y) classes[Index(x, y)] = 4;
    }
    MainMapDrawing drawing;
    drawing.SetPalette(store.Palette(c.ratio));
    drawing.SetAgeClasses(classes);
    drawing.DrawMap(*map, params, state);
    classes[Index(c.x, c.y)] = static_cast<std::uint8_t>(c.newClass);
    drawing.SetAgeClasses(classes);
    const QRegion area = drawing.LocationArea(state, c.x, c.y);
    EXPECT_EQ(area.intersects(drawing.AgeLegendArea(state)), c.underLegend);
    for (const QRect& part : area) drawing.DrawMapPart(*map, params, state, part);
    MainMapDrawing whole;
    whole.SetPalette(store.Palette(c.ratio));
    whole.SetAgeClasses(classes);
    whole.DrawMap(*map, params, state);
    EXPECT_EQ(drawing.ComposeMainMap(*map, state), whole.ComposeMainMap(*map, state));
  }
}

}  // namespace
}  // namespace veldmap
