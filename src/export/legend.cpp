/*
 * Turns the bit masks and levels of a location into short text by walking the legend tables, so
 * table order decides the order of the output.
 */
#include "export/legend.h"

namespace veldmap {

std::string RoadArrowNames(int roads) {
  std::string out;
  for (const RoadArrow& a : kRoadArrows) {
    if ((roads & a.Bit()) == 0) continue;
    if (!out.empty()) out += ' ';
    out += a.name;
  }
  return out;
}

std::string LocationCode(const TMap& map, std::int32_t x, std::int32_t y) {
  std::string out;
  const int buildings = map.HasBuildings(x, y, 0xFF);
  for (const MaskKind& k : kBuildingKinds) {
    if (buildings & k.bit) out += k.code;
  }
  const int monsters = map.GetMonsters(x, y);
  for (const MaskKind& k : kMonsterKinds) {
    if (monsters & k.bit) out += k.code;
  }
  if (const int r = map.GetRadiation(x, y); r > 0) out += kRadiationCode + std::to_string(r);
  if (const int b = map.GetBarrier(x, y); b > 0) out += kBarrierCode + std::to_string(b);
  // A portal earns the mark even without description lines: a lone portal with radiation 3 and no
  // barrier gives "ПР3*".
  if ((buildings & kPortal) || !map.Descriptions(x, y).empty()) out += kNoteMark;
  return out;
}

}  // namespace veldmap
