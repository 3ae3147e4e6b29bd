#pragma once

#include <cstdint>
#include <string>

#include "model/tmap.h"
#include "settings/mapparams.h"
#include "text/message.h"

namespace veldmap {

// A part of the world, by two corner locations (in any order).
struct ExportRect {
  std::int32_t X1 = -179;
  std::int32_t Y1 = -179;
  std::int32_t X2 = 179;
  std::int32_t Y2 = 179;
  bool operator==(const ExportRect&) const = default;
};
// The whole world the accessors serve; the outer ring holds nothing a player sees.
inline constexpr ExportRect kWholeWorld{};

// The corners ordered (X1 <= X2, Y1 <= Y2) and each coordinate clamped into -179..179.
ExportRect NormalizeRect(const ExportRect& rect);

// The names of the three sheets and the header of the locations sheet.
inline constexpr const char* kMapSheet = "Карта";
inline constexpr const char* kLocationsSheet = "Локации";
inline constexpr const char* kLegendSheet = "Обозначения";
inline constexpr const char* kLocationColumns[] = {
    "x",        "y",       "Местность", "Здания", "Монстры",
    "Радиация", "Заслоны", "Шоссе",     "Дороги", "Описание",
};

// Writes the part `rect` of the map as a spreadsheet workbook to `path`:
// - "Карта": one square cell per location, x to the right and y downward as on the map, the first
//   row and column holding the coordinates and frozen; each cell filled with the location's
//   mini-map colour and holding its code (see LocationCode);
// - "Локации": a header row, then one row per location that holds anything (explored, or with
//   roads, buildings, monsters, a level, a marker or description lines) in order of x, then y,
//   with an autofilter over all of them;
// - "Обозначения": what the codes and the colours mean.
// The file is replaced only once the whole workbook is written: a failed export leaves what was
// at `path` and returns the error's text.
Message ExportXlsx(const TMap& map, const TMapParams& params, const ExportRect& rect,
                   const std::string& path);

}  // namespace veldmap
