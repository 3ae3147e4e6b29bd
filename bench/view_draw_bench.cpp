#include <benchmark/benchmark.h>

#include <QPainter>

#include <memory>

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

// The settings of a first run, with everything the views can draw switched on.
TMapParams Params() {
  TMapParams p;
  veldmap::SetDefaultParams(p);
  p.ShowGrid = 1;
  p.ShowRoads = 1;
  p.ShowMiniGrid = 1;
  p.ShowMiniRoad = 1;
  p.Danger = 7;
  p.MiniDanger = 7;
  return p;
}

struct World {
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  TMapParams params = Params();
  MapView view;
  World() {
    veldmap::bench::FillFullyPopulated(*map);
    // Every fourth location carries a route mark, so the route icon is drawn too.
    for (int x = -180; x <= 180; ++x) {
      for (int y = -180; y <= 180; ++y) map->Route(x, y) = (x + y) % 4 == 0 ? 1 : 0;
    }
    view.BuildPalette(params);
  }
};

World& TheWorld() {
  veldmap::EnsureGuiApplication();
  static World* world = new World();
  return *world;
}

ViewState Window(int scale) {
  ViewState s;
  s.Scale = scale;
  s.clientWidth = 1920;
  s.clientHeight = 1080;
  return s;
}

void BM_DrawMap(benchmark::State& st) {
  World& w = TheWorld();
  const ViewState s = Window(static_cast<int>(st.range(0)));
  w.view.DrawMap(*w.map, w.params, s);  // the labels are rendered once, on the first drawing
  for (auto _ : st) {
    w.view.DrawMap(*w.map, w.params, s);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawMap)->Arg(20)->Arg(15)->Unit(benchmark::kMillisecond);

// The same window on a screen of twice the pixel density: 3840 x 2160 device pixels.
void BM_DrawMapSharp(benchmark::State& st) {
  World& w = TheWorld();
  const ViewState s = Window(static_cast<int>(st.range(0)));
  w.view.SetDevicePixelRatio(2);
  w.view.DrawMap(*w.map, w.params, s);
  for (auto _ : st) {
    w.view.DrawMap(*w.map, w.params, s);
    benchmark::ClobberMemory();
  }
  w.view.SetDevicePixelRatio(1);
}
BENCHMARK(BM_DrawMapSharp)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_BuildMiniMap(benchmark::State& st) {
  World& w = TheWorld();
  for (auto _ : st) {
    w.view.BuildMiniMap(*w.map, w.params);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildMiniMap)->Unit(benchmark::kMillisecond);

void BM_BuildPalette(benchmark::State& st) {
  World& w = TheWorld();
  for (auto _ : st) {
    w.view.BuildPalette(w.params);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildPalette)->Unit(benchmark::kMillisecond);

// The overlay of one tick painted over the map with 50 portals in view (a fresh world where
// only they have the portal bit): what the main map repaints after a tick.
void BM_OverlayTick(benchmark::State& st) {
  veldmap::EnsureGuiApplication();
  auto map = std::make_unique<TMap>();
  for (int k = 0; k < 50; ++k) map->SetBuildings(-25 + k, (k % 10) - 5, veldmap::kPortal);
  const TMapParams params = Params();
  MapView view;
  view.BuildPalette(params);
  ViewState s = Window(20);
  view.DrawMap(*map, params, s);
  QImage shown = view.ComposeMainMap(*map, s);
  for (auto _ : st) {
    const QRegion before = view.OverlayRegion(*map, s);
    s.FrameCounter = veldmap::NextFrameCounter(s.FrameCounter);
    const QRect part = (before + view.OverlayRegion(*map, s)).boundingRect();
    view.ComposeMainMapPart(*map, s, part, shown);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OverlayTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
