// The route search against the plain sweep it reproduces, on a fully populated map: ends 170
// locations apart, and an end inside a wide belt of slow locations that the wave cannot cross
// in its 2000 sweeps; the same ends with every choice on, through eight points to pass, and the
// way to the nearest unexplored location.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "route/route.h"
#include "support/populate.h"
#include "support/routereference.h"

namespace veldmap {
namespace {

struct Ends {
  int x1, y1, x2, y2;
};
constexpr Ends kFar{-85, 20, 85, -20};
constexpr Ends kWalledIn{150, 150, 0, 0};
// 120 locations apart: round the closed locations the way must still arrive within 60000 s.
constexpr Ends kChoices{-60, 15, 60, -15};
constexpr int kBeltRadius = 90;  // 90 steps of 750 s: more than the wave's 60000 s

// The populated map as it is, no portal link on it.
TMap& PopulatedMap() {
  static std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>();
    bench::FillFullyPopulated(*m);
    m->Portals.clear();
    return m;
  }();
  return *map;
}

// The same map with the end at (0, 0) walled in by locations without road and with barrier 8.
TMap& WalledInMap() {
  static std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>();
    bench::FillFullyPopulated(*m);
    m->Portals.clear();
    for (int x = -kBeltRadius; x <= kBeltRadius; ++x) {
      for (int y = -kBeltRadius; y <= kBeltRadius; ++y) {
        if (x == 0 && y == 0) continue;
        m->SetRoads(x, y, 0);
        m->SetBarrier(x, y, 8);
      }
    }
    return m;
  }();
  return *map;
}

// Every location explored, monsters on about a third of them and radiation 0..125 at random.
TMap& ChoicesMap() {
  static std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>();
    bench::FillFullyPopulated(*m);
    m->Portals.clear();
    std::uint32_t seed = 777;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) & 0xFFFF;
    };
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) {
        if (m->GetTerrain(x, y) == kTerrainOther) m->SetTerrain(x, y, 1 + next() % 3);
        m->SetMonsters(x, y, next() % 3 == 0 ? 1 + next() % 255 : 0);
        m->SetRadiation(x, y, next() % 126);
      }
    }
    return m;
  }();
  return *map;
}

// Every choice on; limits that leave a little more than half the map open, so that a route
// exists.
RouteOptions EveryChoice() {
  RouteOptions o;
  o.maxRadiation = 115;
  o.maxBarrier = 115;
  o.noMonsters = true;
  o.exploredOnly = true;
  o.noPortals = true;
  return o;
}

// Eight points to pass between the far ends, to and fro across the way.
RouteOptions EightPoints() {
  RouteOptions o;
  for (int k = 1; k <= 8; ++k) o.via.push_back({-85 + 19 * k, k % 2 == 0 ? 40 : -40});
  return o;
}

// The populated map, every location explored but for a square 40 locations wide whose near side
// lies 100 locations from (0, 0).
TMap& HoleMap() {
  static std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>();
    bench::FillFullyPopulated(*m);
    m->Portals.clear();
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) {
        const bool hole = x >= 100 && x < 140 && y >= -20 && y < 20;
        if (hole) {
          m->SetTerrain(x, y, kTerrainOther);
        } else if (m->GetTerrain(x, y) == kTerrainOther) {
          m->SetTerrain(x, y, kTerrainGrass);
        }
      }
    }
    return m;
  }();
  return *map;
}

void Report(benchmark::State& state, const RouteResult& r, bool reachable) {
  if (r.Reached() != reachable) state.SkipWithError("unexpected outcome");
  state.counters["sweeps"] = r.sweeps;
  state.counters["time_s"] = r.time;
  state.counters["route_len"] = static_cast<double>(r.route.size());
}

using Search = RouteResult (*)(TMap&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               const RouteProgress&);

void Run(benchmark::State& state, TMap& map, const Ends& e, bool reachable, Search search) {
  RouteResult r;
  for (auto _ : state) {
    r = search(map, e.x1, e.y1, e.x2, e.y2, RouteProgress{});
    benchmark::DoNotOptimize(r);
  }
  Report(state, r, reachable);
}

// The search with choices, fast or plain, to an end or to the nearest unexplored location.
void RunChoices(benchmark::State& state, TMap& map, RouteLocation start, const RouteGoal& goal,
                const RouteOptions& options, bool plain) {
  RouteResult r;
  for (auto _ : state) {
    if (plain) {
      r = test::ReferenceRoute(map, start, goal, options);
    } else if (goal.nearestUnexplored) {
      r = FindNearestUnexplored(map, start.x, start.y, options);
    } else {
      r = FindRoute(map, start.x, start.y, goal.x, goal.y, options);
    }
    benchmark::DoNotOptimize(r);
  }
  Report(state, r, true);
}

void BM_RouteFast_Far(benchmark::State& state) {
  Run(state, PopulatedMap(), kFar, true, FindRoute);
}
void BM_RouteSweep_Far(benchmark::State& state) {
  Run(state, PopulatedMap(), kFar, true, test::ReferenceRoute);
}
void BM_RouteFast_Unreachable(benchmark::State& state) {
  Run(state, WalledInMap(), kWalledIn, false, FindRoute);
}
void BM_RouteSweep_Unreachable(benchmark::State& state) {
  Run(state, WalledInMap(), kWalledIn, false, test::ReferenceRoute);
}

void BM_RouteFast_EveryChoice(benchmark::State& state) {
  RunChoices(state, ChoicesMap(), {kChoices.x1, kChoices.y1}, {kChoices.x2, kChoices.y2, false},
             EveryChoice(), false);
}
void BM_RouteSweep_EveryChoice(benchmark::State& state) {
  RunChoices(state, ChoicesMap(), {kChoices.x1, kChoices.y1}, {kChoices.x2, kChoices.y2, false},
             EveryChoice(), true);
}
void BM_RouteFast_EightPoints(benchmark::State& state) {
  RunChoices(state, PopulatedMap(), {kFar.x1, kFar.y1}, {kFar.x2, kFar.y2, false}, EightPoints(),
             false);
}
void BM_RouteSweep_EightPoints(benchmark::State& state) {
  RunChoices(state, PopulatedMap(), {kFar.x1, kFar.y1}, {kFar.x2, kFar.y2, false}, EightPoints(),
             true);
}
void BM_RouteFast_NearestUnexplored(benchmark::State& state) {
  RunChoices(state, HoleMap(), {0, 0}, {0, 0, true}, {}, false);
}
void BM_RouteSweep_NearestUnexplored(benchmark::State& state) {
  RunChoices(state, HoleMap(), {0, 0}, {0, 0, true}, {}, true);
}

BENCHMARK(BM_RouteFast_Far)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_Far)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFast_Unreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_Unreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFast_EveryChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_EveryChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFast_EightPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_EightPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFast_NearestUnexplored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_NearestUnexplored)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldmap

BENCHMARK_MAIN();
