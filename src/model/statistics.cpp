#include "model/statistics.h"

namespace veldmap {

MapStatistics CountStatistics(const TMap& map) {
  MapStatistics s;
  // The getters give 0 on row and column 180, so in effect this covers -179..179.
  for (int x = -179; x <= 180; ++x) {
    for (int y = -179; y <= 180; ++y) {
      if (map.GetTerrain(x, y) == 0) continue;
      ++s.Explored;
      if (map.GetRoads(x, y) != 0) ++s.Roads;
      if (map.HasBuildings(x, y, kBuiltUp) != 0) ++s.Built;
      if (map.HasBuildings(x, y, kPortal) != 0) ++s.Portals;
      if (map.HasBuildings(x, y, kMine) != 0) ++s.Mines;
    }
  }
  return s;
}

}  // namespace veldmap
