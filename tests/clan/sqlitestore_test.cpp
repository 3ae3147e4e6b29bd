/*
 * Exercises the SQLite store of sightings on real files in a temporary folder, through the Store
 * interface and, for states that interface does not set or show, through a raw sqlite3 connection.
 * The fixture's helpers open a store, insert sightings and read back the log and the view, failing
 * the running test on an unexpected error. A recurring check is that the view kept in the file
 * equals one built by applying sightings to an empty ClanView, whatever order they arrived in.
 * Catch-up takes one store's progress, asks the other for what is missing and inserts the answer.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "clan/log.h"
#include "clan/sighting.h"
#include "clan/sqlitestore.h"
#include "clan/view.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

// The damaged rows written as raw SQL further down spell this id out as a literal, so the two have
// to change together.
const std::string kDeviceA(32, 'a');
const std::string kDeviceB(32, 'b');

Sighting Make(std::string player, std::int64_t seq, std::int32_t x, std::int32_t y, Layer layer,
              int value, std::int64_t seenAt, std::string text = {},
              const std::string& device = kDeviceA) {
  // The list follows the order of Sighting's fields, where text stands before seenAt. Make's own
  // parameters have them the other way round, so that text and device can be left out by a caller.
  return {std::move(player), device, seq, x, y, layer, value, std::move(text), seenAt};
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  // A failure is recorded without stopping the test. The message is dereferenced only when the
  // expectation fails, which is when it holds a text.
  std::unique_ptr<Store> Open(const std::string& name, OpenMode mode = OpenMode::kInit) {
    Message error;
    std::unique_ptr<Store> store = OpenSqliteStore(temp.File(name), mode, error);
    EXPECT_FALSE(error) << *error;
    return store;
  }
  // ASSERT needs a function returning void, and it leaves only this helper: the calling test goes
  // on after a failure. Counts passed in add up over calls, so one InsertCounts can follow several
  // inserts.
  static void Insert(Store& store, const std::vector<Sighting>& sightings,
                     InsertCounts* counts = nullptr) {
    InsertCounts local;
    const Message error = store.Insert(sightings, counts != nullptr ? *counts : local);
    ASSERT_FALSE(error) << *error;
  }
  // A caller that passes no SkipCount is not told of rows the read left out.
  static ClanView View(Store& store, SkipCount* skipped = nullptr) {
    ClanView view;
    SkipCount local;
    const Message error = store.ReadView(view, skipped != nullptr ? *skipped : local);
    EXPECT_FALSE(error) << *error;
    return view;
  }
  static SightingLog Log(Store& store, const LogFilter& filter = {}, SkipCount* skipped = nullptr) {
    SightingLog log;
    SkipCount local;
    const Message error = store.ReadLog(
        filter, [&](const Sighting& s) { log.Add(s); }, skipped != nullptr ? *skipped : local);
    EXPECT_FALSE(error) << *error;
    return log;
  }
  // Brings into `to` what `from` holds that `to` lacks, as catch-up does.
  static void CatchUp(Store& from, Store& to) {
    // Works in one direction: `to` says how far it has each player and device, and `from` picks
    // what to send by that. A union of two stores takes a second call with the stores swapped.
    std::vector<DeviceProgress> have;
    ASSERT_FALSE(to.Progress(have));
    std::vector<Sighting> missing;
    SkipCount skipped;
    // The sightings are gathered first and inserted once the read has ended, so reading one store
    // and writing the other do not overlap.
    ASSERT_FALSE(from.ReadMissing(
        have, [&](const Sighting& s) { missing.push_back(s); }, skipped));
    EXPECT_EQ(skipped.total, 0u);
    Insert(to, missing);
  }

  test::TempDir temp;
};

TEST_F(SqliteStoreTest, InitIsIdempotentAndRefusesOtherFiles) {
  auto store = Open("clan.db");
  Insert(*store, {Make("anna", 1, 0, 0, Layer::kTerrain, 2, 10)});
  store.reset();
  store = Open("clan.db");  // init again: the map stays as it was
  EXPECT_EQ(Log(*store).size(), 1u);
  // The right side runs before the old store is released, so for a moment two connections hold the
  // file.
  store = Open("clan.db", OpenMode::kExisting);

  Message error;
  EXPECT_FALSE(OpenSqliteStore(temp.File("missing.db"), OpenMode::kExisting, error));
  ASSERT_TRUE(error);
  // Only the start of the message is fixed, the path and a colon; the words after it are left
  // open.
  EXPECT_EQ(error->rfind(temp.File("missing.db") + ": ", 0), 0u) << *error;
  // Plain text without SQLite's file header. Both modes have to refuse it, and the comparison
  // after the loop shows that neither wrote to it, although kInit may create a map.
  test::WriteBytes(temp.File("text.db"), std::string(5000, 'x'));
  for (const OpenMode mode : {OpenMode::kInit, OpenMode::kExisting}) {
    error.reset();
    EXPECT_FALSE(OpenSqliteStore(temp.File("text.db"), mode, error));
    EXPECT_TRUE(error);
  }
  EXPECT_EQ(test::ReadBytes(temp.File("text.db")), std::string(5000, 'x'));

  // Another program's database, and a clan map of a later schema: left untouched.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(temp.File("other.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  error.reset();
  EXPECT_FALSE(OpenSqliteStore(temp.File("other.db"), OpenMode::kInit, error));
  EXPECT_EQ(error, temp.File("other.db") + ": not a clan map");
  ASSERT_EQ(sqlite3_open(temp.File("clan.db").c_str(), &db), SQLITE_OK);
  // The version is raised through a second connection while the store is still open; the store is
  // closed before the file is opened again.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  store.reset();
  error.reset();
  EXPECT_FALSE(OpenSqliteStore(temp.File("clan.db"), OpenMode::kInit, error));
  EXPECT_EQ(error, temp.File("clan.db") +
                       ": a clan map of schema version 2; this program reads version 1");
}

// WAL mode is recorded in the database file itself, so a plain connection that sets nothing reads
// it back.
TEST_F(SqliteStoreTest, FileIsInWalMode) {
  auto store = Open("clan.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(temp.File("clan.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(SqliteStoreTest, PushAndReadBackTheViewAndTheLog) {
  auto store = Open("clan.db");
  const std::vector<Sighting> all = {
      Make("anna", 1, 5, -7, Layer::kRadiation, 10, 100),
      Make("anna", 2, 5, -7, Layer::kLine, 1, 100, "second"),
      Make("boris", 1, 5, -7, Layer::kRadiation, 20, 50, {}, kDeviceB),  // older: loses
      Make("boris", 2, 5, -7, Layer::kLine, 1, 50, "first", kDeviceB),
      Make("boris", 3, 5, -7, Layer::kLine, 0, 150, "second", kDeviceB),
      Make("boris", 4, 5, -7, Layer::kLine, 1, 160, "second", kDeviceB),
      Make("anna", 3, 5, -7, Layer::kLine, 1, 100, ""),    // an empty line is a line
      Make("anna", 4, 0, 0, Layer::kRadiation, 128, 100),  // refused
  };
  // The counts run through all three inserts: 7 added and 1 refused, then 7 known with added still
  // 7, then 1 conflicting for the same key with value 11 instead of 10.
  InsertCounts counts;
  Insert(*store, all, &counts);
  EXPECT_EQ(counts.added, 7u);
  EXPECT_EQ(counts.refused, 1u);
  Insert(*store, all, &counts);  // again: nothing new
  EXPECT_EQ(counts.added, 7u);
  EXPECT_EQ(counts.known, 7u);
  Sighting changed = all[0];
  changed.value = 11;
  Insert(*store, {changed}, &counts);
  EXPECT_EQ(counts.conflicting, 1u);

  // The view kept in the file is the view of the log, whatever order things came in.
  ClanView fromLog;
  // Starts at 7 and decrements before use, so it applies all[6] down to all[0]: the refused last
  // sighting is left out and the rest go in backwards.
  for (std::size_t i = all.size() - 1; i-- > 0;) fromLog.Apply(all[i]);
  const ClanView view = View(*store);
  EXPECT_TRUE(view == fromLog);
  EXPECT_EQ(view.Newest(5, -7, Layer::kRadiation)->value, 10);
  // Lines come in the order they were first seen present: "first" at 50, then "second" and the
  // empty line, both at 100 with sequence numbers 2 and 3. "second" was said absent at 150 and
  // present again at 160, which keeps it listed without moving it to the end.
  EXPECT_EQ(view.Lines(5, -7), (std::vector<std::string>{"first", "second", ""}));

  // The log, filtered.
  EXPECT_EQ(Log(*store).size(), 7u);
  EXPECT_EQ(Log(*store, {.at = std::pair{5, -7}, .player = "boris", .since = {}}).size(), 4u);
  // The bound is inclusive: boris's sightings at 150 and 160 both count.
  EXPECT_EQ(Log(*store, {.at = {}, .player = {}, .since = 150}).size(), 2u);
  // The one sighting given for (0, 0) was refused, so it must not have reached the log.
  EXPECT_EQ(Log(*store, {.at = std::pair{0, 0}, .player = {}, .since = {}}).size(), 0u);
  std::vector<std::int64_t> times;
  SkipCount skipped;
  ASSERT_FALSE(store->ReadLog(
      {}, [&](const Sighting& s) { times.push_back(s.seenAt); }, skipped));
  // The times are collected as ReadLog hands them over, since a SightingLog would not show the
  // order of delivery.
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

  ClanView own;
  ASSERT_FALSE(store->ReadOwn("anna", own, skipped));
  EXPECT_EQ(own.Newest(5, -7, Layer::kRadiation)->value, 10);
  // Boris's "first" is absent, and his word of 150 against "second" plays no part in anna's own
  // view.
  EXPECT_EQ(own.Lines(5, -7), (std::vector<std::string>{"second", ""}));
  std::int64_t highest = 0;
  ASSERT_FALSE(store->HighestSequence("boris", kDeviceB, highest));
  EXPECT_EQ(highest, 4);
  ASSERT_FALSE(store->HighestSequence("boris", kDeviceA, highest));
  // The variable still held 4 from the call before, so the store has to write 0 for a player and
  // device it does not know.
  EXPECT_EQ(highest, 0);
}

TEST_F(SqliteStoreTest, TwoStoresEndWithTheUnion) {
  auto a = Open("a.db");
  auto b = Open("b.db");
  Insert(*a, {Make("anna", 1, 0, 0, Layer::kBarrier, 1, 10),
              Make("anna", 2, 0, 0, Layer::kLine, 1, 10, "a"),
              Make("boris", 1, 0, 0, Layer::kBarrier, 3, 30, {}, kDeviceB)});
  Insert(*b, {Make("boris", 1, 0, 0, Layer::kBarrier, 3, 30, {}, kDeviceB),
              Make("boris", 2, 0, 0, Layer::kBarrier, 2, 20, {}, kDeviceB),
              Make("vera", 1, 1, 1, Layer::kLine, 1, 5, "v")});
  // Store b gains anna's two sightings and a gains boris's second and vera's, which makes five in
  // each. Vera shares device A with anna, so progress has to be kept by player and device
  // together.
  CatchUp(*a, *b);
  CatchUp(*b, *a);
  EXPECT_EQ(Log(*a), Log(*b));
  EXPECT_EQ(Log(*a).size(), 5u);
  EXPECT_TRUE(View(*a) == View(*b));
  EXPECT_EQ(View(*a).Newest(0, 0, Layer::kBarrier)->value, 3);
  // Again: nothing moves.
  CatchUp(*a, *b);
  EXPECT_EQ(Log(*b).size(), 5u);
}

TEST_F(SqliteStoreTest, OneKeyTwoContentsEndsTheSameInEitherOrder) {
  // A device that gave number 1 twice: once to a barrier of 5, once to a line elsewhere.
  const Sighting barrier = Make("anna", 1, 0, 0, Layer::kBarrier, 5, 20);
  // This content wins the key in either order of arrival, although its time of 10 is older than
  // the barrier's 20.
  const Sighting line = Make("anna", 1, 1, 1, Layer::kLine, 1, 10, "x");
  const Sighting older = Make("boris", 1, 0, 0, Layer::kBarrier, 3, 15, {}, kDeviceB);
  auto a = Open("a.db");
  auto b = Open("b.db");
  InsertCounts counts;
  Insert(*a, {older, barrier}, &counts);
  Insert(*a, {line}, &counts);
  EXPECT_EQ(counts.conflicting, 1u);
  Insert(*b, {line, older}, &counts);
  Insert(*b, {barrier}, &counts);
  EXPECT_EQ(counts.conflicting, 2u);
  EXPECT_EQ(Log(*a), Log(*b));
  EXPECT_TRUE(View(*a) == View(*b));
  // The same one a log in memory keeps, and the view follows it: the barrier that lost its
  // place gives way to boris's older word.
  SightingLog log;
  for (const Sighting& s : {older, barrier, line}) log.Add(s);
  EXPECT_EQ(Log(*a), log);
  ClanView expected;
  for (const auto& [key, s] : log) expected.Apply(s);
  // In store a the barrier of 5 was already in the view when the line displaced it. The view has
  // to withdraw it and show boris's 3 at (0, 0), as if the barrier had never come.
  EXPECT_TRUE(View(*a) == expected);
}

TEST_F(SqliteStoreTest, GapFillsLater) {
  auto a = Open("a.db");
  std::vector<Sighting> all;
  for (int i = 1; i <= 6; ++i) all.push_back(Make("anna", i, i, 0, Layer::kTerrain, 1, i));
  Insert(*a, {all[0], all[1], all[3], all[5]});  // 1, 2, 4 and 6: 3 and 5 missing
  std::vector<DeviceProgress> progress;
  ASSERT_FALSE(a->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 2, 6}}));

  // The full replica sends everything above 2, and the gaps close.
  auto b = Open("b.db");
  Insert(*b, all);
  // Store b sends 3 to 6, of which 4 and 6 are already held in a; the repeats must do no harm.
  CatchUp(*b, *a);
  ASSERT_FALSE(a->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 6, 6}}));
  EXPECT_EQ(Log(*a), Log(*b));
}

TEST_F(SqliteStoreTest, TwoConnectionsOnOneFile) {
  auto first = Open("clan.db");
  auto second = Open("clan.db", OpenMode::kExisting);
  Insert(*first, {Make("anna", 1, 0, 0, Layer::kMonsters, 4, 10)});
  Insert(*second, {Make("boris", 1, 0, 0, Layer::kMonsters, 8, 20, {}, kDeviceB)});
  EXPECT_EQ(View(*first).Newest(0, 0, Layer::kMonsters)->value, 8);
  EXPECT_TRUE(View(*first) == View(*second));
  EXPECT_EQ(Log(*second).size(), 2u);
}

TEST_F(SqliteStoreTest, AWaitTellsAnotherConnectionsCommitNotItsOwn) {
  auto watcher = Open("clan.db");
  auto writer = Open("clan.db", OpenMode::kExisting);
  // Starts as true so that the first wait has to write false itself.
  bool changed = true;
  ASSERT_FALSE(watcher->WaitForChange(0, changed));
  EXPECT_FALSE(changed) << "nothing was committed";
  // Committed before the watcher waits: still told.
  Insert(*writer, {Make("anna", 1, 0, 0, Layer::kMonsters, 4, 10)});
  ASSERT_FALSE(watcher->WaitForChange(0, changed));
  EXPECT_TRUE(changed);
  ASSERT_FALSE(watcher->WaitForChange(0, changed));
  EXPECT_FALSE(changed) << "told once";
  Insert(*watcher, {Make("anna", 2, 0, 0, Layer::kMonsters, 5, 11)});
  // A wait of some length has to run out without taking the watcher's own commit for news.
  ASSERT_FALSE(watcher->WaitForChange(20, changed));
  EXPECT_FALSE(changed) << "its own commit";
}

TEST_F(SqliteStoreTest, TwoProcessesWriteOneFileAtOnce) {
  // The temporary store is closed at the end of this statement, before the fork: an SQLite
  // connection must not be carried into a child process. Each child opens its own.
  Open("clan.db");
  const std::string devices[] = {kDeviceA, kDeviceB};
  std::vector<pid_t> children;
  for (const std::string& device : devices) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Message error;
      std::unique_ptr<Store> store =
          OpenSqliteStore(temp.File("clan.db"), OpenMode::kExisting, error);
      // _exit skips destructors and exit handlers, which belong to the parent's test run. The
      // status tells the parent what failed: 2 for the open, 3 for an insert.
      if (!store) _exit(2);
      for (int batch = 0; batch < 40; ++batch) {
        std::vector<Sighting> sightings;
        for (int i = 1; i <= 10; ++i) {
          // Runs from 1 to 400 over the 40 batches. Both children use the same player and the same
          // numbers, and only the device keeps their keys apart.
          const int seq = batch * 10 + i;
          sightings.push_back(
              Make("anna", seq, seq % 100, 0, Layer::kBarrier, seq % 128, seq, {}, device));
        }
        InsertCounts counts;
        if (store->Insert(sightings, counts) || counts.added != 10) _exit(3);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto store = Open("clan.db", OpenMode::kExisting);
  EXPECT_EQ(Log(*store).size(), 800u);
  std::vector<DeviceProgress> progress;
  ASSERT_FALSE(store->Progress(progress));
  EXPECT_EQ(progress, (std::vector<DeviceProgress>{{"anna", kDeviceA, 400, 400},
                                                   {"anna", kDeviceB, 400, 400}}));
  ClanView fromLog;
  for (const auto& [key, s] : Log(*store)) fromLog.Apply(s);
  // Both children give the same places with the same times, so the view had to settle ties alike
  // however the writes interleaved.
  EXPECT_TRUE(View(*store) == fromLog);
}

TEST_F(SqliteStoreTest, DamagedRowsAreSkippedAndCounted) {
  auto store = Open("clan.db");
  Insert(*store, {Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10)});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(temp.File("clan.db").c_str(), &db), SQLITE_OK);
  // Rows another program wrote past the file's own checks.
  const char* damage =
      "PRAGMA ignore_check_constraints=ON;"
      "INSERT INTO sighting VALUES('anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 2, 0, 0, 4, 200, "
      "x'', 1);"  // radiation 200
      "INSERT INTO sighting VALUES('anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 3, 'x', 0, 0, 1, "
      "x'', 1);"  // a text for x
      "INSERT INTO sighting VALUES('anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 4, 0, 0, 6, 1, "
      "zeroblob(1000000), 1);"  // a 1 MB line
      "INSERT INTO sighting VALUES('a b', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 1, 0, 0, 0, 1, "
      "x'', 1);"  // a name with a blank
      "INSERT INTO sighting VALUES('anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 5, 0, 0, 9, 1, "
      "x'', 1);"  // no such layer
      "INSERT INTO sighting VALUES('anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 6, 0, 0, 0, 1, "
      "x'', 1e300);"  // a real for the time
      "INSERT INTO view_value VALUES(500, 0, 0, 1, 1, 'anna', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', "
      "1);"
      "INSERT INTO view_value VALUES(1, 0, 0, 1, 1, 'anna', 12345, 1);";
  ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  SkipCount skipped;
  EXPECT_EQ(Log(*store, {}, &skipped).size(), 1u);
  // Six bad rows: one each for value, text, player and layer, and two for type, the text given for
  // x and the real given for the time.
  EXPECT_EQ(skipped.total, 6u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kValue)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kType)], 2u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kText)], 1u);  // the 1 MB line
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kPlayer)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kLayer)], 1u);
  SkipCount viewSkipped;
  const ClanView view = View(*store, &viewSkipped);
  // One view row lies at x 500, outside the map, and the other has a number for its device. Only
  // the sound row at (0, 0) is left.
  EXPECT_EQ(viewSkipped.total, 2u);
  EXPECT_EQ(view.Locations().size(), 1u);
}

}  // namespace
}  // namespace veldmap::clan
