/*
 * Turns a start, a goal and the player's choices into one joined route, and answers follow-up
 * questions about that route. SearchRoute checks and normalises the points, then runs one wave per
 * leg and joins the ways. It leaves the map alone, which lets FindOpening repeat it with one
 * choice dropped at a time. FindRoute and FindNearestUnexplored wrap it and write the Route layer
 * only after success. SummarizeRoute reads a finished result back against the map and asks
 * PortalPrice about the jumps.
 */
#include "route/route.h"

#include <algorithm>
#include <string_view>

#include "model/locationkey.h"
#include "route/wave.h"
#include "text/wholenumber.h"

namespace veldmap {

namespace {

using routing::XOf;
using routing::YOf;

// `route` must point to at least kLocations entries, as the whole layer is overwritten.
void ClearLayer(std::int32_t* route) {
  std::fill(route, route + kLocations, 0);
}

RouteLocation Normalized(RouteLocation l) {
  return {NormalizeCoord(l.x), NormalizeCoord(l.y)};
}

// "цена" in the map's code page.
constexpr std::string_view kPriceWord = "\xF6\xE5\xED\xE0";

}  // namespace

int StepCost(const TMap& map, std::int32_t x, std::int32_t y) {
  // With a road and barrier 9 the kind is 0 | 2 = 2, so 450 s; without a road and with barrier 7
  // it is 1, so 150 s.
  return kStepTimes[StepKind(map.GetRoads(x, y) > 0, map.GetBarrier(x, y))];
}

// Limits are tested for presence, not value, so a maximum of 0 still counts as a choice.
bool HasChoice(const RouteOptions& options, RouteChoice choice) {
  switch (choice) {
    case RouteChoice::kMaxRadiation:
      return options.maxRadiation.has_value();
    case RouteChoice::kMaxBarrier:
      return options.maxBarrier.has_value();
    case RouteChoice::kNoMonsters:
      return options.noMonsters;
    case RouteChoice::kExploredOnly:
      return options.exploredOnly;
    case RouteChoice::kNoPortals:
      return options.noPortals;
  }
  return false;
}

// Works on its own copy, so the caller's options keep the choice; the points to pass stay in the
// copy.
RouteOptions Without(RouteOptions options, RouteChoice choice) {
  switch (choice) {
    case RouteChoice::kMaxRadiation:
      options.maxRadiation.reset();
      break;
    case RouteChoice::kMaxBarrier:
      options.maxBarrier.reset();
      break;
    case RouteChoice::kNoMonsters:
      options.noMonsters = false;
      break;
    case RouteChoice::kExploredOnly:
      options.exploredOnly = false;
      break;
    case RouteChoice::kNoPortals:
      options.noPortals = false;
      break;
  }
  return options;
}

// Limits are inclusive: with maxRadiation 5, a location with 5 stays open and one with 6 is
// closed.
bool RouteClosed(const TMap& map, std::int32_t x, std::int32_t y, const RouteOptions& options) {
  if (options.maxRadiation && map.GetRadiation(x, y) > *options.maxRadiation) return true;
  if (options.maxBarrier && map.GetBarrier(x, y) > *options.maxBarrier) return true;
  if (options.noMonsters && map.GetMonsters(x, y) != 0) return true;
  // Without the exemption for row and column 180, no explored-only route could step across the
  // seam.
  return options.exploredOnly && map.GetTerrain(x, y) == kTerrainOther && x != kMaxCoord &&
         y != kMaxCoord;
}

RouteResult SearchRoute(const TMap& map, RouteLocation start, const RouteGoal& goal,
                        const RouteOptions& options, const RouteProgress& progress) {
  RouteResult result;
  // An early return hands back the default result: kBadLocation with an empty route.
  if (!InGrid(start.x, start.y) || options.via.size() > static_cast<std::size_t>(kMaxVia)) {
    return result;
  }
  if (!goal.nearestUnexplored && !InGrid(goal.x, goal.y)) return result;
  // -180 and 180 are one row of the world; the wave only knows 180.
  std::vector<RouteLocation> points{Normalized(start)};
  for (const RouteLocation& v : options.via) {
    if (!InGrid(v.x, v.y)) return result;
    points.push_back(Normalized(v));
  }
  if (!goal.nearestUnexplored) points.push_back(Normalized({goal.x, goal.y}));

  routing::WaveSetup setup;
  setup.options = &options;
  // Every point is open in every leg, so an early leg may also walk through a later point that the
  // choices would close.
  for (const RouteLocation& p : points) setup.open.push_back(Index(p.x, p.y));
  // An empty index yields no jumps. The wave and the walk back must agree on this, so both indexes
  // depend on the same choice.
  const routing::LinkIndex noLinks;
  const routing::LinkIndex bySource =
      options.noPortals ? noLinks : routing::LinkIndex(map, routing::LinkIndex::kBySource);
  const routing::LinkIndex byDestination =
      options.noPortals ? noLinks : routing::LinkIndex(map, routing::LinkIndex::kByDestination);

  // Each leg starts at time 30; the next starts when the one before arrives.
  int time = kStartTime;
  result.route.push_back(points.front());
  // Start, two points to pass and a goal are 4 points and 3 legs; with the nearest unexplored as
  // goal there are 3 points, and the extra leg makes 3 again.
  const std::size_t legs = points.size() - 1 + (goal.nearestUnexplored ? 1 : 0);
  for (std::size_t leg = 0; leg < legs; ++leg) {
    const RouteLocation from = points[leg];
    const int fromIndex = Index(from.x, from.y);
    // The extra leg has no next point; -1 tells the wave to pick its own end.
    setup.end = leg + 1 < points.size() ? Index(points[leg + 1].x, points[leg + 1].y) : -1;
    if (setup.end == fromIndex) continue;  // already there
    std::vector<RouteLocation> way;
    const routing::WaveOutcome wave =
        routing::RunWave(map, fromIndex, setup, bySource, byDestination, progress, way);
    result.sweeps += wave.sweeps;
    // Arrival times are at least 30, so 0 can only mean not reached. The time of earlier legs is
    // dropped: result.time stays 0.
    if (wave.endTime == 0) {
      result.route.clear();
      result.status = RouteStatus::kNotReached;
      return result;
    }
    // Every wave counts its own start as 30, which must not be added again: legs ending at 120 and
    // 180 give 30 + 90 + 150 = 270.
    time += wave.endTime - kStartTime;
    if (!wave.walked) {
      result.route.clear();
      result.time = time;
      result.end = {XOf(wave.end), YOf(wave.end)};
      result.status = RouteStatus::kWalkBroken;
      return result;
    }
    // The way begins with the location that already ends the route, so its first entry is skipped.
    result.route.insert(result.route.end(), way.begin() + 1, way.end());
  }
  result.time = time;
  result.end = result.route.back();
  result.status = RouteStatus::kFound;
  return result;
}

// The layer is cleared first, so an empty route would wipe the old marks; callers here check for
// kFound before calling.
void MarkRoute(TMap& map, const RouteResult& route) {
  std::int32_t* layer = map.RouteData();
  ClearLayer(layer);
  for (const RouteLocation& l : route.route) layer[Index(l.x, l.y)] = kRouteMark;
}

RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteOptions& options, const RouteProgress& progress) {
  RouteResult result = SearchRoute(map, {x1, y1}, {x2, y2, false}, options, progress);
  if (result.status == RouteStatus::kFound) MarkRoute(map, result);
  return result;
}

RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteProgress& progress) {
  return FindRoute(map, x1, y1, x2, y2, RouteOptions{}, progress);
}

RouteResult FindNearestUnexplored(TMap& map, std::int32_t x, std::int32_t y,
                                  const RouteOptions& options, const RouteProgress& progress) {
  // The zeros are placeholders: with the flag set, the goal's coordinates are neither checked nor
  // used.
  RouteResult result = SearchRoute(map, {x, y}, {0, 0, true}, options, progress);
  if (result.status == RouteStatus::kFound) MarkRoute(map, result);
  return result;
}

// Runs up to one full search per choice that is set. It does not try the unchanged options first,
// so the answer means something only after a search with them has failed.
std::optional<RouteOpening> FindOpening(const TMap& map, RouteLocation start, const RouteGoal& goal,
                                        const RouteOptions& options) {
  for (const RouteChoice choice : kRouteChoices) {
    if (!HasChoice(options, choice)) continue;
    const RouteResult r = SearchRoute(map, start, goal, Without(options, choice));
    if (r.status == RouteStatus::kFound) return RouteOpening{choice, r.time};
  }
  return std::nullopt;
}

// The first readable price wins, in the order of the lines and of the keys within a line. Only the
// source is checked against the grid, because the destination is merely compared.
std::optional<int> PortalPrice(const TMap& map, RouteLocation source, RouteLocation destination) {
  if (!InGrid(source.x, source.y)) return std::nullopt;
  for (std::string_view line : map.Descriptions(source.x, source.y)) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const auto key = NextLocationKey(rest);
      if (!key) break;
      // Going on to the next key relies on NextLocationKey having moved `rest` past this one.
      if (key->first != destination.x || key->second != destination.y) continue;
      // The price belongs to this key when it comes before the next one.
      const std::string_view tail = rest.substr(0, rest.find('['));
      const std::size_t word = tail.find(kPriceWord);
      if (word == std::string_view::npos) continue;
      // The number ends at the first character that is not a digit, so "1500 x" is read as 1500.
      // When nothing can be parsed, the search moves on to the next key.
      std::string_view number = TrimBlanks(tail.substr(word + kPriceWord.size()));
      std::size_t digits = 0;
      while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9') ++digits;
      const auto price = ParseWholeNumber(number.substr(0, digits));
      if (price) return *price;
    }
  }
  return std::nullopt;
}

RouteSummary SummarizeRoute(const TMap& map, const RouteResult& route) {
  RouteSummary s;
  s.time = route.time;
  // A search that found no route leaves a summary with only the time filled in.
  if (route.route.empty()) return s;
  s.steps = static_cast<int>(route.route.size()) - 1;
  for (std::size_t k = 0; k < route.route.size(); ++k) {
    const RouteLocation l = route.route[k];
    // The maxima include the start and the end, which the choices never close, so they can exceed
    // the player's limits.
    s.maxRadiation = std::max(s.maxRadiation, map.GetRadiation(l.x, l.y));
    s.maxBarrier = std::max(s.maxBarrier, map.GetBarrier(l.x, l.y));
    if (k == 0) continue;
    const RouteLocation from = route.route[k - 1];
    bool neighbour = false;
    for (int n = 0; n < 8; ++n) {
      // Wrapping keeps a seam crossing from passing as a jump: from x = 180, dx = 1 gives 181,
      // which wraps to -179.
      neighbour |= WrapNeighbour(from.x + kNeighbourDx[n]) == l.x &&
                   WrapNeighbour(from.y + kNeighbourDy[n]) == l.y;
    }
    if (!neighbour) s.portals.push_back({from, l, PortalPrice(map, from, l)});
  }
  return s;
}

}  // namespace veldmap
