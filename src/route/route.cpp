#include "route/route.h"

#include <algorithm>

#include "route/wave.h"

namespace veldmap {

namespace {

using routing::XOf;
using routing::YOf;

void ClearLayer(std::int32_t* route) {
  std::fill(route, route + kLocations, 0);
}

}  // namespace

int StepCost(const TMap& map, std::int32_t x, std::int32_t y) {
  return kStepTimes[StepKind(map.GetRoads(x, y) > 0, map.GetBarrier(x, y))];
}

RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteProgress& progress) {
  RouteResult result;
  if (!InGrid(x1, y1) || !InGrid(x2, y2)) return result;
  // -180 and 180 are one row of the world; the wave only knows 180.
  const int start = Index(NormalizeCoord(x1), NormalizeCoord(y1));
  const int end = Index(NormalizeCoord(x2), NormalizeCoord(y2));
  std::int32_t* route = map.RouteData();
  if (start == end) {
    ClearLayer(route);
    route[start] = kRouteMark;
    result.status = RouteStatus::kFound;
    result.time = kStartTime;
    result.route.push_back({XOf(start), YOf(start)});
    return result;
  }

  const routing::LinkIndex bySource(map, routing::LinkIndex::kBySource);
  const routing::LinkIndex byDestination(map, routing::LinkIndex::kByDestination);
  const routing::WaveOutcome wave =
      routing::RunWave(map, start, end, bySource, byDestination, progress, result.route);
  result.sweeps = wave.sweeps;
  // Only the way is marked; every other location goes back to 0.
  ClearLayer(route);
  if (wave.endTime == 0) {
    result.status = RouteStatus::kNotReached;
    return result;
  }
  result.time = wave.endTime;
  if (!wave.walked) {
    result.route.clear();
    result.status = RouteStatus::kWalkBroken;
    return result;
  }
  for (const RouteLocation& l : result.route) route[Index(l.x, l.y)] = kRouteMark;
  result.status = RouteStatus::kFound;
  return result;
}

}  // namespace veldmap
