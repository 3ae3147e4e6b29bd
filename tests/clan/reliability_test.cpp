// What a clan map keeps when things break: a pushing client killed in the middle, two players
// writing one location at the same moment, and (PostgreSQL) the server killed under eight players.
// Written against the Store interface for any store address; each store kind is one parameter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clan/deviceid.h"
#include "clan/follower.h"
#include "clan/mapsightings.h"
#include "clan/sender.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clan/view.h"
#include "model/tmap.h"
#include "support/pgserver.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kSeenAt = 1796119200000;  // 2026-12-01T10:00:00.000Z

// A store of one kind, made afresh for a test: a SQLite file, or a database of its own on the
// test server.
class ReliabilityTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      address = temp.File("clan.db");
    } else {
#ifndef VELDMAP_PG_CONNINFO_FILE
      GTEST_SKIP() << "no PostgreSQL test server in this build (the fixture pgserver)";
#else
      std::ifstream file(VELDMAP_PG_CONNINFO_FILE);
      if (!std::getline(file, server.admin) || server.admin.empty()) {
        GTEST_SKIP() << "no PostgreSQL test server: " << VELDMAP_PG_CONNINFO_FILE;
      }
      Message error;
      if (!OpenStore(server.admin, OpenMode::kExisting, error) && error &&
          error->find("not supported by this build") != std::string::npos) {
        GTEST_SKIP() << *error;
      }
      server.socketDir = test::ConninfoValue(server.admin, "host");
      server.dataDir = test::PgServer::FindDataDir(server.socketDir);
      database = "reliability_" + std::to_string(getpid()) + "_" +
                 std::to_string(std::random_device{}() % 1000000);
      int status = 0;
      const std::string out = server.Psql("CREATE DATABASE " + database, status);
      ASSERT_EQ(status, 0) << out;
      address = server.admin + " dbname=" + database;
#endif
    }
    Message error;
    ASSERT_TRUE(OpenStore(address, OpenMode::kInit, error)) << *error;
  }
  void TearDown() override {
    if (!database.empty()) {
      int status = 0;
      server.Psql("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)", status);
    }
  }
  StoreFactory Factory() const {
    const std::string db = address;
    return [db](Message& error) { return OpenStore(db, OpenMode::kExisting, error); };
  }
  std::unique_ptr<Store> Open() const {
    Message error;
    std::unique_ptr<Store> store = OpenStore(address, OpenMode::kExisting, error);
    EXPECT_TRUE(store) << *error;
    return store;
  }
  std::vector<Sighting> LogOf(const std::string& player) const {
    std::vector<Sighting> out;
    SkipCount skipped;
    LogFilter filter;
    filter.player = player;
    EXPECT_FALSE(Open()->ReadLog(
        filter, [&](const Sighting& s) { out.push_back(s); }, skipped));
    EXPECT_EQ(skipped.total, 0u);
    return out;
  }

  test::TempDir temp;
  std::string address;
  std::string database;
  test::PgServer server;
};

// A map of 3,000 explored locations with a line on every tenth.
std::unique_ptr<TMap> SampleMap() {
  auto map = std::make_unique<TMap>();
  int made = 0;
  for (std::int32_t x = -100; x <= 100 && made < 3000; ++x) {
    for (std::int32_t y = -20; y <= 20 && made < 3000; ++y, ++made) {
      map->SetTerrain(x, y, 1 + (made % 3));
      map->SetRadiation(x, y, made % 120);
      map->SetMonsters(x, y, made % 200);
      if (made % 10 == 0) {
        map->Descriptions(x, y).Assign({"seen " + std::to_string(made)});
      }
    }
  }
  return map;
}

// What a client's push does, through a sender: the player's own word read, the map turned into
// sightings numbered after this device's numbers (kept first), sent in batches. Writes one byte
// to `acks` (when not -1) for each committed batch. The exit status of a child.
int PushThroughSender(const std::string& address, const std::string& folder, const TMap& map,
                      int acks) {
  Message error;
  std::unique_ptr<Store> store = OpenStore(address, OpenMode::kExisting, error);
  if (!store) return 10;
  Recorder recorder{"anna", {}, 1};
  if (DeviceId(folder, recorder.device)) return 11;
  std::int64_t highest = 0;
  if (store->HighestSequence("anna", recorder.device, highest)) return 12;
  std::map<std::string, std::int64_t> numbers = ReadSequences(folder);
  recorder.nextSequence = std::max(highest, numbers["anna"]) + 1;
  ClanView own;
  SkipCount skipped;
  if (store->ReadOwn("anna", own, skipped)) return 13;
  store.reset();
  MapReport report;
  std::vector<Sighting> sightings = SightingsOfMap(map, own, recorder, kSeenAt, report);
  numbers["anna"] = recorder.nextSequence - 1;
  if (WriteSequences(folder, numbers)) return 14;
  SenderOptions options;
  options.batch = 400;
  options.linger = milliseconds(1);
  Sender sender([&](Message& e) { return OpenStore(address, OpenMode::kExisting, e); }, options,
                [&](const std::vector<Sighting>&, const InsertCounts&) {
                  if (acks != -1 && write(acks, "a", 1) != 1) _exit(15);
                });
  sender.Add(std::move(sightings));
  if (!sender.Flush(milliseconds(120000))) return 16;
  return sender.Stop(milliseconds(1000)).empty() ? 0 : 17;
}

TEST_P(ReliabilityTest, AKilledPushSendsTheRestOnItsNextRunAndDoublesNothing) {
  const std::unique_ptr<TMap> map = SampleMap();
  const std::string folder = temp.File("user");
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(acks[0]);
    _exit(PushThroughSender(address, folder, *map, acks[1]));
  }
  close(acks[1]);
  // Killed once a few batches are in.
  char byte = 0;
  int committed = 0;
  while (committed < 4 && read(acks[0], &byte, 1) == 1) ++committed;
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(acks[0]);
  ASSERT_EQ(committed, 4) << "the push ended before it was killed: " << status;
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::size_t before = LogOf("anna").size();

  // What the whole map gives, sent once.
  ClanView none;
  Recorder counter{"anna", std::string(32, '0'), 1};
  MapReport report;
  const std::vector<Sighting> intended = SightingsOfMap(*map, none, counter, kSeenAt, report);
  ASSERT_LT(before, intended.size()) << "killed after the last batch";
  ASSERT_GE(before, 4u * 400u);

  const pid_t again = fork();
  ASSERT_GE(again, 0);
  if (again == 0) _exit(PushThroughSender(address, folder, *map, -1));
  ASSERT_EQ(waitpid(again, &status, 0), again);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Every cell of the map once: no sighting sent twice, none missing, every value the map's.
  const std::vector<Sighting> log = LogOf("anna");
  EXPECT_EQ(log.size(), intended.size());
  std::map<std::tuple<std::int32_t, std::int32_t, Layer, std::string>, int> cells;
  for (const Sighting& s : log) ++cells[{s.x, s.y, s.layer, s.text}];
  for (const Sighting& s : intended) {
    EXPECT_EQ((cells[{s.x, s.y, s.layer, s.text}]), 1)
        << s.x << " " << s.y << " " << LayerName(s.layer);
  }
  ClanView view;
  SkipCount skipped;
  ASSERT_FALSE(Open()->ReadView(view, skipped));
  for (const Sighting& s : intended) {
    if (s.layer == Layer::kLine) {
      ASSERT_TRUE(view.NewestLine(s.x, s.y, s.text));
    } else {
      ASSERT_TRUE(view.Newest(s.x, s.y, s.layer));
      EXPECT_EQ(view.Newest(s.x, s.y, s.layer)->value, s.value);
    }
  }
  // The numbers the killed run took are never given again.
  std::map<std::int64_t, int> numbers;
  for (const Sighting& s : log) ++numbers[s.sequence];
  EXPECT_EQ(numbers.size(), log.size());
}

// The views a player's follower holds, written out whole, so that two processes' can be compared.
std::string Describe(const ClanView& view) {
  std::ostringstream out;
  view.ForEachNewest([&](const Sighting& s) {
    out << s.x << ' ' << s.y << ' ' << LayerName(s.layer) << ' ' << s.value << ' ' << s.text << ' '
        << s.player << ' ' << s.sequence << ' ' << s.seenAt << '\n';
  });
  for (const auto& [x, y] : view.Locations()) {
    for (const std::string& line : view.Lines(x, y)) out << x << ' ' << y << " : " << line << '\n';
  }
  return out.str();
}

TEST_P(ReliabilityTest, TwoPlayersSettingOneLocationAtOnceEndWithEqualViews) {
  const std::string players[] = {"anna", "boris"};
  const std::string devices[] = {std::string(32, 'a'), std::string(32, 'b')};
  constexpr int kEdits = 600;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      Follower follower(Factory());
      std::size_t brought = 0;
      if (follower.CatchUp(brought)) _exit(20);
      follower.Start({});
      SenderOptions options;
      options.batch = 50;
      options.linger = milliseconds(1);
      Sender sender(Factory(), options);
      char byte = 0;
      if (read(go[0], &byte, 1) != 0) _exit(21);  // the parent closes it: both go at once
      // Both set the same locations' terrain, radiation and a line at the same moment, with
      // other values: the order "newest" settles it by the player's name.
      for (int i = 0; i < kEdits; ++i) {
        const auto x = static_cast<std::int32_t>(i % 200 - 100);
        const std::int64_t seq = 1 + 3 * static_cast<std::int64_t>(i);
        sender.Add({players[p], devices[p], seq, x, 7, Layer::kTerrain, 1 + p, {}, kSeenAt + i});
        sender.Add({players[p],
                    devices[p],
                    seq + 1,
                    x,
                    7,
                    Layer::kRadiation,
                    10 * (p + 1) + i % 7,
                    {},
                    kSeenAt + i});
        sender.Add({players[p], devices[p], seq + 2, x, 7, Layer::kLine, (i + p) % 2,
                    "camp " + std::to_string(i % 3), kSeenAt + i});
      }
      if (!sender.Flush(milliseconds(60000))) _exit(22);
      for (int i = 0; i < 6000; ++i) {
        if (follower.Complete(players[0], devices[0]) == 3 * kEdits &&
            follower.Complete(players[1], devices[1]) == 3 * kEdits) {
          break;
        }
        std::this_thread::sleep_for(milliseconds(10));
      }
      follower.Stop();
      std::string text;
      follower.Read([&](const ClanView& view) { text = Describe(view); });
      test::WriteBytes(temp.File(players[p] + ".view"), text);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ClanView stored;
  SkipCount skipped;
  ASSERT_FALSE(Open()->ReadView(stored, skipped));
  const std::string expected = Describe(stored);
  EXPECT_EQ(test::ReadBytes(temp.File("anna.view")), expected);
  EXPECT_EQ(test::ReadBytes(temp.File("boris.view")), expected);
  // Same moment, so the greater name wins everywhere.
  for (int i = 0; i < 200; ++i) {
    const std::optional<Sighting> terrain = stored.Newest(i - 100, 7, Layer::kTerrain);
    ASSERT_TRUE(terrain.has_value());
    EXPECT_EQ(terrain->player, "boris");
    EXPECT_EQ(terrain->value, 2);
  }
}

// The edit numbered `seq` of player `p`: the same whenever it is made again.
Sighting PlayerEdit(int p, std::int64_t seq) {
  return {"p" + std::to_string(p),
          std::string(31, 'a') + static_cast<char>('0' + p),
          seq,
          static_cast<std::int32_t>(seq % 301 - 150),
          static_cast<std::int32_t>(p * 20 - 80),
          kValueLayers[seq % 6],
          static_cast<std::int32_t>(seq % 4),
          {},
          kSeenAt + seq};
}

TEST_P(ReliabilityTest, TheServerKilledUnderEightPlayersLosesNothingAcknowledged) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a file has no server to kill";
  // A server of the test's own: killing the run's shared one would fail the tests beside it.
  const test::PgOwnServer ownServer(temp.File("pgserver"));
  ASSERT_TRUE(ownServer.ok()) << ownServer.message();
  const test::PgServer& own = ownServer.server();
  {
    int status = 0;
    const std::string out = own.Psql("CREATE DATABASE reliability", status);
    ASSERT_EQ(status, 0) << out;
    address = own.admin + " dbname=reliability";
    Message error;
    ASSERT_TRUE(OpenStore(address, OpenMode::kInit, error)) << *error;
  }
  constexpr int kPlayers = 8;
  constexpr std::int64_t kEdits = 20000;
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  std::vector<pid_t> children;
  for (int p = 1; p <= kPlayers; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(acks[0]);
      // Every acknowledged number, kept as the player learns it.
      std::ofstream acknowledged(temp.File("acks-" + std::to_string(p)));
      SenderOptions options;
      options.batch = 500;
      options.linger = milliseconds(5);
      Sender sender(Factory(), options,
                    [&](const std::vector<Sighting>& batch, const InsertCounts&) {
                      for (const Sighting& s : batch) acknowledged << s.sequence << '\n';
                      acknowledged.flush();
                      if (write(acks[1], "a", 1) != 1) _exit(31);
                    });
      for (std::int64_t seq = 1; seq <= kEdits; ++seq) {
        sender.Add(PlayerEdit(p, seq));
        if (seq % 1000 == 0) std::this_thread::sleep_for(milliseconds(20));
      }
      _exit(sender.Flush(milliseconds(180000)) ? 0 : 30);
    }
    children.push_back(pid);
  }
  close(acks[1]);
  char byte = 0;
  for (int committed = 0; committed < 40 && read(acks[0], &byte, 1) == 1;) ++committed;
  ASSERT_TRUE(own.Kill());
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(own.Restart());
  // Drain the pipe so that no player blocks on it.
  std::thread drain([&] {
    while (read(acks[0], &byte, 1) == 1) {
    }
  });
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  drain.join();
  close(acks[0]);
  for (int p = 1; p <= kPlayers; ++p) {
    const std::string player = "p" + std::to_string(p);
    std::map<std::int64_t, int> held;
    for (const Sighting& s : LogOf(player)) {
      EXPECT_EQ(s, PlayerEdit(p, s.sequence));
      ++held[s.sequence];
    }
    // The players finished: every edit is there, acknowledged or not, and once.
    EXPECT_EQ(held.size(), static_cast<std::size_t>(kEdits)) << player;
    std::ifstream acknowledged(temp.File("acks-" + std::to_string(p)));
    std::int64_t seq = 0;
    std::size_t count = 0;
    while (acknowledged >> seq) {
      ++count;
      EXPECT_EQ(held[seq], 1) << player << " " << seq;
    }
    EXPECT_GE(count, static_cast<std::size_t>(kEdits)) << player;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ReliabilityTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& kind) {
                           return kind.param;
                         });

}  // namespace
}  // namespace veldmap::clan
