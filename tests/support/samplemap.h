#pragma once

#include "model/tmap.h"

namespace veldmap::test {

// Empties `map` and fills it with a fixed, busy pattern over the whole stored grid, outer ring
// included: terrain, highway bits and markers, buildings (portals and domes among them),
// radiation and barrier levels up to 255, monsters, direction bits and description lines (portal
// keys, keywords, repeated lines). It stands for a player's map that a load merges into, so the
// merge rules meet old values everywhere. Needs nothing but the core.
void FillSampleMap(TMap& map);

}  // namespace veldmap::test
