// The age tint: the main map drawn with and without it, and the age classes taken from a clan
// view that has seen the whole world.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "clan/age.h"
#include "clan/sighting.h"
#include "clan/view.h"
#include "model/tmap.h"
#include "settings/mapparams.h"
#include "support/populate.h"
#include "view/guiapp.h"
#include "view/mapview.h"

namespace {

using veldmap::MapView;
using veldmap::TMap;
using veldmap::TMapParams;
using veldmap::ViewState;

// The settings of a first run, with everything the main map can draw switched on.
TMapParams Params() {
  TMapParams p;
  veldmap::SetDefaultParams(p);
  p.ShowGrid = 1;
  p.ShowRoads = 1;
  p.ShowMiniGrid = 1;
  p.ShowMiniRoad = 1;
  p.Danger = 7;
  return p;
}

// Every location explored and of one of the five classes, neighbours of different ones: the
// tint on every square, as many tinted textures in use as there can be.
std::vector<std::uint8_t> MixedClasses() {
  std::vector<std::uint8_t> classes(veldmap::kLocations);
  for (int i = 0; i < veldmap::kLocations; ++i) {
    classes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + (i * 7 + i / 361) % 5);
  }
  return classes;
}

struct World {
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  TMapParams params = Params();
  MapView view;
  World() {
    veldmap::bench::FillFullyPopulated(*map);
    view.BuildPalette(params);
  }
};

World& TheWorld() {
  veldmap::EnsureGuiApplication();
  static World* world = new World();
  return *world;
}

ViewState Window() {
  ViewState s;
  s.Scale = 20;
  s.clientWidth = 1920;
  s.clientHeight = 1080;
  return s;
}

// A repaint of the whole main map at 1920 x 1080, scale 20: range(0) 1 with the tint, 0 without.
void BM_DrawMapAged(benchmark::State& st) {
  World& w = TheWorld();
  const ViewState s = Window();
  w.view.SetAgeClasses(st.range(0) != 0 ? MixedClasses() : std::vector<std::uint8_t>());
  // The labels, the legend and the tinted textures are made once, on the first drawing.
  w.view.DrawMap(*w.map, w.params, s);
  for (auto _ : st) {
    w.view.DrawMap(*w.map, w.params, s);
    benchmark::ClobberMemory();
  }
  w.view.SetAgeClasses({});
}
BENCHMARK(BM_DrawMapAged)->ArgName("tint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The mini-map built whole, with and without the tint.
void BM_BuildMiniMapAged(benchmark::State& st) {
  World& w = TheWorld();
  w.view.SetAgeClasses(st.range(0) != 0 ? MixedClasses() : std::vector<std::uint8_t>());
  for (auto _ : st) {
    w.view.BuildMiniMap(*w.map, w.params);
    benchmark::ClobberMemory();
  }
  w.view.SetAgeClasses({});
}
BENCHMARK(BM_BuildMiniMapAged)->ArgName("tint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The classes of every location from a clan view where three players saw every layer of every
// location (the six value layers and a line): NewestSeenAt, then AgeClasses.
void BM_AgeClassesOfAWholeWorld(benchmark::State& st) {
  using veldmap::clan::Layer;
  veldmap::clan::ClanView view;
  const std::int64_t now = *veldmap::clan::ParseTime("2026-12-01T10:00:00Z");
  const char* players[] = {"anna", "boris", "vera"};
  std::int64_t sequence = 0;
  for (int x = veldmap::clan::kMinSightingCoord; x <= veldmap::clan::kMaxSightingCoord; ++x) {
    for (int y = veldmap::clan::kMinSightingCoord; y <= veldmap::clan::kMaxSightingCoord; ++y) {
      const char* player = players[(x + y + 400) % 3];
      const std::int64_t seenAt = now - ((x * 31 + y * 17 + 100000) % 200) * 86400000LL;
      for (const Layer layer : veldmap::clan::kValueLayers) {
        view.Apply({player, std::string(32, 'a'), ++sequence, x, y, layer, 1, {}, seenAt});
      }
      view.Apply({player, std::string(32, 'a'), ++sequence, x, y, Layer::kLine, 1, "line", seenAt});
    }
  }
  for (auto _ : st) {
    std::vector<std::uint8_t> classes =
        veldmap::clan::AgeClasses(veldmap::clan::NewestSeenAt(view), now);
    benchmark::DoNotOptimize(classes.data());
  }
}
BENCHMARK(BM_AgeClassesOfAWholeWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
