#pragma once

#include <cstdint>

#include "route/route.h"

namespace veldmap::test {

// The route search done the slow, plain way, to check FindRoute against: up to 2000 sweeps that
// each scan the whole grid until the one that makes the end's time final, the walk back looking
// through the whole portal link table at every step. It makes the same choices as FindRoute where
// the wave leaves the outcome open (-180 taken as 180, links off the map skipped, the layer kept
// as it was when the end is not reached or the walk back loses its way).
RouteResult ReferenceRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, const RouteProgress& progress = {});

// The same under the choices, to a location or to the nearest unexplored one; through points to
// pass, leg after leg.
RouteResult ReferenceRoute(TMap& map, RouteLocation start, const RouteGoal& goal,
                           const RouteOptions& options, const RouteProgress& progress = {});

}  // namespace veldmap::test
