// The clan map's stores: a push of a full map (every location explored, every shared layer, a line
// on each), a new player's first pull of a clan map of the whole world into a map (time and the
// peak memory of the process that pulls), and single edits, one transaction each. Every case runs
// on a SQLite file; with VELDMAP_BENCH_PG set to a PostgreSQL superuser's conninfo
// ("host=... port=... user=... dbname=postgres"), each also runs on that server, in a database
// the bench makes and drops (with the clan's roles), a player pushing under its own role.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clan/mapsightings.h"
#include "clan/pgstore.h"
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

// Where a case's clan map lives: a SQLite file in the temporary folder, or a database of its own
// on the PostgreSQL server the environment names.
class Place {
 public:
  explicit Place(std::string server = {}) : server_(std::move(server)) {}
  bool postgres() const { return !server_.empty(); }
  const char* label() const { return postgres() ? "postgres" : "sqlite"; }

  // A fresh place without a clan map; the address of its admin.
  std::string Make(const std::string& name) const {
    Drop(name);
    if (!postgres()) return TempPath(name + ".db");
    Server("CREATE DATABASE " + Database(name));
    return server_ + " dbname=" + Database(name);
  }
  void Drop(const std::string& name) const {
    if (!postgres()) {
      RemoveDb(TempPath(name + ".db"));
      return;
    }
    const std::string db = Database(name);
    Server("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    for (const std::string& role :
         {db + "_" + kPlayer, db + ".owner", db + ".members", db + ".relays"}) {
      Server("DROP ROLE IF EXISTS \"" + role + "\"");
    }
  }
  // The address `player` pushes through: on PostgreSQL a role of its own, made here.
  std::string Player(const std::string& name, const std::string& admin) const {
    if (!postgres()) return admin;
    if (Message m = clan::AddPlayer(admin, kPlayer, kPassword, false)) Die(*m);
    return admin + " user=" + clan::PlayerRole(Database(name), kPlayer) + " password=" + kPassword;
  }

  static constexpr const char* kPlayer = "anna";

 private:
  static constexpr const char* kPassword = "bench-password";
  [[noreturn]] static void Die(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::exit(1);
  }
  static std::string Database(const std::string& name) {
    return "veldmap_bench_" + std::to_string(getpid()) + "_" + name;
  }
  void Server(const std::string& sql) const {
    PGconn* c = PQconnectdb(server_.c_str());
    if (PQstatus(c) != CONNECTION_OK) Die(std::string("VELDMAP_BENCH_PG: ") + PQerrorMessage(c));
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string error = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) Die(sql + ": " + error);
  }

  std::string server_;
};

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

void BM_PushFullMap(benchmark::State& state, const Place& place) {
  const std::unique_ptr<TMap> map = FullMap();
  clan::InsertCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string admin = place.Make("push");
    OpenOrDie(admin, clan::OpenMode::kInit).reset();
    const std::string address = place.Player("push", admin);
    counts = {};
    state.ResumeTiming();
    std::unique_ptr<clan::Store> store = OpenOrDie(address, clan::OpenMode::kExisting);
    Push(*store, *map, Place::kPlayer, kSeenAt, counts);
    state.PauseTiming();
    store.reset();
    place.Drop("push");
    state.ResumeTiming();
  }
  state.counters["sightings"] = static_cast<double>(counts.added);
}

// A clan map covering the whole world with a log of 1,000,000 sightings: one player's full map,
// then 97,833 single edits of seven others at random locations, made once and removed at exit.
struct WholeWorld {
  explicit WholeWorld(const Place& where) : place(where), path(place.Make("world")) {
    OpenOrDie(path, clan::OpenMode::kInit).reset();
    clan::InsertCounts counts;
    {
      std::unique_ptr<clan::Store> store =
          OpenOrDie(place.Player("world", path), clan::OpenMode::kExisting);
      Push(*store, *FullMap(), Place::kPlayer, kSeenAt, counts);
    }
    // The others' edits come through the admin (a relay on the server).
    std::unique_ptr<clan::Store> store = OpenOrDie(path, clan::OpenMode::kExisting);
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
  ~WholeWorld() { place.Drop("world"); }
  WholeWorld(const WholeWorld&) = delete;
  WholeWorld& operator=(const WholeWorld&) = delete;

  Place place;
  std::string path;  // the admin's address
  std::size_t sightings = 0;
};

// One whole world per kind of store, made when a case first needs it.
const WholeWorld& World(const Place& place) {
  static std::map<std::string, std::unique_ptr<WholeWorld>> worlds;
  std::unique_ptr<WholeWorld>& world = worlds[place.label()];
  if (!world) world = std::make_unique<WholeWorld>(place);
  return *world;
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

void BM_FirstPullOfTheWholeWorld(benchmark::State& state, const Place& place) {
  const WholeWorld& world = World(place);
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

// Single edits, one sighting and one transaction each, on a clan map of the whole world.
void BM_SingleEdits(benchmark::State& state, const Place& place) {
  const WholeWorld& world = World(place);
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

// A batch of edits as a sender gathers them: 2,000 single sightings in one transaction.
void BM_BatchOfEdits(benchmark::State& state, const Place& place) {
  const WholeWorld& world = World(place);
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
// Every case on each kind of store: SQLite always, PostgreSQL when a server is given.
void RegisterCases() {
  static std::vector<Place> places{Place()};
  if (const char* server = std::getenv("VELDMAP_BENCH_PG"); server != nullptr && *server != 0) {
    places.emplace_back(server);
  }
  for (const Place& place : places) {
    const std::string label = std::string("/") + place.label();
    benchmark::RegisterBenchmark(("BM_PushFullMap" + label).c_str(), BM_PushFullMap, place)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_FirstPullOfTheWholeWorld" + label).c_str(),
                                 BM_FirstPullOfTheWholeWorld, place)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark(("BM_SingleEdits" + label).c_str(), BM_SingleEdits, place)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(500)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_BatchOfEdits" + label).c_str(), BM_BatchOfEdits, place)
        ->ArgName("sightings")
        ->Arg(40)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20)
        ->UseRealTime();
  }
}

}  // namespace
}  // namespace veldmap::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], veldmap::bench::kPullChild) == 0) {
    return veldmap::bench::PullChild(argv[2]);
  }
  veldmap::bench::RegisterCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
