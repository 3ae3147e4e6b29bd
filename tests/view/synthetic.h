#pragma once

// Pictures and settings for pixel tests that do not depend on the artwork: every texture texel
// tells its texture and its place, every icon has its own colour, and every colour a test looks
// for has red 250 or more, which no terrain texel has.

#include <QImage>
#include <cstdint>
#include <memory>

#include "model/tmap.h"
#include "settings/mapparams.h"
#include "view/assets.h"
#include "view/mapview.h"

namespace veldmap::test {

// Icon colours.
inline QRgb RadiationColor(int k) {
  return qRgb(255, 0, 10 + k);
}
inline const QRgb kDangerColor = qRgb(255, 0, 20);
inline const QRgb kBuildingColor = qRgb(255, 0, 30);
inline const QRgb kMineColor = qRgb(255, 0, 40);
inline const QRgb kPlantColor = qRgb(255, 0, 50);
inline const QRgb kLabColor = qRgb(255, 0, 60);
inline const QRgb kOfficeColor = qRgb(255, 0, 70);
inline const QRgb kRouteMarkColor = qRgb(255, 0, 80);
inline const QRgb kPinColor = qRgb(255, 200, 0);
inline QRgb PortalFrameColor(int i) {
  return qRgb(255, 100, i);
}
// The marker picker: pixel (x, y) is (250, x, y), except one white pixel inside icon 5.
inline QRgb PickerColor(int x, int y) {
  return qRgb(250, x, y);
}
inline constexpr int kPickerWhiteX = 17;
inline constexpr int kPickerWhiteY = 17;

// A keyed icon: the left column and the bottom row carry the key, everything else the colour.
inline QImage KeyedIcon(int w, int h, QRgb color, QRgb key = qRgb(255, 255, 255)) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  for (int y = 0; y < h; ++y) image.setPixel(0, y, key);
  for (int x = 0; x < w; ++x) image.setPixel(x, h - 1, key);
  return image;
}

// Base texel (x, y) is (x, y, 111); with the tints of TestParams texture i comes out as
// (x, y, 131 + 20 i).
inline QRgb TextureTexel(int texture, int x, int y) {
  return qRgb(x, y, 131 + 20 * texture);
}

inline ViewAssets SyntheticAssets() {
  ViewAssets a;
  a.base = QImage(200, 150, QImage::Format_RGB32);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) a.base.setPixel(x, y, qRgb(x, y, 111));
  }
  for (int k = 0; k < 5; ++k) a.radiation[k] = KeyedIcon(13, 8, RadiationColor(k));
  a.danger = KeyedIcon(10, 10, kDangerColor, qRgb(0, 128, 128));
  a.building = KeyedIcon(12, 12, kBuildingColor);
  a.mine = KeyedIcon(9, 10, kMineColor);
  a.plant = KeyedIcon(12, 12, kPlantColor);
  a.lab = KeyedIcon(12, 12, kLabColor);
  a.office = KeyedIcon(12, 12, kOfficeColor);
  a.routeMark = KeyedIcon(10, 10, kRouteMarkColor);
  a.markers = QImage(45, 45, QImage::Format_RGB32);
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 45; ++x) a.markers.setPixel(x, y, PickerColor(x, y));
  }
  a.markers.setPixel(kPickerWhiteX, kPickerWhiteY, qRgb(255, 255, 255));
  a.rulerTop = QImage(369, 9, QImage::Format_RGB32);
  a.rulerTop.fill(qRgb(255, 255, 1));
  a.rulerLeft = QImage(9, 360, QImage::Format_RGB32);
  a.rulerLeft.fill(qRgb(255, 255, 2));
  for (int i = 0; i < 18; ++i) {
    QImage frame(16, 16, QImage::Format_ARGB32);
    frame.fill(PortalFrameColor(i));
    frame.setPixel(0, 0, qRgba(0, 0, 0, 0));  // outside the mask
    a.portalFrames.push_back(frame);
  }
  a.pin = KeyedIcon(16, 22, kPinColor);
  return a;
}

// A colour value 0x00BBGGRR from its channels.
inline std::int32_t Bgr(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}

inline TMapParams TestParams() {
  TMapParams p;
  SetDefaultParams(p);
  p.ColorUnknow = Bgr(227, 223, 131);
  p.ColorRock = Bgr(227, 223, 151);
  p.ColorRiver = Bgr(227, 223, 171);
  p.ColorDesert = Bgr(227, 223, 191);
  p.ColorSafety = Bgr(227, 223, 211);
  p.ColorMarine = Bgr(227, 223, 231);
  p.ColorRoad = Bgr(255, 1, 1);
  p.ColorStreet = Bgr(255, 2, 2);
  p.ColorGrid = Bgr(255, 3, 3);
  p.ColorMiniGrid = Bgr(255, 4, 4);
  p.ColorMiniDanger = Bgr(255, 5, 5);
  p.FrameColor = Bgr(255, 6, 6);
  p.ShowGrid = 0;
  p.ShowRoads = 1;
  p.ShowMiniGrid = 0;
  p.ShowMiniRoad = 1;
  p.Danger = 7;
  p.MiniDanger = 7;
  return p;
}

// A map, settings, a view with the synthetic pictures and a window of 772 x 300 at scale 20
// around (0, 0), whose current location lies far outside (no selection squares in sight).
struct ViewFixture {
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  TMapParams params = TestParams();
  MapView view{SyntheticAssets()};
  ViewState state;

  ViewFixture() {
    state.clientWidth = 772;
    state.clientHeight = 300;
    state.CurrentX = 5000;
    state.CurrentY = 5000;
    state.MarkerX = 5000;
    state.MarkerY = 5000;
    view.BuildPalette(params);
  }
  void Draw() { view.DrawMap(*map, params, state); }
  QRgb Buffer(std::int64_t x, std::int64_t y) const {
    return view.BackBuffer().pixel(static_cast<int>(x), static_cast<int>(y));
  }
  // The main map as the window shows it: the drawn part of the back buffer with the overlay.
  QImage MainMap() const { return view.ComposeMainMap(*map, state); }
  // A pixel of the window as its views show it: the mini-map panel, the main map right of the
  // left column, the background elsewhere.
  QRgb Screen(std::int64_t x, std::int64_t y) const {
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    const QRect mini(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide);
    if (mini.contains(px, py) && !view.MiniPanel().isNull()) {
      return view.MiniPanel().pixel(px - kMiniPanelLeft, py - kMiniPanelTop);
    }
    if (px >= kLeftColumn) {
      const QImage shown = MainMap();
      if (shown.rect().contains(px - kLeftColumn, py)) return shown.pixel(px - kLeftColumn, py);
    }
    return kButtonFace;
  }
  MapGeometry Geometry() const { return ComputeGeometry(state); }
};

}  // namespace veldmap::test
