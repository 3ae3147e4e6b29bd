#include "route/route.h"

#include <algorithm>
#include <array>
#include <utility>

namespace veldmap {

namespace {

constexpr int kNoChoice = -1;
// Lower than any candidate's merit (times stay far above -1,000,000).
constexpr int kNoMerit = -999999999;

// Most sweeps a tentative time can lie ahead of the current one: the slowest step takes 750 s.
constexpr int kBucketSlots = 32;
static_assert(750 / kTimeStep < kBucketSlots);

inline int XOf(int index) {
  return index / kSide + kMinCoord;
}
inline int YOf(int index) {
  return index % kSide + kMinCoord;
}

// The step cost for a location of -179..180, read from storage directly: row and column 180 lie
// outside what the accessors serve and so count as no road and no barrier.
inline int Cost(const TMap& map, int x, int y) {
  if (x == kMaxCoord || y == kMaxCoord) return 150;
  const bool road = map.RoadLinks(x, y) != 0 || (map.Ground(x, y) & 4) != 0;
  const bool barrier = map.Barrier(x, y) > 7;
  if (road) return barrier ? 450 : 90;
  return barrier ? 750 : 150;
}

// Portal links keyed by one of their ends (storage index), the other end beside it; links with
// the same key keep their table order. Only links that can be travelled are kept: both ends on
// the map (-180..180) and the portal bit at the source. The table is rebuilt only on loading, so
// a location may have lost its portal bit since; the walk back must not retrace a jump that the
// wave could not make.
class LinkIndex {
 public:
  LinkIndex(const TMap& map, bool bySource) {
    for (const PortalLink& l : map.Portals) {
      if (!InGrid(l.SrcX, l.SrcY) || !InGrid(l.DstX, l.DstY)) continue;
      if (map.HasBuildings(l.SrcX, l.SrcY, kPortal) == 0) continue;
      const int src = Index(l.SrcX, l.SrcY);
      const int dst = Index(l.DstX, l.DstY);
      entries_.emplace_back(bySource ? src : dst, bySource ? dst : src);
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Calls f(other end) for every link keyed by `key`, in table order.
  template <typename F>
  void ForEach(int key, F&& f) const {
    if (entries_.empty()) return;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const auto& e, int k) { return e.first < k; });
    for (; it != entries_.end() && it->first == key; ++it) f(it->second);
  }

 private:
  std::vector<std::pair<int, int>> entries_;
};

void ClearLayer(std::int32_t* route) {
  std::fill(route, route + kLocations, 0);
}

// The wave: from the start's time 30, each sweep for time T makes every location holding T final
// (-T) and offers T + cost to its neighbours and T + 30 to the destinations of its portal links;
// an offer is taken by a location without a time or with a later tentative one. The wave ends
// after the first sweep that leaves the end with a tentative time, or after the sweep for 60000.
//
// Offers are at least 30 s later than the sweep that makes them, so the locations made final in
// the sweep for T are exactly those holding T when it begins, in whatever order they are taken,
// and the values after each sweep do not depend on the order either. The bucket queue therefore
// takes, for each T, just the locations offered T (skipping offers lowered since), and leaves the
// layer as a sweep of the whole grid would. Locations in row or column -180 are never swept: a
// portal link may give one a time, but it is never made final.
//
// Returns the number of sweeps run.
int RunWave(TMap& map, int start, int end, const RouteProgress& progress) {
  std::int32_t* route = map.RouteData();
  const LinkIndex bySource(map, true);
  std::array<std::vector<int>, kBucketSlots> buckets;
  auto offer = [&](int index, int time) {
    const std::int32_t v = route[index];
    if (v == 0 || time < v) {
      route[index] = time;
      buckets[(time / kTimeStep) % kBucketSlots].push_back(index);
    }
  };

  route[start] = kStartTime;
  buckets[(kStartTime / kTimeStep) % kBucketSlots].push_back(start);
  int sweeps = 0;
  for (int t = kStartTime; t <= kLastSweepTime; t += kTimeStep) {
    // Offers made while this bucket is taken go to later buckets, never to this one.
    std::vector<int>& bucket = buckets[(t / kTimeStep) % kBucketSlots];
    for (std::size_t k = 0; k < bucket.size(); ++k) {
      const int i = bucket[k];
      if (route[i] != t) continue;
      const int x = XOf(i);
      const int y = YOf(i);
      if (x == kMinCoord || y == kMinCoord) continue;
      route[i] = -t;
      const int next = t + Cost(map, x, y);
      if (x > -179 && x < 180 && y > -179 && y < 180) {
        // Inside the seam no coordinate wraps.
        offer(i - kSide - 1, next);
        offer(i - 1, next);
        offer(i + kSide - 1, next);
        offer(i - kSide, next);
        offer(i + kSide, next);
        offer(i - kSide + 1, next);
        offer(i + 1, next);
        offer(i + kSide + 1, next);
      } else {
        for (int n = 0; n < 8; ++n) {
          offer(Index(WrapNeighbour(x + kNeighbourDx[n]), WrapNeighbour(y + kNeighbourDy[n])),
                next);
        }
      }
      if (map.HasBuildings(x, y, kPortal) != 0) {
        bySource.ForEach(i, [&](int dst) { offer(dst, t + kPortalJumpTime); });
      }
    }
    bucket.clear();
    ++sweeps;
    if (progress) progress(t / 60);
    if (route[end] > 0) break;
  }
  return sweeps;
}

// The walk back from the end to the start over the final times the wave left, marking the way
// with -1. Every location looked at as a candidate is cleared, chosen or not. Returns false when
// a step finds no candidate: a location the way needed was cleared by an earlier step.
bool WalkBack(TMap& map, int start, int end, std::vector<RouteLocation>& way) {
  std::int32_t* route = map.RouteData();
  const LinkIndex byDestination(map, false);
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
      const int merit = v - Cost(map, x, y);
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
  const bool road = map.GetRoads(x, y) > 0;
  const bool barrier = map.GetBarrier(x, y) > 7;
  if (road) return barrier ? 450 : 90;
  return barrier ? 750 : 150;
}

RouteResult FindRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      const RouteProgress& progress) {
  RouteResult result;
  if (!InGrid(x1, y1) || !InGrid(x2, y2)) return result;
  // -180 and 180 are one row of the world; the wave only knows 180.
  const int start = Index(NormalizeCoord(x1), NormalizeCoord(y1));
  const int end = Index(NormalizeCoord(x2), NormalizeCoord(y2));
  std::int32_t* route = map.RouteData();
  ClearLayer(route);
  if (start == end) {
    route[start] = kRouteMark;
    result.status = RouteStatus::kFound;
    result.time = kStartTime;
    result.route.push_back({XOf(start), YOf(start)});
    return result;
  }

  result.sweeps = RunWave(map, start, end, progress);
  const std::int32_t endTime = route[end];
  for (int i = 0; i < kLocations; ++i) {
    if (route[i] > 0) route[i] = 0;
  }
  if (endTime <= 0) {
    ClearLayer(route);
    result.status = RouteStatus::kNotReached;
    return result;
  }
  result.time = endTime;
  if (!WalkBack(map, start, end, result.route)) {
    ClearLayer(route);
    result.route.clear();
    result.status = RouteStatus::kWalkBroken;
    return result;
  }
  for (int i = 0; i < kLocations; ++i) {
    if (route[i] != kRouteMark) route[i] = 0;
  }
  result.status = RouteStatus::kFound;
  return result;
}

}  // namespace veldmap
