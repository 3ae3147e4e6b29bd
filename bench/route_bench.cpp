// The route search against the plain sweep it reproduces, on a fully populated map: ends 170
// locations apart, and an end inside a wide belt of slow locations that the wave cannot cross
// in its 2000 sweeps.
#include <benchmark/benchmark.h>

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

template <typename Search>
void Run(benchmark::State& state, TMap& map, const Ends& e, bool reachable, Search search) {
  RouteResult r;
  for (auto _ : state) {
    r = search(map, e.x1, e.y1, e.x2, e.y2, RouteProgress{});
    benchmark::DoNotOptimize(r);
  }
  if (r.Reached() != reachable) state.SkipWithError("unexpected outcome");
  state.counters["sweeps"] = r.sweeps;
  state.counters["time_s"] = r.time;
  state.counters["route_len"] = static_cast<double>(r.route.size());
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

BENCHMARK(BM_RouteFast_Far)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_Far)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFast_Unreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSweep_Unreachable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldmap

BENCHMARK_MAIN();
