#pragma once

#include "model/tmap.h"

namespace veldmap {

// The five counts of the statistics dialog, over the explored locations (terrain not 0).
struct MapStatistics {
  int Explored = 0;
  int Built = 0;  // a dome, plant, lab, office, bit 64 or another building
  int Roads = 0;
  int Mines = 0;
  int Portals = 0;
};

MapStatistics CountStatistics(const TMap& map);

}  // namespace veldmap
