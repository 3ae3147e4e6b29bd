// Map files and the world grid: loading, merging and saving a fully populated map, comparing and
// emptying it, and the memory such a map holds. A plain read of the same file's bytes, and a plain
// durable write of them, stand beside them for scale.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "model/tmap.h"
#include "support/populate.h"

namespace veldmap::bench {
namespace {

// A fully populated map saved once to a file in the temporary folder, removed at exit.
struct SavedMap {
  SavedMap() {
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("veldmap-core-bench-" + std::to_string(getpid())))
                                 .string();
    path = stem + ".qdm";
    scratch = stem + "-save.qdm";
    map = std::make_unique<TMap>();
    FillFullyPopulated(*map);
    std::string name;
    if (Message m = SaveToFile(*map, path, name)) error = "SaveToFile: " + *m;
  }
  ~SavedMap() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(scratch, ec);
    std::filesystem::remove(scratch + ".bak", ec);  // the saves over the scratch file keep one
  }
  std::unique_ptr<TMap> map;
  std::string path;
  std::string scratch;
  std::string error;
};

SavedMap& Saved() {
  static SavedMap saved;
  return saved;
}

void SetFileCounters(benchmark::State& state, const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return;
  state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Opening the map file: the map is cleared, then LoadFromFile reads the file into it; from the
// second iteration on the map cleared is the one loaded before, as when the player opens a map
// after the start-up load. With fresh:1 the map is a new object instead, for comparison.
void BM_LoadFromFile(benchmark::State& state) {
  SavedMap& saved = Saved();
  if (!saved.error.empty()) {
    state.SkipWithError(saved.error.c_str());
    return;
  }
  const bool fresh = state.range(0) == 1;
  auto map = std::make_unique<TMap>();
  const TMergeOptions options;
  std::string name;
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) {
      map.reset();
      map = std::make_unique<TMap>();
    } else {
      map->Clear();
    }
    state.ResumeTiming();
    if (Message m = LoadFromFile(*map, saved.path, options, name)) {
      state.SkipWithError(("LoadFromFile: " + *m).c_str());
      break;
    }
  }
  SetFileCounters(state, saved.path);
}
BENCHMARK(BM_LoadFromFile)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
  SavedMap& saved = Saved();
  if (!saved.error.empty()) {
    state.SkipWithError(saved.error.c_str());
    return;
  }
  std::string name;
  for (auto _ : state) {
    if (Message m = SaveToFile(*saved.map, saved.scratch, name)) {
      state.SkipWithError(("SaveToFile: " + *m).c_str());
      break;
    }
  }
  SetFileCounters(state, saved.scratch);
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

// The same file's bytes read into memory in one go: the floor under any loader.
void BM_ReadFileBytes(benchmark::State& state) {
  SavedMap& saved = Saved();
  if (!saved.error.empty()) {
    state.SkipWithError(saved.error.c_str());
    return;
  }
  std::string bytes;
  for (auto _ : state) {
    std::FILE* f = std::fopen(saved.path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("cannot open the saved map");
      break;
    }
    bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(saved.path)));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(bytes.data());
  }
  SetFileCounters(state, saved.path);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// The same bytes written back and flushed to the disk, as a durable save must: the floor under
// the saver.
void BM_WriteFileBytesDurably(benchmark::State& state) {
  SavedMap& saved = Saved();
  if (!saved.error.empty()) {
    state.SkipWithError(saved.error.c_str());
    return;
  }
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(saved.path)), '\0');
  if (std::FILE* f = std::fopen(saved.path.c_str(), "rb")) {
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  for (auto _ : state) {
    std::FILE* f = std::fopen(saved.scratch.c_str(), "wb");
    if (f == nullptr) {
      state.SkipWithError("cannot create the scratch file");
      break;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
  SetFileCounters(state, saved.scratch);
}
BENCHMARK(BM_WriteFileBytesDurably)->Unit(benchmark::kMillisecond);

// Merging the map's own file into it: a load over old values everywhere, with the copy taken
// before and the comparison after that tell whether the merge changed anything (it did not).
void BM_MergeMaps(benchmark::State& state) {
  SavedMap& saved = Saved();
  if (!saved.error.empty()) {
    state.SkipWithError(saved.error.c_str());
    return;
  }
  auto map = std::make_unique<TMap>();
  CopyContent(*saved.map, *map);
  const std::vector<std::string> files = {saved.path};
  for (auto _ : state) {
    const MergeResult result = MergeMaps(*map, files, TMergeOptions{});
    if (!result.messages.empty()) {
      state.SkipWithError(("MergeMaps: " + result.messages.front()).c_str());
      break;
    }
    benchmark::DoNotOptimize(result.changed);
  }
  SetFileCounters(state, saved.path);
}
BENCHMARK(BM_MergeMaps)->Unit(benchmark::kMillisecond);

// Comparing two equal fully populated maps: every layer and every line is looked at.
void BM_SameContent(benchmark::State& state) {
  SavedMap& saved = Saved();
  auto copy = std::make_unique<TMap>();
  CopyContent(*saved.map, *copy);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SameContent(*saved.map, *copy));
  }
}
BENCHMARK(BM_SameContent)->Unit(benchmark::kMillisecond);

// The portal table of a fully populated map, where about half the locations are portals with
// three lines each: every line of a portal is read.
void BM_BuildPortalLinks(benchmark::State& state) {
  SavedMap& saved = Saved();
  for (auto _ : state) {
    saved.map->BuildPortalLinks();
    benchmark::DoNotOptimize(saved.map->Portals.data());
  }
  state.counters["portals"] = static_cast<double>(saved.map->Portals.size());
}
BENCHMARK(BM_BuildPortalLinks)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state) {
  auto map = std::make_unique<TMap>();
  for (auto _ : state) {
    state.PauseTiming();
    FillFullyPopulated(*map);
    state.ResumeTiming();
    map->Clear();
  }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->Iterations(20);

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What a fully populated map holds: the object with its layers, one list per location and the
// lines' buffers ("computed_MiB"), and what the allocator hands out for all of it
// ("malloc_MiB"). Range 0 fills the map in memory, range 1 loads it from the saved file.
void BM_FullyPopulatedMemory(benchmark::State& state) {
  const bool loaded = state.range(0) == 1;
  if (loaded && !Saved().error.empty()) {
    state.SkipWithError(Saved().error.c_str());
    return;
  }
  const std::string path = loaded ? Saved().path : std::string();
  double computed = 0;
  double allocated = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto map = std::make_unique<TMap>();
    if (loaded) {
      std::string name;
      if (Message m = LoadFromFile(*map, path, TMergeOptions{}, name)) {
        state.SkipWithError(("LoadFromFile: " + *m).c_str());
        break;
      }
    } else {
      FillFullyPopulated(*map);
    }
    allocated = static_cast<double>(HeapInUse() - before);
    std::size_t bytes = sizeof(TMap) + kLocations * sizeof(DescriptionList);
    const std::size_t inlineCapacity = std::string().capacity();
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        const std::size_t capacity = map->Descriptions(x, y).Buffer().capacity();
        if (capacity > inlineCapacity) bytes += capacity + 1;
      }
    }
    computed = static_cast<double>(bytes);
  }
  state.counters["computed_MiB"] = computed / (1 << 20);
  state.counters["malloc_MiB"] = allocated / (1 << 20);
}
BENCHMARK(BM_FullyPopulatedMemory)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace veldmap::bench

BENCHMARK_MAIN();
