#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
  kFound,        // the route was found (and, by FindRoute, marked -1 from the start to the end)
  kNotReached,   // the wave did not reach the end by its last sweep
  kWalkBroken,   // the wave reached the end, but the walk back lost its way (a location it needed
                 // had been cleared as a candidate of an earlier step)
  kBadLocation,  // a coordinate outside -180..180, or more than kMaxVia points to pass
};

struct RouteLocation {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const RouteLocation&) const = default;
};

inline constexpr int kMaxVia = 8;
inline constexpr int kMaxLevel = 125;  // the highest radiation and barrier the inspector offers

// The player's choices for a route. Each closes locations or forbids jumps; the defaults close
// nothing. The start, the end and the points to pass are never closed.
struct RouteOptions {
  std::optional<int> maxRadiation;  // a location with more radiation is closed
  std::optional<int> maxBarrier;    // a location with a higher barrier is closed
  bool noMonsters = false;          // a location with any monster is closed
  bool exploredOnly = false;        // a location with terrain 0 is closed, but for row and
                                    // column 180, which read as terrain 0 and carry the seam
  bool noPortals = false;           // no portal jump is taken
  std::vector<RouteLocation> via;   // up to kMaxVia locations to pass in this order
  bool operator==(const RouteOptions&) const = default;
};

// The choices that can be dropped to open a way, in the route window's order.
enum class RouteChoice { kMaxRadiation, kMaxBarrier, kNoMonsters, kExploredOnly, kNoPortals };
inline constexpr RouteChoice kRouteChoices[] = {
    RouteChoice::kMaxRadiation, RouteChoice::kMaxBarrier, RouteChoice::kNoMonsters,
    RouteChoice::kExploredOnly, RouteChoice::kNoPortals};
bool HasChoice(const RouteOptions& options, RouteChoice choice);
RouteOptions Without(RouteOptions options, RouteChoice choice);

// Whether the choices close the location (x, y), -180..180, read through the accessors (so the
// outer ring reads as terrain 0 and nothing else); the start, the end and the points to pass are
// exempt, which this does not know.
bool RouteClosed(const TMap& map, std::int32_t x, std::int32_t y, const RouteOptions& options);

// What a route search reports to its caller.
struct RouteResult {
  RouteStatus status = RouteStatus::kBadLocation;
  // The end was given a time by the wave (kFound or kWalkBroken).
  bool Reached() const {
    return status == RouteStatus::kFound || status == RouteStatus::kWalkBroken;
  }
  // The end's time when the wave ended, in seconds; 0 when the end was not reached. Through
  // points to pass, the legs are joined: each starts when the one before arrives.
  int time = 0;
  // Number of sweeps (30-second time steps) the waves ran; kMaxSweeps when one gave up.
  int sweeps = 0;
  // The marked locations in walk order from the start to the end; empty unless kFound.
  std::vector<RouteLocation> route;
  // The end the wave reached (the nearest unexplored location, when that was asked for).
  RouteLocation end;
};

// Called after each sweep with the sweep's time in whole minutes (T div 60); the route window
// shows it in the main window's caption. It must not start another search.
using RouteProgress = std::function<void(int minutes)>;

// Where a route ends: a location, or the nearest unexplored one.
struct RouteGoal {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool nearestUnexplored = false;
};

// Finds the quickest route from `start` to `goal` under the choices, coordinates -180..180,
// without touching the Route layer. Steps go to the eight neighbours, wrapping round the world,
// and along portal links from portal locations. A coordinate of -180 names the same location as
// 180 and is taken as 180; a start equal to the end is a route of that one location (time 30, no
// sweep).
//
// The result equals that of a wave that sweeps the whole grid once per 30-second step, never
// entering a closed location, and stops after the step that makes the end's time final (or gives
// up after the step for 60000), then walks back from the end, choosing each time the final
// neighbour or portal source from which the current location is reached soonest (of equals, the
// last neighbour with a terrain other than 0, else the first one), and clearing every location it
// looked at. Like the wave, the walk back follows a portal link only from a location with the
// portal bit; links with an end outside -180..180 are skipped.
//
// Through points to pass, the route is the legs from point to point joined. The nearest
// unexplored location is one with terrain 0 off the outer ring, next to an explored one (wrapped
// as the route wraps), other than where its leg starts and open but for being unexplored; the
// nearest is the one arrived at soonest, of equals the first in the sweep's order.
//
// It is computed with a bucket queue keyed by arrival time, so each location is handled once
// instead of once per sweep, and an end beyond the last sweep is told by a search backwards from
// the end without covering the whole map. `progress` still hears of every sweep.
RouteResult SearchRoute(const TMap& map, RouteLocation start, const RouteGoal& goal,
                        const RouteOptions& options, const RouteProgress& progress = {});

// Marks a found route in the Route layer: -1 at the start, the end and every location between, 0
// everywhere else.
void MarkRoute(TMap& map, const RouteResult& route);

// SearchRoute, and MarkRoute when the route is found; when it is not, the Route layer keeps the
// marks it had.
RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteOptions& options, const RouteProgress& progress = {});
RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteProgress& progress = {});
RouteResult FindNearestUnexplored(TMap& map, std::int32_t x, std::int32_t y,
                                  const RouteOptions& options, const RouteProgress& progress = {});

// The first choice in the route window's order whose dropping alone lets the route be found, and
// the time of the route then.
struct RouteOpening {
  RouteChoice choice = RouteChoice::kMaxRadiation;
  int time = 0;
};
std::optional<RouteOpening> FindOpening(const TMap& map, RouteLocation start, const RouteGoal& goal,
                                        const RouteOptions& options);

// A portal jump on a route, with the price that the source's lines name for it: the number
// after "цена" that follows the destination's key on the same line; none when no line names one.
struct RoutePortal {
  RouteLocation source;
  RouteLocation destination;
  std::optional<int> price;
};
std::optional<int> PortalPrice(const TMap& map, RouteLocation source, RouteLocation destination);

// What a found route is like.
struct RouteSummary {
  int time = 0;   // seconds
  int steps = 0;  // moves from one location to the next, jumps included
  std::vector<RoutePortal> portals;
  int maxRadiation = 0;
  int maxBarrier = 0;
};
// A step of the route to a location that is not a neighbour is a jump (the walk back retraces a
// jump between neighbours as a step, having looked at the source as a neighbour first).
RouteSummary SummarizeRoute(const TMap& map, const RouteResult& route);

}  // namespace veldmap
