#pragma once

#include <QColor>
#include <cstdint>

#include "model/tmap.h"
#include "settings/mapparams.h"

namespace veldmap {

inline constexpr std::int32_t kRouteColor = 0x8000E0;  // route mark on the mini-map (0x00BBGGRR)

// A settings colour (0x00BBGGRR, red in the low byte) as an opaque QRgb. Only the low three
// bytes count, so a negative value from a hand-edited settings file is still a colour.
inline QRgb ToQRgb(std::int32_t color) {
  const auto c = static_cast<std::uint32_t>(color);
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
// A QRgb as a colour value 0x00BBGGRR.
inline std::int32_t FromQRgb(QRgb rgb) {
  return static_cast<std::int32_t>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

// The colour the mini-map gives each location, with the settings' colours taken once, so that a
// sweep over the whole world pays for the rules only. Every picture of the world that colours
// locations as the mini-map does goes through it.
class MiniMapPalette {
 public:
  // Always inlined: a palette whose address never leaves the sweep stays in registers across the
  // map's accessor calls (an out-of-line constructor made the mini-map's build a third slower).
  [[gnu::always_inline]] explicit MiniMapPalette(const TMapParams& params)
      : safety_(ToQRgb(params.ColorSafety)),
        road_(ToQRgb(params.ColorRoad)),
        street_(ToQRgb(params.ColorStreet)),
        danger_(ToQRgb(params.ColorMiniDanger)),
        route_(ToQRgb(kRouteColor)),
        terrain_{ToQRgb(params.ColorUnknow), ToQRgb(params.ColorRock), ToQRgb(params.ColorRiver),
                 ToQRgb(params.ColorDesert)},
        miniDanger_(params.MiniDanger),
        showRoads_(params.ShowMiniRoad != 0) {}

  // The colour of location (x, y) of the stored grid, outer ring included: the first rule that
  // applies wins.
  QRgb Color(const TMap& map, std::int32_t x, std::int32_t y) const {
    int roads = 0;
    if (map.HasBuildings(x, y, kDome) > 0) return safety_;
    if (showRoads_ && (roads = map.GetRoads(x, y)) > 0) return roads > 255 ? street_ : road_;
    if (map.GetBarrier(x, y) >= miniDanger_) return danger_;
    if (map.Route(x, y) != 0) return route_;
    return terrain_[map.GetTerrain(x, y)];
  }

 private:
  QRgb safety_, road_, street_, danger_, route_;
  QRgb terrain_[4];
  std::int32_t miniDanger_;
  bool showRoads_;
};

// The mini-map colour of one location (the grid dots drawn over the mini-map are not part of it).
inline QRgb MiniMapColor(const TMap& map, const TMapParams& params, std::int32_t x,
                         std::int32_t y) {
  return MiniMapPalette(params).Color(map, x, y);
}

}  // namespace veldmap
