// The clan map's SQLite store: a push of a full map (every location explored, every shared layer,
// a line on each), a new player's first pull of a clan map of the whole world into a map (time
// and the peak memory of the process that pulls), and single edits, one transaction each.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clan/mapsightings.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clan/view.h"
#include "model/tmap.h"
#include "support/populate.h"

namespace veldmap::bench {
namespace {

using clan::Layer;
using clan::Sighting;

constexpr const char* kPullChild = "--clan-pull-child";
const std::string kDevice(32, 'a');
constexpr std::int64_t kSeenAt = 1796119200000;  // 2026-12-01T10:00:00.000Z

// A map with every location explored, every layer set and one line of about 40 characters on
// each location: 128,881 locations, 902,167 sightings.
std::unique_ptr<TMap> FullMap() {
  auto map = std::make_unique<TMap>();
  FillFullyPopulated(*map);
  for (std::int32_t x = clan::kMinSightingCoord; x <= clan::kMaxSightingCoord; ++x) {
    for (std::int32_t y = clan::kMinSightingCoord; y <= clan::kMaxSightingCoord; ++y) {
      if (map->GetTerrain(x, y) == 0) map->SetTerrain(x, y, 1 + (x + y + 400) % 3);
      map->Descriptions(x, y).Assign(
          {"Location " + std::to_string(x) + "/" + std::to_string(y) + " about forty chars"});
    }
  }
  return map;
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("veldmap-clan-bench-" + std::to_string(getpid()) + "-" + name))
      .string();
}

void RemoveDb(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ec);
  }
}

std::unique_ptr<clan::Store> OpenOrDie(const std::string& path, clan::OpenMode mode) {
  Message error;
  std::unique_ptr<clan::Store> store = clan::OpenStore(path, mode, error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::exit(1);
  }
  return store;
}

// What `clan push` does with one map: the player's own word read, the map turned into sightings,
// all of them inserted in one transaction.
void Push(clan::Store& store, const TMap& map, const std::string& player, std::int64_t seenAt,
          clan::InsertCounts& counts) {
  clan::ClanView own;
  clan::SkipCount skipped;
  if (Message m = store.ReadOwn(player, own, skipped)) std::fprintf(stderr, "%s\n", m->c_str());
  clan::Recorder recorder{player, kDevice, 1};
  clan::MapReport report;
  const std::vector<Sighting> sightings = clan::SightingsOfMap(map, own, recorder, seenAt, report);
  if (Message m = store.Insert(sightings, counts)) std::fprintf(stderr, "%s\n", m->c_str());
}

void BM_PushFullMap(benchmark::State& state) {
  const std::unique_ptr<TMap> map = FullMap();
  const std::string path = TempPath("push.db");
  clan::InsertCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDb(path);
    OpenOrDie(path, clan::OpenMode::kInit).reset();
    counts = {};
    state.ResumeTiming();
    std::unique_ptr<clan::Store> store = OpenOrDie(path, clan::OpenMode::kExisting);
    Push(*store, *map, "anna", kSeenAt, counts);
  }
  state.counters["sightings"] = static_cast<double>(counts.added);
  RemoveDb(path);
}
BENCHMARK(BM_PushFullMap)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A clan file covering the whole world with a log of 1,000,000 sightings: one player's full map,
// then 97,833 single edits of seven others at random locations, made once and removed at exit.
struct WholeWorld {
  WholeWorld() : path(TempPath("world.db")) {
    RemoveDb(path);
    std::unique_ptr<clan::Store> store = OpenOrDie(path, clan::OpenMode::kInit);
    clan::InsertCounts counts;
    Push(*store, *FullMap(), "anna", kSeenAt, counts);
    std::mt19937 random(7);
    std::vector<Sighting> edits;
    const std::int64_t others = 1000000 - static_cast<std::int64_t>(counts.added);
    for (std::int64_t i = 0; i < others; ++i) {
      const auto coord = [&] { return static_cast<std::int32_t>(random() % 359) - 179; };
      const auto layer = static_cast<Layer>(random() % 6);
      const std::string player = "player" + std::to_string(i % 7);
      edits.push_back({player,
                       kDevice,
                       i / 7 + 1,
                       coord(),
                       coord(),
                       layer,
                       static_cast<std::int32_t>(random() % 4),
                       {},
                       kSeenAt + 1000 + i});
    }
    if (Message m = store->Insert(edits, counts)) std::fprintf(stderr, "%s\n", m->c_str());
    sightings = counts.added;
  }
  ~WholeWorld() { RemoveDb(path); }
  WholeWorld(const WholeWorld&) = delete;
  WholeWorld& operator=(const WholeWorld&) = delete;

  std::string path;
  std::size_t sightings = 0;
};

const WholeWorld& World() {
  static const WholeWorld world;
  return world;
}

// The pull, in a process of its own started afresh (so that its peak memory is the pull's own):
// the store opened, its view read and laid over a new map. Writes the nanoseconds it took.
int PullChild(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<clan::Store> store = OpenOrDie(path, clan::OpenMode::kExisting);
  clan::ClanView view;
  clan::SkipCount skipped;
  if (Message m = store->ReadView(view, skipped)) {
    std::fprintf(stderr, "%s\n", m->c_str());
    return 1;
  }
  auto map = std::make_unique<TMap>();
  clan::LayOver(view, *map);
  const auto took = std::chrono::steady_clock::now() - start;
  // The process's own peak: a child's ru_maxrss starts from its parent's at the fork.
  long peakKib = -1;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  for (char line[256]; status != nullptr && std::fgets(line, sizeof line, status) != nullptr;) {
    if (std::sscanf(line, "VmHWM: %ld", &peakKib) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  std::printf(
      "%lld %zu %ld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()),
      view.Size(), peakKib);
  return 0;
}

void BM_FirstPullOfTheWholeWorld(benchmark::State& state) {
  const WholeWorld& world = World();
  double peakMb = 0;
  double rows = 0;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) state.SkipWithError("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", "clan_bench", kPullChild, world.path.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long ns = 0;
    std::size_t held = 0;
    long peakKib = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lld %zu %ld", &ns, &held, &peakKib) != 3 || peakKib < 0) {
      state.SkipWithError("the pulling process failed");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    peakMb = std::max(peakMb, static_cast<double>(peakKib) / 1024.0);
    rows = static_cast<double>(held);
  }
  state.counters["max_rss_MiB"] = peakMb;
  state.counters["view_rows"] = rows;
  state.counters["log"] = static_cast<double>(world.sightings);
}
BENCHMARK(BM_FirstPullOfTheWholeWorld)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// Single edits, one sighting and one transaction each, on a clan file of the whole world.
void BM_SingleEdits(benchmark::State& state) {
  const WholeWorld& world = World();
  std::unique_ptr<clan::Store> store = OpenOrDie(world.path, clan::OpenMode::kExisting);
  const std::string device(32, 'e');
  std::int64_t sequence = 0;
  std::int64_t highest = 0;
  if (Message m = store->HighestSequence("editor", device, highest)) state.SkipWithError("read");
  sequence = highest;
  std::mt19937 random(11);
  for (auto _ : state) {
    ++sequence;
    const auto coord = [&] { return static_cast<std::int32_t>(random() % 359) - 179; };
    clan::InsertCounts counts;
    const Message m = store->Insert({{"editor",
                                      device,
                                      sequence,
                                      coord(),
                                      coord(),
                                      Layer::kMonsters,
                                      static_cast<std::int32_t>(random() % 256),
                                      {},
                                      kSeenAt + 10000000 + sequence}},
                                    counts);
    if (m || counts.added != 1) state.SkipWithError("insert");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SingleEdits)->Unit(benchmark::kMillisecond)->Iterations(500)->UseRealTime();

// A batch of edits as a sender gathers them: 2,000 single sightings in one transaction.
void BM_BatchOfEdits(benchmark::State& state) {
  const WholeWorld& world = World();
  std::unique_ptr<clan::Store> store = OpenOrDie(world.path, clan::OpenMode::kExisting);
  const std::string device(32, 'f');
  std::int64_t sequence = 0;
  if (Message m = store->HighestSequence("batcher", device, sequence)) state.SkipWithError("read");
  std::mt19937 random(13);
  const auto batchSize = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Sighting> batch;
    for (std::size_t i = 0; i < batchSize; ++i) {
      ++sequence;
      const auto coord = [&] { return static_cast<std::int32_t>(random() % 359) - 179; };
      batch.push_back({"batcher",
                       device,
                       sequence,
                       coord(),
                       coord(),
                       Layer::kMonsters,
                       static_cast<std::int32_t>(random() % 256),
                       {},
                       kSeenAt + 20000000 + sequence});
    }
    state.ResumeTiming();
    clan::InsertCounts counts;
    if (store->Insert(batch, counts) || counts.added != batchSize) state.SkipWithError("insert");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batchSize));
}
BENCHMARK(BM_BatchOfEdits)
    ->ArgName("sightings")
    ->Arg(40)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

}  // namespace
}  // namespace veldmap::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], veldmap::bench::kPullChild) == 0) {
    return veldmap::bench::PullChild(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
