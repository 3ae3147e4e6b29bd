#pragma once

#include <cstdint>
#include <string>

#include "model/tmap.h"

// What the spreadsheet calls each thing a location holds: the names of the inspector's lists and
// ground buttons, the compass names of the road directions, and the short codes the map sheet
// writes into its cells. All texts are UTF-8, as the workbook holds them.
namespace veldmap {

// One kind of a buildings or monsters mask: its bit, its name and its code on the map sheet.
struct MaskKind {
  int bit;
  const char* name;
  const char* code;
};

// Terrain names by code, as the ground buttons' hints give them.
inline constexpr const char* kTerrainNames[4] = {"Прочее", "Камни", "Трава", "Песок"};

// Buildings in the order of the inspector's list; codes in upper case.
inline constexpr MaskKind kBuildingKinds[] = {
    {kDome, "Купол", "К"},           {kMine, "Шахта", "Ш"},
    {kPlant, "Завод", "З"},          {kLab, "Лаба", "Л"},
    {kOffice, "Офис", "О"},          {kPortal, "Портал", "П"},
    {kOtherBuilding, "Прочее", "С"},
};
// Monsters in the order of the inspector's list; codes in lower case, no letter a building or
// another code uses in either case.
inline constexpr MaskKind kMonsterKinds[] = {
    {1, "Хомячки", "х"},  {2, "Стичики", "т"}, {4, "Жужики", "ж"},   {8, "Студень", "д"},
    {16, "Собачки", "а"}, {32, "Скорпи", "и"}, {128, "Прочее", "м"},
};

// The codes of the levels (followed by the level) and the mark of a location with description
// lines or a portal.
inline constexpr const char* kRadiationCode = "Р";
inline constexpr const char* kBarrierCode = "Б";
inline constexpr const char* kNoteMark = "*";

// The eight road directions by compass, clockwise from north: up the map (y - 1) is north.
struct RoadArrow {
  int dx, dy;
  const char* name;
  int Bit() const { return RoadBit(dx, dy); }
};
inline constexpr RoadArrow kRoadArrows[8] = {
    {0, -1, "С"}, {1, -1, "СВ"}, {1, 0, "В"},  {1, 1, "ЮВ"},
    {0, 1, "Ю"},  {-1, 1, "ЮЗ"}, {-1, 0, "З"}, {-1, -1, "СЗ"},
};

// The names of the kinds whose bits `mask` holds, in list order, joined by ", ".
template <std::size_t N>
std::string MaskNames(const MaskKind (&kinds)[N], int mask) {
  std::string out;
  for (const MaskKind& k : kinds) {
    if ((mask & k.bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += k.name;
  }
  return out;
}

// The arrow names of the direction bits of a roads value, by compass, joined by blanks.
std::string RoadArrowNames(int roads);

// The map sheet's text of a location: the codes of its buildings and monsters, the radiation and
// the barrier codes with their levels, and the mark when it has description lines or a portal.
// Empty for a location with none of these.
std::string LocationCode(const TMap& map, std::int32_t x, std::int32_t y);

}  // namespace veldmap
