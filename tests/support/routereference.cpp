#include "support/routereference.h"

#include <algorithm>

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

}  // namespace

RouteResult ReferenceRoute(TMap& map, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, const RouteProgress& progress) {
  RouteResult result;
  if (!InGrid(x1, y1) || !InGrid(x2, y2)) return result;
  const std::int32_t sx = x1 == -180 ? 180 : x1;
  const std::int32_t sy = y1 == -180 ? 180 : y1;
  const std::int32_t ex = x2 == -180 ? 180 : x2;
  const std::int32_t ey = y2 == -180 ? 180 : y2;
  SetAll(map, 0);
  if (sx == ex && sy == ey) {
    map.Route(sx, sy) = -1;
    result.status = RouteStatus::kFound;
    result.time = 30;
    result.route.push_back({sx, sy});
    return result;
  }

  // The wave.
  map.Route(sx, sy) = 30;
  std::int32_t t = 30;
  for (;;) {
    for (int x = -179; x <= 180; ++x) {
      // The scan reads the layer row by row so that a test can afford thousands of sweeps.
      const std::int32_t* row = map.RouteData() + Index(x, 0);
      for (int y = -179; y <= 180; ++y) {
        if (row[y] != t) continue;
        map.Route(x, y) = -t;
        const int c = StepCost(map, x, y);
        for (int n = 0; n < 8; ++n) {
          const std::int32_t nx = WrapNeighbour(x + kNeighbourDx[n]);
          const std::int32_t ny = WrapNeighbour(y + kNeighbourDy[n]);
          std::int32_t& v = map.Route(nx, ny);
          if (v == 0 || t + c < v) v = t + c;
        }
        if (map.HasBuildings(x, y, kPortal) != 0) {
          for (const PortalLink& l : map.Portals) {
            if (!LinkOnMap(l) || l.SrcX != x || l.SrcY != y) continue;
            std::int32_t& v = map.Route(l.DstX, l.DstY);
            if (v == 0 || t + 30 < v) v = t + 30;
          }
        }
      }
    }
    ++result.sweeps;
    if (progress) progress(t / 60);
    t += 30;
    if (map.Route(ex, ey) > 0) break;
    if (t > 60000) break;
  }
  const std::int32_t endTime = map.Route(ex, ey);
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      if (map.Route(x, y) > 0) map.Route(x, y) = 0;
    }
  }
  map.Route(ex, ey) = -1;

  // The walk back.
  std::int32_t cx = ex;
  std::int32_t cy = ey;
  std::vector<RouteLocation> way{{cx, cy}};
  bool lost = false;
  while (!(cx == sx && cy == sy)) {
    std::int32_t best = -999999999;
    bool chosen = false;
    std::int32_t bx = 0;
    std::int32_t by = 0;
    for (int n = 0; n < 8; ++n) {
      const std::int32_t nx = WrapNeighbour(cx + kNeighbourDx[n]);
      const std::int32_t ny = WrapNeighbour(cy + kNeighbourDy[n]);
      const std::int32_t v = map.Route(nx, ny);
      if (v >= -1) continue;
      map.Route(nx, ny) = 0;
      const std::int32_t c = StepCost(map, nx, ny);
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
      if (!LinkOnMap(l) || l.DstX != cx || l.DstY != cy) continue;
      // Only a jump the wave could make: from a location with the portal bit.
      if (map.HasBuildings(l.SrcX, l.SrcY, kPortal) == 0) continue;
      const std::int32_t v = map.Route(l.SrcX, l.SrcY);
      if (v >= -1) continue;
      map.Route(l.SrcX, l.SrcY) = 0;
      if (v - 30 > best) {
        chosen = true;
        bx = l.SrcX;
        by = l.SrcY;
        best = v - 30;
      }
    }
    if (!chosen) {
      lost = true;
      break;
    }
    cx = bx;
    cy = by;
    map.Route(cx, cy) = -1;
    way.push_back({cx, cy});
  }
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      if (map.Route(x, y) != -1) map.Route(x, y) = 0;
    }
  }

  if (endTime <= 0) {
    SetAll(map, 0);
    result.status = RouteStatus::kNotReached;
    return result;
  }
  result.time = endTime;
  if (lost) {
    SetAll(map, 0);
    result.status = RouteStatus::kWalkBroken;
    return result;
  }
  std::reverse(way.begin(), way.end());
  result.route = way;
  result.status = RouteStatus::kFound;
  return result;
}

}  // namespace veldmap::test
