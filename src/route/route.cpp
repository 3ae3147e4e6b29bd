#include "route/route.h"

#include <algorithm>

#include "route/wave.h"

namespace veldmap {

namespace {

using routing::XOf;
using routing::YOf;

constexpr int kNoChoice = -1;
// Lower than any candidate's merit (times stay far above -1,000,000).
constexpr int kNoMerit = -999999999;

void ClearLayer(std::int32_t* route) {
  std::fill(route, route + kLocations, 0);
}

// The walk back from the end to the start over the final times the wave left, marking the way
// with -1. Every location looked at as a candidate is cleared, chosen or not. Returns false when
// a step finds no candidate: a location the way needed was cleared by an earlier step.
bool WalkBack(TMap& map, int start, int end, const routing::LinkIndex& byDestination,
              std::vector<RouteLocation>& way) {
  std::int32_t* route = map.RouteData();
  route[end] = kRouteMark;
  way.push_back({XOf(end), YOf(end)});
  int current = end;
  // Each step marks a location that held a final time, so the walk ends.
  while (current != start) {
    const int cx = XOf(current);
    const int cy = YOf(current);
    int best = kNoMerit;
    int choice = kNoChoice;
    for (int n = 0; n < 8; ++n) {
      const int x = WrapNeighbour(cx + kNeighbourDx[n]);
      const int y = WrapNeighbour(cy + kNeighbourDy[n]);
      const int i = Index(x, y);
      const std::int32_t v = route[i];
      if (v >= kRouteMark) continue;
      route[i] = 0;
      const int merit = v - StepCost(map, x, y);
      if (merit > best) {
        choice = i;
        best = merit;
      } else if (merit == best && map.GetTerrain(x, y) != kTerrainOther) {
        choice = i;
      }
    }
    byDestination.ForEach(current, [&](int src) {
      const std::int32_t v = route[src];
      if (v >= kRouteMark) return;
      route[src] = 0;
      if (v - kPortalJumpTime > best) {
        choice = src;
        best = v - kPortalJumpTime;
      }
    });
    if (choice == kNoChoice) return false;
    current = choice;
    route[current] = kRouteMark;
    way.push_back({XOf(current), YOf(current)});
  }
  std::reverse(way.begin(), way.end());
  return true;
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
      routing::RunWave(map, start, end, bySource, byDestination, progress);
  result.sweeps = wave.sweeps;
  if (wave.endTime == 0) {
    result.status = RouteStatus::kNotReached;
    return result;
  }
  result.time = wave.endTime;
  if (!WalkBack(map, start, end, byDestination, result.route)) {
    ClearLayer(route);
    result.route.clear();
    result.status = RouteStatus::kWalkBroken;
    return result;
  }
  // Only the way is marked; every other location goes back to 0.
  ClearLayer(route);
  for (const RouteLocation& l : result.route) route[Index(l.x, l.y)] = kRouteMark;
  result.status = RouteStatus::kFound;
  return result;
}

}  // namespace veldmap
