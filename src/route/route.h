#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/tmap.h"

namespace veldmap {

// Step times in seconds, looked up on the location being left. Every time is a multiple of 30.
inline constexpr int kStartTime = 30;         // the start's own time
inline constexpr int kTimeStep = 30;          // the wave advances by this much per sweep
inline constexpr int kLastSweepTime = 60000;  // the wave gives up after the sweep for this time
inline constexpr int kMaxSweeps = kLastSweepTime / kTimeStep;  // 2000
inline constexpr int kPortalJumpTime = 30;
inline constexpr int kRouteMark = -1;  // a location on the route, in the Route layer

// Neighbour order of the wave and of the walk back.
inline constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
inline constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Wraps a neighbour coordinate: past 180 comes -179, before -179 comes 180, so the wave never
// steps onto -180.
inline constexpr std::int32_t WrapNeighbour(std::int32_t c) {
  if (c > 180) c = -179;
  if (c < -179) c = 180;
  return c;
}

// The four kinds of step off a location, as bits: without a road, and over a barrier above
// kSlowBarrier.
inline constexpr int kStepNoRoad = 1;
inline constexpr int kStepSlow = 2;
inline constexpr int kSlowBarrier = 7;
// Time to leave a location by a step to a neighbour, by kind: 90 with any road, 150 without; a
// barrier makes it five times slower.
inline constexpr int kStepTimes[4] = {90, 150, 450, 750};
inline constexpr int StepKind(bool road, int barrier) {
  return (road ? 0 : kStepNoRoad) | (barrier > kSlowBarrier ? kStepSlow : 0);
}

// Time to leave a location by a step to a neighbour (kStepTimes). Row and column 180 read as no
// road, no barrier.
int StepCost(const TMap& map, std::int32_t x, std::int32_t y);

// How a route search ended.
enum class RouteStatus {
  kFound,        // the Route layer holds the route, marked -1 from the start to the end
  kNotReached,   // the wave did not reach the end by its last sweep; no location is marked
  kWalkBroken,   // the wave reached the end, but the walk back lost its way (a location it needed
                 // had been cleared as a candidate of an earlier step); no location is marked
  kBadLocation,  // a coordinate outside -180..180; the Route layer is left as it was
};

struct RouteLocation {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const RouteLocation&) const = default;
};

// What a route search reports to its caller.
struct RouteResult {
  RouteStatus status = RouteStatus::kBadLocation;
  // The end was given a time by the wave (kFound or kWalkBroken).
  bool Reached() const {
    return status == RouteStatus::kFound || status == RouteStatus::kWalkBroken;
  }
  // The end's time when the wave ended, in seconds; 0 when the end was not reached.
  int time = 0;
  // Number of sweeps (30-second time steps) the wave ran; kMaxSweeps when it gave up.
  int sweeps = 0;
  // The marked locations in walk order from the start to the end; empty unless kFound.
  std::vector<RouteLocation> route;
};

// Called after each sweep with the sweep's time in whole minutes (T div 60); the route window
// shows it in the main window's caption. It must not start another search.
using RouteProgress = std::function<void(int minutes)>;

// Finds the quickest route from (x1, y1) to (x2, y2), coordinates -180..180, and marks it in the
// Route layer: -1 at the start, the end and every location between, 0 everywhere else. Steps go
// to the eight neighbours, wrapping round the world, and along portal links from portal
// locations. A coordinate of -180 names the same location as 180 and is taken as 180; a start
// equal to the end is a route of that one location (time 30, no sweep).
//
// The result equals that of a wave that sweeps the whole grid once per 30-second step and stops
// after the first step that gives the end a time (even when a later step would lower it), then
// walks back from the end, choosing each time the final neighbour or portal source from which the
// current location is reached soonest (of equals, the last neighbour with a terrain other than 0,
// else the first one), and clearing every location it looked at. Like the wave, the walk back
// follows a portal link only from a location with the portal bit; links with an end outside
// -180..180 are skipped.
//
// It is computed with a bucket queue keyed by arrival time, so each location is handled once
// instead of once per sweep, and an end beyond the last sweep is told by a search backwards from
// the end without covering the whole map. `progress` still hears of every sweep.
RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteProgress& progress = {});

}  // namespace veldmap
