/*
 * Finds a route by spreading a wave of arrival times over the map's Route layer and walking back
 * from the goal, scanning the whole grid on every sweep. ReferenceRoute splits the request into
 * legs between start, via points and goal, and LiteralLeg solves each one under the shared Rules.
 * During a leg the layer holds 0 for unreached, a positive time for reached but waiting, and the
 * negated time for settled. A found route leaves -1 on its locations and 0 elsewhere; a failed
 * search restores the layer.
 */
#include "support/routereference.h"

#include <algorithm>
#include <vector>

namespace veldmap::test {

namespace {

void SetAll(TMap& map, std::int32_t value) {
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) map.Route(x, y) = value;
  }
}

bool LinkOnMap(const PortalLink& l) {
  return InGrid(l.SrcX, l.SrcY) && InGrid(l.DstX, l.DstY);
}

std::int32_t Wrap180(std::int32_t c) {
  return c == -180 ? 180 : c;
}

// What the choices close, written out plainly from the accessors.
struct Rules {
  const TMap& map;
  const RouteOptions& options;
  // Open whatever the options say: the start, via and goal points, plus the targets of the current
  // leg while its wave runs.
  std::vector<RouteLocation> exempt;

  bool ClosedByLevels(int x, int y) const {
    // Limits are inclusive, so a value equal to the maximum stays open, and an unset limit closes
    // nothing.
    return (options.maxRadiation && map.GetRadiation(x, y) > *options.maxRadiation) ||
           (options.maxBarrier && map.GetBarrier(x, y) > *options.maxBarrier) ||
           (options.noMonsters && map.GetMonsters(x, y) != 0);
  }
  bool Closed(int x, int y) const {
    for (const RouteLocation& e : exempt) {
      if (e.x == x && e.y == y) return false;
    }
    if (ClosedByLevels(x, y)) return true;
    // Terrain 0 counts as unexplored, except on the lines x = 180 and y = 180, which this option
    // does not close.
    return options.exploredOnly && map.GetTerrain(x, y) == 0 && x != 180 && y != 180;
  }
};

struct Leg {
  RouteStatus status = RouteStatus::kNotReached;
  int time = 0;
  int sweeps = 0;
  RouteLocation end;
  std::vector<RouteLocation> way;  // from the start to the end
};

// One leg: the literal wave and walk back on the Route layer, which it leaves dirty.
Leg LiteralLeg(TMap& map, RouteLocation s, const RouteGoal& goal, Rules& rules,
               const RouteProgress& progress) {
  Leg leg;
  const bool portals = !rules.options.noPortals;
  // The nearest unexplored locations, in scan order.
  std::vector<RouteLocation> targets;
  if (goal.nearestUnexplored) {
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) {
        if (map.GetTerrain(x, y) != 0 || (x == s.x && y == s.y)) continue;
        bool edge = false;
        for (int n = 0; n < 8; ++n) {
          edge |= map.GetTerrain(WrapNeighbour(x + kNeighbourDx[n]),
                                 WrapNeighbour(y + kNeighbourDy[n])) != 0;
        }
        // Uses the levels alone because Closed would reject every one of these locations under
        // exploredOnly.
        if (edge && !rules.ClosedByLevels(x, y)) targets.push_back({x, y});
      }
    }
  } else {
    targets.push_back({goal.x, goal.y});
  }
  const std::size_t exempted = rules.exempt.size();
  // Lets the wave enter the targets even where the options would close them.
  rules.exempt.insert(rules.exempt.end(), targets.begin(), targets.end());

  SetAll(map, 0);
  map.Route(s.x, s.y) = 30;
  std::int32_t t = 30;
  bool found = false;
  for (;;) {
    for (int x = -179; x <= 180; ++x) {
      // The scan reads the layer row by row so that a test can afford thousands of sweeps.
      const std::int32_t* row = map.RouteData() + Index(x, 0);
      for (int y = -179; y <= 180; ++y) {
        // The match is exact and t grows by 30, so a location is settled only if its arrival time
        // is a multiple of 30.
        if (row[y] != t) continue;
        map.Route(x, y) = -t;
        const int c = StepCost(map, x, y);
        for (int n = 0; n < 8; ++n) {
          const std::int32_t nx = WrapNeighbour(x + kNeighbourDx[n]);
          const std::int32_t ny = WrapNeighbour(y + kNeighbourDy[n]);
          if (rules.Closed(nx, ny)) continue;
          std::int32_t& v = map.Route(nx, ny);
          // Keeps the earliest arrival. Settled values are negative, so a positive offer never
          // replaces them. With t = 30 and a cost of 60 the neighbour gets 90 and settles in the
          // third sweep.
          if (v == 0 || t + c < v) v = t + c;
        }
        if (portals && map.HasBuildings(x, y, kPortal) != 0) {
          for (const PortalLink& l : map.Portals) {
            // The grid check comes first, so that no link off the map is used as an index into the
            // layer.
            if (!LinkOnMap(l) || l.SrcX != x || l.SrcY != y) continue;
            if (rules.Closed(l.DstX, l.DstY)) continue;
            std::int32_t& v = map.Route(l.DstX, l.DstY);
            if (v == 0 || t + 30 < v) v = t + 30;
          }
        }
      }
    }
    ++leg.sweeps;
    if (progress) progress(t / 60);
    t += 30;
    // Checked after a complete sweep, so of several targets settled at the same time the first in
    // the list wins.
    for (const RouteLocation& e : targets) {
      if (map.Route(e.x, e.y) < 0) {
        leg.end = e;
        found = true;
        break;
      }
    }
    // An exhausted wave is not noticed earlier: an unreachable goal costs all 2000 sweeps, from t
    // = 30 to 60000, and leaves the status at kNotReached.
    if (found || t > 60000) break;
  }
  rules.exempt.resize(exempted);
  if (!found) return leg;
  leg.time = -map.Route(leg.end.x, leg.end.y);
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      if (map.Route(x, y) > 0) map.Route(x, y) = 0;
    }
  }
  map.Route(leg.end.x, leg.end.y) = -1;

  // The walk back.
  std::int32_t cx = leg.end.x;
  std::int32_t cy = leg.end.y;
  std::vector<RouteLocation> way{{cx, cy}};
  while (!(cx == s.x && cy == s.y)) {
    std::int32_t best = -999999999;
    bool chosen = false;
    std::int32_t bx = 0;
    std::int32_t by = 0;
    for (int n = 0; n < 8; ++n) {
      const std::int32_t nx = WrapNeighbour(cx + kNeighbourDx[n]);
      const std::int32_t ny = WrapNeighbour(cy + kNeighbourDy[n]);
      const std::int32_t v = map.Route(nx, ny);
      // Skips unreached locations and those already on the way.
      if (v >= -1) continue;
      // Every neighbour looked at is cleared, chosen or not, so the walk cannot consider it again
      // later.
      map.Route(nx, ny) = 0;
      const std::int32_t c = StepCost(map, nx, ny);
      // v - c is the negated arrival time here by way of that neighbour, so the largest is the
      // earliest: 90 plus 60 gives -150 and beats -180 from 120 plus 60.
      if (v - c > best) {
        chosen = true;
        bx = nx;
        by = ny;
        best = v - c;
      } else if (v - c == best && map.GetTerrain(nx, ny) != 0) {
        bx = nx;
        by = ny;
      }
    }
    for (const PortalLink& l : map.Portals) {
      if (!portals) break;
      if (!LinkOnMap(l) || l.DstX != cx || l.DstY != cy) continue;
      // Only a jump the wave could make: from a location with the portal bit.
      if (map.HasBuildings(l.SrcX, l.SrcY, kPortal) == 0) continue;
      const std::int32_t v = map.Route(l.SrcX, l.SrcY);
      if (v >= -1) continue;
      map.Route(l.SrcX, l.SrcY) = 0;
      // Strictly greater, so on a tie a step on foot is preferred to a portal.
      if (v - 30 > best) {
        chosen = true;
        bx = l.SrcX;
        by = l.SrcY;
        best = v - 30;
      }
    }
    if (!chosen) {
      leg.status = RouteStatus::kWalkBroken;
      return leg;
    }
    cx = bx;
    cy = by;
    map.Route(cx, cy) = -1;
    way.push_back({cx, cy});
  }
  std::reverse(way.begin(), way.end());
  leg.way = way;
  leg.status = RouteStatus::kFound;
  return leg;
}

}  // namespace

RouteResult ReferenceRoute(TMap& map, RouteLocation start, const RouteGoal& goal,
                           const RouteOptions& options, const RouteProgress& progress) {
  RouteResult result;
  // These early returns come before the layer is touched and give back a default result.
  if (!InGrid(start.x, start.y) || options.via.size() > 8) return result;
  if (!goal.nearestUnexplored && !InGrid(goal.x, goal.y)) return result;
  // Puts -180 and 180 on one coordinate, as the wave scans only from -179 to 180.
  std::vector<RouteLocation> points{{Wrap180(start.x), Wrap180(start.y)}};
  for (const RouteLocation& v : options.via) {
    if (!InGrid(v.x, v.y)) return result;
    points.push_back({Wrap180(v.x), Wrap180(v.y)});
  }
  if (!goal.nearestUnexplored) points.push_back({Wrap180(goal.x), Wrap180(goal.y)});
  Rules rules{map, options, points};

  const std::vector<std::int32_t> before(map.RouteData(), map.RouteData() + kLocations);
  auto restore = [&] { std::copy(before.begin(), before.end(), map.RouteData()); };
  int time = 30;
  std::vector<RouteLocation> way{points.front()};
  // The search for the nearest unexplored location has no point of its own, so it adds a last leg.
  const std::size_t legs = points.size() - 1 + (goal.nearestUnexplored ? 1 : 0);
  for (std::size_t k = 0; k < legs; ++k) {
    const RouteLocation from = points[k];
    RouteGoal to{0, 0, true};
    if (k + 1 < points.size()) {
      to = {points[k + 1].x, points[k + 1].y, false};
      // Repeated points add neither time nor steps; with start equal to goal the result is found,
      // with time 30 and one location.
      if (to.x == from.x && to.y == from.y) continue;
    }
    const Leg leg = LiteralLeg(map, from, to, rules, progress);
    result.sweeps += leg.sweeps;
    if (leg.status == RouteStatus::kNotReached) {
      restore();
      result.status = RouteStatus::kNotReached;
      return result;
    }
    // Each leg's time includes its own initial 30, counted only once overall: legs of 90 and 120
    // give 30 + 60 + 90 = 180.
    time += leg.time - 30;
    if (leg.status == RouteStatus::kWalkBroken) {
      restore();
      result.status = RouteStatus::kWalkBroken;
      result.time = time;
      result.end = leg.end;
      return result;
    }
    // A leg begins where the previous one ended, so its first location is left out.
    way.insert(way.end(), leg.way.begin() + 1, leg.way.end());
  }
  SetAll(map, 0);
  for (const RouteLocation& l : way) map.Route(l.x, l.y) = -1;
  result.status = RouteStatus::kFound;
  result.time = time;
  result.route = way;
  result.end = way.back();
  return result;
}

RouteResult ReferenceRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, const RouteProgress& progress) {
  return ReferenceRoute(map, {x1, y1}, {x2, y2, false}, RouteOptions{}, progress);
}

}  // namespace veldmap::test
