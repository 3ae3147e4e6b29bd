#pragma once

#include "model/tmap.h"

namespace veldmap::bench {

// Fills every location of the stored grid: terrain, roads with highway bits, barrier,
// radiation, buildings, monsters, a marker and three description lines of about 40 characters.
// The values vary from location to location so that no run-length encoding gets it cheap.
void FillFullyPopulated(TMap& map);

}  // namespace veldmap::bench
