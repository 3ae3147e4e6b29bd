#pragma once

#include <cstdint>

#include "route/route.h"

namespace veldmap::test {

// The route search done the slow, plain way, to check FindRoute against: up to 2000 sweeps that
// each scan the whole grid, the walk back looking through the whole portal link table at every
// step. It makes the same choices as FindRoute where the wave leaves the outcome open (-180 taken
// as 180, links off the map skipped, no marks left when the end is not reached or the walk back
// loses its way).
RouteResult ReferenceRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, const RouteProgress& progress = {});

}  // namespace veldmap::test
