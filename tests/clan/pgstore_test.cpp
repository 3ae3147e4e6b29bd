// The PostgreSQL clan store against the tests' own server (the ctest fixture pgserver): the
// store's cases run on both stores, then what only a server has: its schema versions, its
// players' rights and the sightings from the future it refuses.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clan/log.h"
#include "clan/pgstore.h"
#include "clan/sighting.h"
#include "clan/sqlitestore.h"
#include "clan/store.h"
#include "clan/view.h"
#include "support/pgtest.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

const std::string kDeviceA(32, 'a');
const std::string kDeviceB(32, 'b');

Sighting Make(std::string player, std::int64_t seq, std::int32_t x, std::int32_t y, Layer layer,
              int value, std::int64_t seenAt, std::string text = {},
              const std::string& device = kDeviceA) {
  return {std::move(player), device, seq, x, y, layer, value, std::move(text), seenAt};
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Insert(Store& store, const std::vector<Sighting>& sightings, InsertCounts* counts = nullptr) {
  InsertCounts local;
  const Message error = store.Insert(sightings, counts != nullptr ? *counts : local);
  ASSERT_FALSE(error) << *error;
}
ClanView View(Store& store, SkipCount* skipped = nullptr) {
  ClanView view;
  SkipCount local;
  const Message error = store.ReadView(view, skipped != nullptr ? *skipped : local);
  EXPECT_FALSE(error) << *error;
  return view;
}
SightingLog Log(Store& store, const LogFilter& filter = {}, SkipCount* skipped = nullptr) {
  SightingLog log;
  SkipCount local;
  const Message error = store.ReadLog(
      filter, [&](const Sighting& s) { log.Add(s); }, skipped != nullptr ? *skipped : local);
  EXPECT_FALSE(error) << *error;
  return log;
}
// Brings into `to` what `from` holds that `to` lacks, as catch-up does.
void CatchUp(Store& from, Store& to) {
  std::vector<DeviceProgress> have;
  ASSERT_FALSE(to.Progress(have));
  std::vector<Sighting> missing;
  SkipCount skipped;
  ASSERT_FALSE(from.ReadMissing(
      have, [&](const Sighting& s) { missing.push_back(s); }, skipped));
  EXPECT_EQ(skipped.total, 0u);
  Insert(to, missing);
}

enum class Kind { kSqlite, kPostgres };
void PrintTo(Kind kind, std::ostream* out) {
  *out << (kind == Kind::kSqlite ? "SQLite" : "PostgreSQL");
}

// The store cases, once on a SQLite file and once on a PostgreSQL database: both keep the same
// rules. Each name is a clan map of its own.
class StoreCases : public ::testing::TestWithParam<Kind> {
 protected:
  std::string Address(const std::string& name) {
    if (GetParam() == Kind::kSqlite) return temp.File(name);
    auto& db = databases[name];
    if (!db) db = std::make_unique<test::PgDatabase>();
    return db->AdminConninfo();
  }
  std::unique_ptr<Store> Open(const std::string& name, OpenMode mode = OpenMode::kInit) {
    Message error;
    std::unique_ptr<Store> store = OpenStore(Address(name), mode, error);
    EXPECT_TRUE(store) << *error;
    return store;
  }

  test::TempDir temp;
  std::map<std::string, std::unique_ptr<test::PgDatabase>> databases;
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreCases, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           return kind.param == Kind::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(StoreCases, InitIsIdempotentAndAnEmptyStoreIsNoClanMap) {
  auto store = Open("clan");
  ASSERT_TRUE(store);
  Insert(*store, {Make("anna", 1, 0, 0, Layer::kTerrain, 2, 10)});
  store.reset();
  store = Open("clan");  // init again: the map stays as it was
  ASSERT_TRUE(store);
  EXPECT_EQ(Log(*store).size(), 1u);
  EXPECT_TRUE(Open("clan", OpenMode::kExisting));

  if (GetParam() == Kind::kPostgres) {
    // A database without a clan map is not made one by a mere open.
    const std::string empty = Address("empty");
    Message error;
    EXPECT_FALSE(OpenStore(empty, OpenMode::kExisting, error));
    EXPECT_EQ(error, empty + ": not a clan map");
  }
}

TEST_P(StoreCases, PushAndReadBackTheViewAndTheLog) {
  auto store = Open("clan");
  ASSERT_TRUE(store);
  const std::vector<Sighting> all = {
      Make("anna", 1, 5, -7, Layer::kRadiation, 10, 100),
      Make("anna", 2, 5, -7, Layer::kLine, 1, 100, "second"),
      Make("boris", 1, 5, -7, Layer::kRadiation, 20, 50, {}, kDeviceB),  // older: loses
      Make("boris", 2, 5, -7, Layer::kLine, 1, 50, "first", kDeviceB),
      Make("boris", 3, 5, -7, Layer::kLine, 0, 150, "second", kDeviceB),
      Make("boris", 4, 5, -7, Layer::kLine, 1, 160, "second", kDeviceB),
      Make("anna", 3, 5, -7, Layer::kLine, 1, 100, ""),    // an empty line is a line
      Make("anna", 4, 0, 0, Layer::kRadiation, 128, 100),  // refused
      Make("anna", 5, 179, -179, Layer::kRoads, 511, 0),
      Make("\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", 1, 1, 1, Layer::kLine, 1, 7,
           "\xCF\xF0\xE8\xE2\xE5\xF2\xFF"),  // "Анна", a line of Windows-1251 bytes
  };
  InsertCounts counts;
  Insert(*store, all, &counts);
  EXPECT_EQ(counts.added, 9u);
  EXPECT_EQ(counts.refused, 1u);
  Insert(*store, all, &counts);  // again: nothing new
  EXPECT_EQ(counts.added, 9u);
  EXPECT_EQ(counts.known, 9u);
  EXPECT_EQ(counts.refused, 2u);

  // The view kept in the store is the view of the log, whatever order things came in.
  ClanView fromLog;
  for (std::size_t i = all.size(); i-- > 0;) fromLog.Apply(all[i]);
  const ClanView view = View(*store);
  EXPECT_TRUE(view == fromLog);
  EXPECT_EQ(view.Newest(5, -7, Layer::kRadiation)->value, 10);
  EXPECT_EQ(view.Lines(5, -7), (std::vector<std::string>{"first", "second", ""}));
  EXPECT_EQ(view.Lines(1, 1), (std::vector<std::string>{"\xCF\xF0\xE8\xE2\xE5\xF2\xFF"}));

  // The log, filtered, oldest first.
  EXPECT_EQ(Log(*store).size(), 9u);
  EXPECT_EQ(Log(*store, {.at = std::pair{5, -7}, .player = "boris", .since = {}}).size(), 4u);
  EXPECT_EQ(Log(*store, {.at = {}, .player = {}, .since = 150}).size(), 2u);
  EXPECT_EQ(Log(*store, {.at = std::pair{0, 0}, .player = {}, .since = {}}).size(), 0u);
  std::vector<std::int64_t> times;
  SkipCount skipped;
  ASSERT_FALSE(store->ReadLog(
      {}, [&](const Sighting& s) { times.push_back(s.seenAt); }, skipped));
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(skipped.total, 0u);

  ClanView own;
  ASSERT_FALSE(store->ReadOwn("anna", own, skipped));
  EXPECT_EQ(own.Newest(5, -7, Layer::kRadiation)->value, 10);
  EXPECT_EQ(own.Lines(5, -7), (std::vector<std::string>{"second", ""}));
  std::int64_t highest = 0;
  ASSERT_FALSE(store->HighestSequence("boris", kDeviceB, highest));
  EXPECT_EQ(highest, 4);
  ASSERT_FALSE(store->HighestSequence("boris", kDeviceA, highest));
  EXPECT_EQ(highest, 0);
}

TEST_P(StoreCases, OneBatchHoldingAKeyTwice) {
  auto store = Open("clan");
  ASSERT_TRUE(store);
  const Sighting barrier = Make("anna", 1, 0, 0, Layer::kBarrier, 5, 20);
  const Sighting lesser = Make("anna", 2, 1, 1, Layer::kBarrier, 3, 10);
  Sighting greater = lesser;
  greater.seenAt = 30;
  InsertCounts counts;
  Insert(*store, {barrier, greater, barrier, lesser}, &counts);
  EXPECT_EQ(counts.added, 2u);
  EXPECT_EQ(counts.known, 1u);
  EXPECT_EQ(counts.conflicting, 1u);
  // The lesser of the two under one key stays, whichever came first, as in every log.
  SightingLog expected;
  for (const Sighting& s : {barrier, greater, lesser}) expected.Add(s);
  EXPECT_EQ(Log(*store), expected);
  EXPECT_EQ(View(*store).Newest(1, 1, Layer::kBarrier)->seenAt, 10);
}

TEST_P(StoreCases, NewestIsByTimeThenPlayerAsBytesThenDeviceThenNumber) {
  auto store = Open("clan");
  ASSERT_TRUE(store);
  // All seen at one moment: the player's bytes decide ("Z" is below "a", "я" above both), then
  // the device, then the number.
  Insert(
      *store,
      {Make("anna", 1, 0, 0, Layer::kBarrier, 1, 50), Make("Zoe", 1, 0, 0, Layer::kBarrier, 2, 50),
       Make("\xD1\x8F", 1, 0, 0, Layer::kBarrier, 3, 50),
       Make("anna", 1, 1, 0, Layer::kBarrier, 4, 50, {}, kDeviceB),
       Make("anna", 2, 1, 0, Layer::kBarrier, 5, 50), Make("anna", 3, 2, 0, Layer::kBarrier, 6, 50),
       Make("anna", 4, 2, 0, Layer::kBarrier, 7, 50)});
  const ClanView view = View(*store);
  EXPECT_EQ(view.Newest(0, 0, Layer::kBarrier)->value, 3);
  EXPECT_EQ(view.Newest(1, 0, Layer::kBarrier)->value, 4);
  EXPECT_EQ(view.Newest(2, 0, Layer::kBarrier)->value, 7);
  // An older sighting arriving later changes nothing.
  Insert(*store, {Make("zed", 1, 2, 0, Layer::kBarrier, 9, 49)});
  EXPECT_EQ(View(*store).Newest(2, 0, Layer::kBarrier)->value, 7);
}

TEST_P(StoreCases, TwoStoresEndWithTheUnion) {
  auto a = Open("a");
  auto b = Open("b");
  ASSERT_TRUE(a && b);
  Insert(*a, {Make("anna", 1, 0, 0, Layer::kBarrier, 1, 10),
              Make("anna", 2, 0, 0, Layer::kLine, 1, 10, "a"),
              Make("boris", 1, 0, 0, Layer::kBarrier, 3, 30, {}, kDeviceB)});
  Insert(*b, {Make("boris", 1, 0, 0, Layer::kBarrier, 3, 30, {}, kDeviceB),
              Make("boris", 2, 0, 0, Layer::kBarrier, 2, 20, {}, kDeviceB),
              Make("vera", 1, 1, 1, Layer::kLine, 1, 5, "v")});
  CatchUp(*a, *b);
  CatchUp(*b, *a);
  EXPECT_EQ(Log(*a), Log(*b));
  EXPECT_EQ(Log(*a).size(), 5u);
  EXPECT_TRUE(View(*a) == View(*b));
  EXPECT_EQ(View(*a).Newest(0, 0, Layer::kBarrier)->value, 3);
  CatchUp(*a, *b);  // again: nothing moves
  EXPECT_EQ(Log(*b).size(), 5u);
}

TEST_P(StoreCases, GapFillsLater) {
  auto a = Open("a");
  ASSERT_TRUE(a);
  std::vector<Sighting> all;
  for (int i = 1; i <= 6; ++i) all.push_back(Make("anna", i, i, 0, Layer::kTerrain, 1, i));
  Insert(*a, {all[0], all[1], all[3], all[5]});  // 1, 2, 4 and 6: 3 and 5 missing
  std::vector<DeviceProgress> progress;
  ASSERT_FALSE(a->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 2, 6}}));

  auto b = Open("b");
  ASSERT_TRUE(b);
  Insert(*b, all);
  CatchUp(*b, *a);
  ASSERT_FALSE(a->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 6, 6}}));
  EXPECT_EQ(Log(*a), Log(*b));
}

TEST_P(StoreCases, ProgressFollowsEveryBatch) {
  // A batch that goes on right after the run may end it at its highest number, but only when
  // nothing is held above the run.
  struct Step {
    std::vector<std::int64_t> numbers;
    std::int64_t complete;
    std::int64_t highest;
  };
  const Step steps[] = {
      {{1, 2}, 2, 2},    {{4}, 2, 4},        {{3}, 4, 4},    {{5, 6, 8}, 6, 8}, {{7}, 8, 8},
      {{9, 10}, 10, 10}, {{12, 13}, 10, 13}, {{11}, 13, 13}, {{15}, 13, 15},    {{14, 16}, 16, 16},
  };
  auto store = Open("a");
  ASSERT_TRUE(store);
  for (const Step& step : steps) {
    std::vector<Sighting> batch;
    for (const std::int64_t n : step.numbers) {
      batch.push_back(Make("anna", n, static_cast<std::int32_t>(n), 0, Layer::kTerrain, 1, n));
    }
    Insert(*store, batch);
    std::vector<DeviceProgress> progress;
    ASSERT_FALSE(store->Progress(progress));
    EXPECT_EQ(progress,
              (std::vector<DeviceProgress>{{"anna", kDeviceA, step.complete, step.highest}}))
        << "after " << step.numbers.front();
  }
}

TEST_P(StoreCases, TwoConnectionsOnOneStore) {
  auto first = Open("clan");
  auto second = Open("clan", OpenMode::kExisting);
  ASSERT_TRUE(first && second);
  Insert(*first, {Make("anna", 1, 0, 0, Layer::kMonsters, 4, 10)});
  Insert(*second, {Make("boris", 1, 0, 0, Layer::kMonsters, 8, 20, {}, kDeviceB)});
  EXPECT_EQ(View(*first).Newest(0, 0, Layer::kMonsters)->value, 8);
  EXPECT_TRUE(View(*first) == View(*second));
  EXPECT_EQ(Log(*second).size(), 2u);
}

TEST_P(StoreCases, AWaitTellsAnotherConnectionsCommitNotItsOwn) {
  auto watcher = Open("clan");
  auto writer = Open("clan", OpenMode::kExisting);
  ASSERT_TRUE(watcher && writer);
  bool changed = true;
  ASSERT_FALSE(watcher->WaitForChange(0, changed));
  EXPECT_FALSE(changed) << "nothing was committed";
  // Committed before the watcher waits: still told (a server's word may take a moment).
  Insert(*writer, {Make("anna", 1, 0, 0, Layer::kMonsters, 4, 10)});
  ASSERT_FALSE(watcher->WaitForChange(10000, changed));
  EXPECT_TRUE(changed);
  ASSERT_FALSE(watcher->WaitForChange(0, changed));
  EXPECT_FALSE(changed) << "told once";
  Insert(*watcher, {Make("anna", 2, 0, 0, Layer::kMonsters, 5, 11)});
  ASSERT_FALSE(watcher->WaitForChange(200, changed));
  EXPECT_FALSE(changed) << "its own commit";
  if (GetParam() == Kind::kPostgres) {
    // A commit that adds nothing tells nobody (a file cannot tell such a commit from others).
    Insert(*writer, {Make("anna", 2, 0, 0, Layer::kMonsters, 5, 11)});
    ASSERT_FALSE(watcher->WaitForChange(200, changed));
    EXPECT_FALSE(changed) << "nothing added";
  }
}

TEST_P(StoreCases, ABigPushKeepsTheViewOfItsLog) {
  // Many sightings of many locations in one insert, several to a cell: what the set-wise update
  // of the view must get right.
  auto store = Open("clan");
  ASSERT_TRUE(store);
  std::vector<Sighting> all;
  std::int64_t seq = 0;
  for (int x = -20; x <= 20; ++x) {
    for (int y = -10; y <= 10; ++y) {
      for (int round = 0; round < 3; ++round) {
        const std::string& device = round == 1 ? kDeviceB : kDeviceA;
        const std::int64_t time = 1000 + (x * 7 + y * 13 + round * 5) % 11;
        all.push_back(Make(round == 2 ? "boris" : "anna", ++seq, x, y, Layer::kRadiation,
                           (x + y + round + 200) % 128, time, {}, device));
        all.push_back(Make("anna", ++seq, x, y, Layer::kLine, (x + round) % 2 == 0 ? 1 : 0, time,
                           "l" + std::to_string((y + round) % 3), device));
      }
    }
  }
  InsertCounts counts;
  Insert(*store, all, &counts);
  EXPECT_EQ(counts.added, all.size());
  ClanView fromLog;
  for (const Sighting& s : all) fromLog.Apply(s);
  EXPECT_TRUE(View(*store) == fromLog);
}

// --- What only the server has.

class PgStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> Open(const std::string& address, OpenMode mode, Message& error) {
    return OpenPostgresStore(address, mode, error);
  }
  test::PgDatabase db;
};

TEST_F(PgStoreTest, ASchemaOfAnotherVersionIsRefusedInOneLine) {
  ASSERT_TRUE(db.ok());
  Message error;
  ASSERT_TRUE(Open(db.AdminConninfo(), OpenMode::kInit, error)) << *error;
  const test::PgConnection admin = test::PgConnect(db.AdminConninfo());
  ASSERT_TRUE(admin);
  ASSERT_EQ(test::PgExec(admin.get(), "UPDATE clan.schema_version SET version = 2"), "");
  for (const OpenMode mode : {OpenMode::kInit, OpenMode::kExisting}) {
    error.reset();
    EXPECT_FALSE(Open(db.AdminConninfo(), mode, error));
    EXPECT_EQ(error, db.AdminConninfo() +
                         ": a clan map of schema version 2; this program reads version 1");
  }
  // Left as it was.
  EXPECT_EQ(test::PgValue(admin.get(), "SELECT version FROM clan.schema_version"), "2");
}

TEST_F(PgStoreTest, AnAddressIsShownWithoutItsPassword) {
  EXPECT_EQ(ShownAddress("host=/tmp/x password=secret dbname=clan"), "host=/tmp/x dbname=clan");
  EXPECT_EQ(ShownAddress("host=h password = 'se cr\\'et' user=u"), "host=h user=u");
  EXPECT_EQ(ShownAddress("postgresql://anna:secret@host:5432/clan?sslmode=verify-full"),
            "postgresql://anna@host:5432/clan?sslmode=verify-full");
  EXPECT_EQ(ShownAddress("postgres://host/clan?password=secret&sslmode=require"),
            "postgres://host/clan?sslmode=require");
  EXPECT_EQ(ShownAddress("postgresql://host/clan?password=secret"), "postgresql://host/clan");

  // A failure never prints it.
  Message error;
  EXPECT_FALSE(Open("host=/nonexistent-folder port=1 dbname=clan password=secret",
                    OpenMode::kExisting, error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("host=/nonexistent-folder port=1 dbname=clan: ", 0), 0u) << *error;
  EXPECT_EQ(error->find("secret"), std::string::npos) << *error;
  EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
}

TEST_F(PgStoreTest, DamagedRowsAreSkippedAndCounted) {
  ASSERT_TRUE(db.ok());
  Message error;
  auto store = Open(db.AdminConninfo(), OpenMode::kInit, error);
  ASSERT_TRUE(store) << *error;
  Insert(*store, {Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10)});
  // The view's tables have no checks of their own: a server's admin (or a hostile server) can
  // put anything there, and change a column's type.
  const test::PgConnection admin = test::PgConnect(db.AdminConninfo());
  ASSERT_TRUE(admin);
  const std::string device = "'" + kDeviceA + "'";
  for (const std::string& sql : {
           // (A 1 MB line could not be indexed: the key goes first.)
           std::string("ALTER TABLE clan.view_line DROP CONSTRAINT view_line_pkey"),
           "INSERT INTO clan.view_value VALUES (500, 0, 0, 1, 1, 'anna', " + device + ", 1)",
           "INSERT INTO clan.view_value VALUES (1, 0, 4, 200, 1, 'anna', " + device + ", 1)",
           "INSERT INTO clan.view_value VALUES (2, 0, 0, 1, 1, 'a b', " + device + ", 1)",
           "INSERT INTO clan.view_value VALUES (3, 0, 9, 1, 1, 'anna', " + device + ", 1)",
           "INSERT INTO clan.view_line VALUES (4, 0, ('\\x'||repeat('41', 1000000))::bytea, 1, 1, "
           "'anna', " +
               device + ", 1)",
           "INSERT INTO clan.view_line VALUES (5, 0, '\\x41', 1, 1, 'anna', " + device +
               ", 1, 1, 'anna', 'short', 1)",
       }) {
    ASSERT_EQ(test::PgExec(admin.get(), sql), "") << sql;
  }
  SkipCount skipped;
  const ClanView view = View(*store, &skipped);
  EXPECT_EQ(view.Locations(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {5, 0}}));
  EXPECT_EQ(skipped.total, 6u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kLocation)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kValue)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kPlayer)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kLayer)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kType)], 2u);  // the 1 MB line, the device

  // A column of another type: every row skipped, nothing crashes.
  ASSERT_EQ(
      test::PgExec(admin.get(), "ALTER TABLE clan.view_value ALTER COLUMN value TYPE numeric"), "");
  skipped = {};
  EXPECT_TRUE(View(*store, &skipped).Empty());
  EXPECT_EQ(skipped.total, 7u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kType)], 7u);
}

TEST_F(PgStoreTest, ASightingFromTheFutureIsRefusedWhenItFirstArrives) {
  ASSERT_TRUE(db.ok());
  Message error;
  auto store = Open(db.AdminConninfo(), OpenMode::kInit, error);
  ASSERT_TRUE(store) << *error;
  const std::int64_t now = NowMs();
  constexpr std::int64_t kHour = 3600 * 1000;
  InsertCounts counts;
  Insert(*store,
         {Make("anna", 1, 0, 0, Layer::kTerrain, 1, now + 23 * kHour),  // within the day
          Make("anna", 2, 1, 0, Layer::kTerrain, 2, now + 25 * kHour),  // beyond it
          Make("anna", 3, 2, 0, Layer::kTerrain, 3, now + 3650 * 24 * kHour),
          Make("anna", 4, 3, 0, Layer::kTerrain, 1, now)},
         &counts);
  EXPECT_EQ(counts.added, 2u);
  EXPECT_EQ(counts.refused, 2u);
  EXPECT_EQ(Log(*store).size(), 2u);
  const ClanView view = View(*store);
  EXPECT_FALSE(view.Newest(1, 0, Layer::kTerrain));
  // The device's numbers 2 and 3 stay missing: the progress says so.
  std::vector<DeviceProgress> progress;
  ASSERT_FALSE(store->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 1, 4}}));
}

TEST_F(PgStoreTest, AKeyAnotherConnectionAddsMeanwhileIsKnownNotAnError) {
  ASSERT_TRUE(db.ok());
  Message error;
  auto store = Open(db.AdminConninfo(), OpenMode::kInit, error);
  ASSERT_TRUE(store) << *error;
  // Another connection adds sighting 1 and holds its transaction open while the store pushes 1
  // and 2: the store waits for it, then finds 1 held.
  const test::PgConnection other = test::PgConnect(db.AdminConninfo());
  ASSERT_TRUE(other);
  ASSERT_EQ(test::PgExec(other.get(), "BEGIN; INSERT INTO clan.sighting VALUES ('anna', '" +
                                          kDeviceA + "', 1, 0, 0, 0, 1, '\\x', 10)"),
            "");
  InsertCounts counts;
  Message pushed;
  std::thread push([&] {
    pushed = store->Insert({Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10),
                            Make("anna", 2, 1, 0, Layer::kTerrain, 2, 10)},
                           counts);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(test::PgExec(other.get(), "COMMIT"), "");
  push.join();
  ASSERT_FALSE(pushed) << *pushed;
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.known, 1u);
  EXPECT_EQ(Log(*store).size(), 2u);
  std::vector<DeviceProgress> progress;
  ASSERT_FALSE(store->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 2, 2}}));
}

TEST_F(PgStoreTest, AViewCellAnotherConnectionAddsMeanwhileIsTriedAgain) {
  ASSERT_TRUE(db.ok());
  Message error;
  auto store = Open(db.AdminConninfo(), OpenMode::kInit, error);
  ASSERT_TRUE(store) << *error;
  // Another connection sees cell 5/5 first and holds its transaction open while the store pushes
  // a newer sighting of it: the store's new cell meets the other's, waits, and is tried again.
  const test::PgConnection other = test::PgConnect(db.AdminConninfo());
  ASSERT_TRUE(other);
  ASSERT_EQ(test::PgExec(other.get(), "BEGIN; INSERT INTO clan.sighting VALUES ('boris', '" +
                                          kDeviceB + "', 1, 5, 5, 0, 1, '\\x', 10)"),
            "");
  InsertCounts counts;
  Message pushed;
  std::thread push([&] {
    pushed = store->Insert({Make("anna", 1, 5, 5, Layer::kTerrain, 2, 20),
                            Make("anna", 2, 6, 5, Layer::kTerrain, 3, 20)},
                           counts);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(test::PgExec(other.get(), "COMMIT"), "");
  push.join();
  ASSERT_FALSE(pushed) << *pushed;
  EXPECT_EQ(counts.added, 2u);
  const ClanView view = View(*store);
  const std::optional<Sighting> cell = view.Newest(5, 5, Layer::kTerrain);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->player, "anna");
  EXPECT_EQ(cell->value, 2);
  EXPECT_EQ(Log(*store).size(), 3u);
}

TEST_F(PgStoreTest, AStoreWhoseServerWentAwaySaysSoAndOpensAgain) {
  ASSERT_TRUE(db.ok());
  Message error;
  auto store = Open(db.AdminConninfo(), OpenMode::kInit, error);
  ASSERT_TRUE(store) << *error;
  auto watcher = Open(db.AdminConninfo(), OpenMode::kExisting, error);
  ASSERT_TRUE(watcher) << *error;
  const test::PgConnection admin = test::PgConnect(db.AdminConninfo());
  ASSERT_TRUE(admin);
  ASSERT_EQ(test::PgValue(admin.get(),
                          "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                          "application_name = 'veldmap' AND datname = current_database()"),
            "2");
  // A wait ends with the news, not at its time; every call after says so in one line.
  bool changed = false;
  const Message waited = watcher->WaitForChange(60000, changed);
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->rfind(db.AdminConninfo() + ": ", 0), 0u) << *waited;
  ClanView view;
  SkipCount skipped;
  const Message read = store->ReadView(view, skipped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->find('\n'), std::string::npos) << *read;
  InsertCounts counts;
  EXPECT_TRUE(store->Insert({Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10)}, counts));
  EXPECT_EQ(counts.added, 0u);
  // The caller opens it again and goes on.
  store = Open(db.AdminConninfo(), OpenMode::kExisting, error);
  ASSERT_TRUE(store) << *error;
  Insert(*store, {Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10)});
  EXPECT_EQ(Log(*store).size(), 1u);
}

// --- Rights: players, a relay and outsiders, each logging in with a password from a libpq
// password file.

class PgSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok());
    Message error;
    ASSERT_TRUE(OpenPostgresStore(db.AdminConninfo(), OpenMode::kInit, error)) << *error;
    passfile = temp.File("pgpass");
    std::ofstream out(passfile);
    for (const char* name : {"anna", "boris", "relay"}) {
      ASSERT_FALSE(AddPlayer(db.AdminConninfo(), name, std::string("pw-") + name,
                             std::string(name) == "relay"));
      out << "*:*:*:" << Role(name) << ":pw-" << name << "\n";
    }
    out.close();
    chmod(passfile.c_str(), 0600);
    setenv("PGPASSFILE", passfile.c_str(), 1);
    admin = test::PgConnect(db.AdminConninfo());
    ASSERT_TRUE(admin);
  }
  std::string Role(const std::string& player) const { return PlayerRole(db.name(), player); }
  std::string Address(const std::string& player) const { return db.Conninfo(Role(player)); }
  std::unique_ptr<Store> OpenAs(const std::string& player) {
    Message error;
    auto store = OpenPostgresStore(Address(player), OpenMode::kExisting, error);
    EXPECT_TRUE(store) << *error;
    return store;
  }
  static std::string Row(const std::string& player, int seq) {
    return "('" + player + "', '" + kDeviceA + "', " + std::to_string(seq) +
           ", 0, 0, 0, 1, '\\x', 10)";
  }

  test::TempDir temp;
  test::PgDatabase db;
  std::string passfile;
  test::PgConnection admin;
};

TEST_F(PgSecurityTest, APlayerAddsOnlyItsOwnSightingsAndARelayAnyones) {
  auto anna = OpenAs("anna");
  auto relay = OpenAs("relay");
  ASSERT_TRUE(anna && relay);
  InsertCounts counts;
  Insert(*anna,
         {Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10),
          Make("boris", 1, 0, 0, Layer::kTerrain, 2, 20, {}, kDeviceB)},
         &counts);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.refused, 1u) << "boris's sighting, brought by anna";
  counts = {};
  Insert(*relay,
         {Make("boris", 1, 0, 0, Layer::kTerrain, 2, 20, {}, kDeviceB),
          Make("vera", 1, 1, 0, Layer::kTerrain, 3, 20, {}, kDeviceB)},
         &counts);
  EXPECT_EQ(counts.added, 2u);
  // Every member reads the log and the view the trigger keeps.
  auto boris = OpenAs("boris");
  ASSERT_TRUE(boris);
  EXPECT_EQ(Log(*boris).size(), 3u);
  EXPECT_EQ(View(*boris).Newest(0, 0, Layer::kTerrain)->value, 2);
  EXPECT_EQ(Log(*anna, {.at = {}, .player = "vera", .since = {}}).size(), 1u);
}

TEST_F(PgSecurityTest, EachRefusal) {
  ASSERT_TRUE(OpenAs("anna"));
  const test::PgConnection anna = test::PgConnect(Address("anna"));
  const test::PgConnection relay = test::PgConnect(Address("relay"));
  ASSERT_TRUE(anna && relay);
  ASSERT_EQ(test::PgExec(anna.get(), "INSERT INTO clan.sighting VALUES " + Row("anna", 1)), "");
  ASSERT_EQ(test::PgExec(relay.get(), "INSERT INTO clan.sighting VALUES " + Row("vera", 1)), "");

  struct Case {
    PGconn* conn;
    std::string sql;
    std::string refusal;
  };
  const std::string rls = "new row violates row-level security policy for table \"sighting\"";
  const Case cases[] = {
      {anna.get(), "INSERT INTO clan.sighting VALUES " + Row("boris", 1), rls},
      {anna.get(), "COPY clan.sighting FROM PROGRAM 'true'",
       "must be superuser or have privileges of the pg_execute_server_program role to COPY to or "
       "from an external program"},
      {anna.get(), "UPDATE clan.sighting SET value = 2", "permission denied for table sighting"},
      {relay.get(), "UPDATE clan.sighting SET value = 2", "permission denied for table sighting"},
      {anna.get(), "DELETE FROM clan.sighting", "permission denied for table sighting"},
      {relay.get(), "DELETE FROM clan.sighting WHERE player = 'vera'",
       "permission denied for table sighting"},
      {anna.get(), "TRUNCATE clan.sighting", "permission denied for table sighting"},
      {anna.get(),
       "INSERT INTO clan.view_value VALUES (0, 0, 0, 3, 99, 'anna', '" + kDeviceA + "', 9)",
       "permission denied for table view_value"},
      {anna.get(), "UPDATE clan.view_value SET value = 3",
       "permission denied for table view_value"},
      {anna.get(), "DELETE FROM clan.view_line", "permission denied for table view_line"},
      {anna.get(), "UPDATE clan.device_progress SET complete = 9",
       "permission denied for table device_progress"},
      {anna.get(), "UPDATE clan.schema_version SET version = 9",
       "permission denied for table schema_version"},
      {anna.get(), "ALTER TABLE clan.sighting DISABLE ROW LEVEL SECURITY",
       "must be owner of table sighting"},
      {anna.get(), "DROP TRIGGER sighting_future ON clan.sighting",
       "must be owner of relation sighting"},
      {anna.get(), "SET ROLE \"" + db.name() + ".owner\"",
       "permission denied to set role \"" + db.name() + ".owner\""},
      {anna.get(), "CREATE TABLE clan.mine(a int)", "permission denied for schema clan"},
      {anna.get(), "SELECT clan.apply_sightings()",
       "permission denied for function apply_sightings"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::PgExec(c.conn, c.sql), c.refusal) << c.sql;
  }
  // Nothing moved: the log and the view as the two inserts left them.
  EXPECT_EQ(test::PgValue(admin.get(),
                          "SELECT string_agg(player || value, ',' ORDER BY player) "
                          "FROM clan.sighting"),
            "anna1,vera1");
  EXPECT_EQ(test::PgValue(admin.get(),
                          "SELECT string_agg(player || seq || value, ',') "
                          "FROM clan.view_value"),
            "vera11");
}

TEST_F(PgSecurityTest, OnlyMembersReadAndARemovedPlayerCannotLogIn) {
  // A role that may connect but is no member of the clan.
  const std::string outsider = db.name() + "_outsider";
  ASSERT_EQ(test::PgExec(admin.get(), "CREATE ROLE \"" + outsider +
                                          "\" LOGIN PASSWORD 'pw-outsider'; GRANT CONNECT ON "
                                          "DATABASE " +
                                          db.name() + " TO \"" + outsider + "\""),
            "");
  std::ofstream(passfile, std::ios::app) << "*:*:*:" << outsider << ":pw-outsider\n";
  const test::PgConnection stranger = test::PgConnect(db.Conninfo(outsider));
  ASSERT_TRUE(stranger);
  for (const char* table : {"sighting", "view_value", "view_line", "device_progress"}) {
    EXPECT_EQ(test::PgExec(stranger.get(), std::string("SELECT * FROM clan.") + table),
              "permission denied for schema clan");
  }
  Message error;
  EXPECT_FALSE(OpenPostgresStore(db.Conninfo(outsider), OpenMode::kExisting, error));
  EXPECT_EQ(error, db.Conninfo(outsider) + ": permission denied for schema clan");

  // Without the grant, a role cannot even connect to the clan's database.
  ASSERT_EQ(test::PgExec(admin.get(),
                         "REVOKE CONNECT ON DATABASE " + db.name() + " FROM \"" + outsider + "\""),
            "");
  PGconn* refused = PQconnectdb(db.Conninfo(outsider).c_str());
  EXPECT_NE(PQstatus(refused), CONNECTION_OK);
  EXPECT_NE(std::string(PQerrorMessage(refused)).find("permission denied for database"),
            std::string::npos)
      << PQerrorMessage(refused);
  PQfinish(refused);

  // A removed player: no login, no membership; its sightings stay.
  auto boris = OpenAs("boris");
  ASSERT_TRUE(boris);
  Insert(*boris, {Make("boris", 1, 0, 0, Layer::kTerrain, 2, 20)});
  boris.reset();
  ASSERT_FALSE(RemovePlayer(db.AdminConninfo(), "boris"));
  error.reset();
  EXPECT_FALSE(OpenPostgresStore(Address("boris"), OpenMode::kExisting, error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind(Address("boris") + ": ", 0), 0u) << *error;
  EXPECT_NE(error->find("password authentication failed"), std::string::npos) << *error;
  EXPECT_EQ(test::PgValue(admin.get(), "SELECT count(*) FROM clan.sighting"), "1");
  EXPECT_EQ(test::PgValue(admin.get(),
                          "SELECT count(*) FROM pg_auth_members m JOIN pg_roles r "
                          "ON r.oid = m.member WHERE r.rolname = '" +
                              Role("boris") + "'"),
            "0");
  EXPECT_EQ(RemovePlayer(db.AdminConninfo(), "nobody"),
            db.AdminConninfo() + ": no player nobody in this clan");
}

TEST_F(PgSecurityTest, PasswordsReachTheServerOnlyAsVerifiers) {
  const std::string stored = test::PgValue(
      admin.get(), "SELECT rolpassword FROM pg_authid WHERE rolname = '" + Role("anna") + "'");
  EXPECT_EQ(stored.rfind("SCRAM-SHA-256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("pw-anna"), std::string::npos);
  // A wrong password: one line naming the address, without the password.
  std::ofstream(passfile) << "*:*:*:" << Role("anna") << ":wrong\n";
  Message error;
  EXPECT_FALSE(OpenPostgresStore(Address("anna"), OpenMode::kExisting, error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind(Address("anna") + ": ", 0), 0u) << *error;
  EXPECT_NE(error->find("password authentication failed"), std::string::npos) << *error;
  EXPECT_EQ(error->find('\n'), std::string::npos);
  // Adding again gives a new password; a role that is no player of this clan is left alone.
  ASSERT_FALSE(AddPlayer(db.AdminConninfo(), "anna", "wrong", false));
  EXPECT_TRUE(OpenAs("anna"));
  ASSERT_EQ(test::PgExec(admin.get(), "CREATE ROLE \"" + Role("other") + "\" LOGIN"), "");
  EXPECT_EQ(AddPlayer(db.AdminConninfo(), "other", "pw", false),
            db.AdminConninfo() + ": the role " + Role("other") +
                " exists already and is no player of this clan");
  // Names: the player rule and PostgreSQL's 63 bytes.
  EXPECT_EQ(AddPlayer(db.AdminConninfo(), "a b", "pw", false),
            db.AdminConninfo() + ": not a player name: a b");
  const std::string longName(40, 'n');
  const Message tooLong = AddPlayer(db.AdminConninfo(), longName, "pw", false);
  if (Role(longName).size() > 63) {
    ASSERT_TRUE(tooLong);
    EXPECT_NE(tooLong->find("longer than PostgreSQL's 63 bytes"), std::string::npos) << *tooLong;
  }
}

}  // namespace
}  // namespace veldmap::clan
