// The live clan map's pieces under the window: what one edit costs the window's thread (its
// sightings made and kept in the local queue), what a Sync costs the thread that makes them
// durable, and who saw each location last worked out from a clan's view of the whole world.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clan/deviceid.h"
#include "clan/editsightings.h"
#include "clan/localqueue.h"
#include "clan/mapsightings.h"
#include "clan/newest.h"
#include "clan/view.h"
#include "model/mapcontent.h"
#include "model/tmap.h"
#include "support/populate.h"

namespace veldmap::bench {
namespace {

using clan::LocalQueue;
using clan::Sighting;

const std::string kDevice(32, 'a');
const std::string kStore = "host=clan.example dbname=north user=anna";
constexpr std::int64_t kSeenAt = 1796119200000;  // 2026-12-01T10:00:00.000Z

// A folder of its own on the disk the queue would live on (the temporary folder here), with a
// device-sequences file as the command line leaves it.
class Folder {
 public:
  Folder()
      : path_((std::filesystem::temp_directory_path() /
               ("veldmap-clan-live-bench-" + std::to_string(getpid())))
                  .string()) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    if (clan::WriteSequences(path_, {{"anna", 10}, {"boris", 3}})) std::exit(1);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string Queue() const { return path_ + "/" + clan::kQueueFile; }

 private:
  std::string path_;
};

std::unique_ptr<LocalQueue> OpenOrDie(const std::string& path) {
  Message error;
  std::unique_ptr<LocalQueue> queue = LocalQueue::Open(path, error);
  if (!queue) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::exit(1);
  }
  return queue;
}

// One edit of the inspector: the terrain of an unexplored location set, which also gives it the
// default barrier, and a line typed into its description: three sightings.
std::vector<Sighting> OneEdit(int i, clan::Recorder& recorder) {
  const std::int32_t x = i % 359 - 179;
  const std::int32_t y = (i / 359) % 359 - 179;
  LocationContent before;
  LocationContent after;
  after.Ground = 2;
  after.Barrier = 5;
  after.Lines = std::string("Portal to [12/-40]") + '\0';
  return clan::SightingsOfChange(x, y, before, after, recorder, kSeenAt + i);
}

// The window's thread: one edit's sightings made and added to the queue (one commit, no wait for
// the disk), while another thread syncs the queue once a second, as the session does.
void BM_QueueAddOneEdit(benchmark::State& state) {
  const Folder folder;
  const std::unique_ptr<LocalQueue> queue = OpenOrDie(folder.Queue());
  std::atomic<bool> stop{false};
  std::thread syncer([&] {
    const std::unique_ptr<LocalQueue> other = OpenOrDie(folder.Queue());
    while (!stop) {
      for (int i = 0; i < 100 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Message m = other->Sync()) std::fprintf(stderr, "%s\n", m->c_str());
    }
  });
  clan::Recorder recorder{"anna", kDevice, 1};
  int i = 0;
  for (auto _ : state) {
    std::vector<Sighting> edit = OneEdit(i++, recorder);
    if (Message m = queue->Add(kStore, edit)) state.SkipWithError(m->c_str());
  }
  stop = true;
  syncer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueAddOneEdit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The thread that makes the queue durable: one Sync after a second's worth of edits (arg: how
// many edits came since the last one).
void BM_QueueSync(benchmark::State& state) {
  const Folder folder;
  const std::unique_ptr<LocalQueue> window = OpenOrDie(folder.Queue());
  const std::unique_ptr<LocalQueue> syncer = OpenOrDie(folder.Queue());
  clan::Recorder recorder{"anna", kDevice, 1};
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int64_t n = 0; n < state.range(0); ++n) {
      std::vector<Sighting> edit = OneEdit(i++, recorder);
      if (Message m = window->Add(kStore, edit)) state.SkipWithError(m->c_str());
    }
    state.ResumeTiming();
    if (Message m = syncer->Sync()) state.SkipWithError(m->c_str());
  }
}
BENCHMARK(BM_QueueSync)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A clan's view of the whole world: every location explored, every shared layer and a line on
// each (902,167 sightings), by two players.
const clan::ClanView& WorldView() {
  static const clan::ClanView view = [] {
    auto map = std::make_unique<TMap>();
    FillFullyPopulated(*map);
    for (std::int32_t x = clan::kMinSightingCoord; x <= clan::kMaxSightingCoord; ++x) {
      for (std::int32_t y = clan::kMinSightingCoord; y <= clan::kMaxSightingCoord; ++y) {
        if (map->GetTerrain(x, y) == 0) map->SetTerrain(x, y, 1 + (x + y + 400) % 3);
        map->Descriptions(x, y).Assign(
            {"Location " + std::to_string(x) + "/" + std::to_string(y) + " about forty chars"});
      }
    }
    clan::ClanView own;
    clan::ClanView world;
    clan::Recorder anna{"anna", kDevice, 1};
    clan::Recorder boris{"boris", std::string(32, 'b'), 1};
    clan::MapReport report;
    for (const Sighting& s : clan::SightingsOfMap(*map, own, anna, kSeenAt, report)) world.Apply(s);
    // Boris saw every third location a day later.
    map->Clear();
    FillFullyPopulated(*map);
    clan::ClanView borisOwn;
    for (Sighting& s : clan::SightingsOfMap(*map, borisOwn, boris, kSeenAt, report)) {
      if ((s.x + s.y) % 3 != 0) continue;
      s.seenAt += 86400000;
      world.Apply(s);
    }
    return world;
  }();
  return view;
}

// Who saw each location last, built from the view (what joining a clan does once).
void BM_NewestFromWorldView(benchmark::State& state) {
  const clan::ClanView& view = WorldView();
  for (auto _ : state) {
    const clan::NewestSightings newest(view);
    benchmark::DoNotOptimize(newest.Seen(0, 0));
  }
  state.counters["sightings"] = static_cast<double>(view.Size());
}
BENCHMARK(BM_NewestFromWorldView)->Unit(benchmark::kMillisecond);

// The age tint's input and the "what is new" list over the whole world.
void BM_NewestGridAndNews(benchmark::State& state) {
  const clan::NewestSightings newest(WorldView());
  for (auto _ : state) {
    benchmark::DoNotOptimize(newest.SeenAtGrid());
    benchmark::DoNotOptimize(newest.NewsSince("anna", kSeenAt));
  }
}
BENCHMARK(BM_NewestGridAndNews)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldmap::bench

BENCHMARK_MAIN();
