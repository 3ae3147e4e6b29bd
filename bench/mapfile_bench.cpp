// Speed of the native map file: saving and loading a fully populated map.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/mapfile.h"
#include "support/populate.h"

namespace {

using veldmap::TMap;

// A fresh folder for the files of one benchmark, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldmap-bench-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void BM_SaveFullyPopulated(benchmark::State& state) {
  ScratchDir dir;
  auto map = std::make_unique<TMap>();
  veldmap::bench::FillFullyPopulated(*map);
  std::string name;
  for (auto _ : state) {
    if (veldmap::SaveToFile(*map, dir.File("map.qdm"), name)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveFullyPopulated)->Unit(benchmark::kMillisecond);

// Loads into an empty map, as the open command does; emptying the map is not timed.
void BM_LoadFullyPopulated(benchmark::State& state) {
  ScratchDir dir;
  auto map = std::make_unique<TMap>();
  veldmap::bench::FillFullyPopulated(*map);
  std::string name;
  if (veldmap::SaveToFile(*map, dir.File("map.qdm"), name)) state.SkipWithError("save failed");
  const veldmap::TMergeOptions options;
  for (auto _ : state) {
    state.PauseTiming();
    map->Clear();
    state.ResumeTiming();
    if (veldmap::LoadFromFile(*map, dir.File("map.qdm"), options, name)) {
      state.SkipWithError("load failed");
    }
  }
}
BENCHMARK(BM_LoadFullyPopulated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
