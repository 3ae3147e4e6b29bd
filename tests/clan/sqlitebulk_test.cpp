// A large insert goes through a staging table and lays itself over the view in a few statements;
// a small one goes sighting by sighting. Both must leave the same log, the same view and the same
// counts, whatever the list holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clan/log.h"
#include "clan/sighting.h"
#include "clan/sqlitestore.h"
#include "clan/view.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

// Sightings crowded on a few locations, by three players on four devices, with equal times,
// lines said present and absent, keys given twice (with the same and with other content) and
// a few that are not valid.
std::vector<Sighting> Crowd(std::mt19937& random, std::size_t count) {
  const std::string players[] = {"anna", "boris", "Вера"};
  const std::string devices[] = {std::string(32, 'a'), std::string(32, 'b'), std::string(32, 'c'),
                                 std::string(32, 'd')};
  const std::string texts[] = {"", "gate", "well", "camp"};
  std::vector<Sighting> out;
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (std::size_t i = 0; i < count; ++i) {
    Sighting s;
    s.player = players[pick(random) % 3];
    s.device = devices[pick(random) % 4];
    s.sequence = 1 + pick(random) % 400;
    s.x = pick(random) % 4 - 2;
    s.y = pick(random) % 3;
    s.layer = static_cast<Layer>(pick(random) % kLayerCount);
    s.seenAt = 1000 + pick(random) % 30;
    if (s.layer == Layer::kLine) {
      s.value = pick(random) % 3 == 0 ? 0 : 1;
      s.text = texts[pick(random) % 4];
    } else {
      s.value = pick(random) % 4;
    }
    if (pick(random) % 50 == 0) s.value = 1000;  // not valid on any layer
    out.push_back(s);
    if (pick(random) % 10 == 0) out.push_back(s);  // the same key and content again
  }
  return out;
}

class SqliteBulkTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> Open(const std::string& name) {
    Message error;
    std::unique_ptr<Store> store = OpenSqliteStore(temp.File(name), OpenMode::kInit, error);
    EXPECT_FALSE(error) << *error;
    return store;
  }
  static SightingLog Log(Store& store) {
    SightingLog log;
    SkipCount skipped;
    EXPECT_FALSE(store.ReadLog(
        {}, [&](const Sighting& s) { log.Add(s); }, skipped));
    EXPECT_EQ(skipped.total, 0u);
    return log;
  }
  static ClanView View(Store& store) {
    ClanView view;
    SkipCount skipped;
    EXPECT_FALSE(store.ReadView(view, skipped));
    EXPECT_EQ(skipped.total, 0u);
    return view;
  }
  static std::vector<DeviceProgress> Progress(Store& store) {
    std::vector<DeviceProgress> out;
    EXPECT_FALSE(store.Progress(out));
    return out;
  }

  test::TempDir temp;
};

TEST_F(SqliteBulkTest, OneLargeInsertEndsAsManySmallOnes) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::vector<Sighting> before = Crowd(random, 200);
    const std::vector<Sighting> batch = Crowd(random, 600);
    const std::string name = std::to_string(seed);
    auto whole = Open(name + "-whole.db");
    auto single = Open(name + "-single.db");
    auto chunks = Open(name + "-chunks.db");
    InsertCounts wholeCounts;
    InsertCounts singleCounts;
    InsertCounts chunkCounts;
    // What the stores held before: the large insert meets keys held with the same and with
    // other content.
    for (Store* store : {whole.get(), single.get(), chunks.get()}) {
      InsertCounts ignored;
      ASSERT_FALSE(store->Insert(before, ignored));
    }
    ASSERT_FALSE(whole->Insert(batch, wholeCounts));
    for (const Sighting& s : batch) ASSERT_FALSE(single->Insert({s}, singleCounts));
    std::uniform_int_distribution<std::size_t> size(1, 200);
    for (std::size_t at = 0; at < batch.size();) {
      const std::size_t end = std::min(batch.size(), at + size(random));
      ASSERT_FALSE(chunks->Insert({batch.begin() + static_cast<std::ptrdiff_t>(at),
                                   batch.begin() + static_cast<std::ptrdiff_t>(end)},
                                  chunkCounts));
      at = end;
    }

    const SightingLog log = Log(*single);
    EXPECT_EQ(Log(*whole), log);
    EXPECT_EQ(Log(*chunks), log);
    ClanView fromLog;
    for (const auto& [key, s] : log) fromLog.Apply(s);
    EXPECT_TRUE(View(*single) == fromLog);
    EXPECT_TRUE(View(*whole) == fromLog);
    EXPECT_TRUE(View(*chunks) == fromLog);
    EXPECT_EQ(Progress(*whole), Progress(*single));
    EXPECT_EQ(Progress(*chunks), Progress(*single));
    for (const InsertCounts* counts : {&wholeCounts, &chunkCounts}) {
      EXPECT_EQ(counts->added, singleCounts.added);
      EXPECT_EQ(counts->known, singleCounts.known);
      EXPECT_EQ(counts->conflicting, singleCounts.conflicting);
      EXPECT_EQ(counts->refused, singleCounts.refused);
    }
    EXPECT_GT(singleCounts.known, 0u);
    EXPECT_GT(singleCounts.conflicting, 0u);
    EXPECT_GT(singleCounts.refused, 0u);
  }
}

TEST_F(SqliteBulkTest, ProgressFindsTheFirstGap) {
  auto store = Open("clan.db");
  const std::string device(32, 'a');
  const auto run = [&](std::int64_t from, std::int64_t to) {
    std::vector<Sighting> out;
    for (std::int64_t seq = from; seq <= to; ++seq) {
      out.push_back({"anna", device, seq, 0, 0, Layer::kTerrain, 1, {}, seq});
    }
    return out;
  };
  InsertCounts counts;
  // 1..100 and 102..300: complete up to 100; then 101 closes the gap up to 300.
  ASSERT_FALSE(store->Insert(run(1, 100), counts));
  ASSERT_FALSE(store->Insert(run(102, 300), counts));
  EXPECT_EQ(Progress(*store), (std::vector<DeviceProgress>{{"anna", device, 100, 300}}));
  ASSERT_FALSE(store->Insert(run(101, 101), counts));
  EXPECT_EQ(Progress(*store), (std::vector<DeviceProgress>{{"anna", device, 300, 300}}));
  // Numbers below the highest arriving late in a large insert.
  ASSERT_FALSE(store->Insert(run(400, 500), counts));
  ASSERT_FALSE(store->Insert(run(301, 398), counts));
  EXPECT_EQ(Progress(*store), (std::vector<DeviceProgress>{{"anna", device, 398, 500}}));
}

TEST_F(SqliteBulkTest, DamagedViewRowsGiveWayToALargeInsert) {
  auto store = Open("clan.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(temp.File("clan.db").c_str(), &db), SQLITE_OK);
  // View rows written past the file's own checks, far newer than anything that comes: a time
  // that is text, and a line whose first present sighting has a number for its player.
  const char* damage =
      "INSERT INTO view_value VALUES(0, 0, 0, 3, 'late', 'zed', "
      "'ffffffffffffffffffffffffffffffff', "
      "1);"
      "INSERT INTO view_line VALUES(0, 0, x'67617465', 1, 9000, 'zed', "
      "'ffffffffffffffffffffffffffffffff', 1, 1, 12345, 'ffffffffffffffffffffffffffffffff', 1);";
  ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  const std::string device(32, 'a');
  std::vector<Sighting> batch;
  for (std::int64_t seq = 1; seq <= 100; ++seq) {
    batch.push_back(
        {"anna", device, seq, static_cast<std::int32_t>(seq % 10), 0, Layer::kTerrain, 1, {}, seq});
  }
  batch.push_back({"anna", device, 101, 0, 0, Layer::kLine, 1, "gate", 50});
  InsertCounts counts;
  ASSERT_FALSE(store->Insert(batch, counts));
  ClanView view;
  SkipCount skipped;
  ASSERT_FALSE(store->ReadView(view, skipped));
  ASSERT_TRUE(view.Newest(0, 0, Layer::kTerrain));
  EXPECT_EQ(view.Newest(0, 0, Layer::kTerrain)->player, "anna");
  EXPECT_EQ(view.Newest(0, 0, Layer::kTerrain)->seenAt, 100);
  // The line's newest row was whole and newer: it stays; its damaged first present gave way.
  ASSERT_TRUE(view.NewestLine(0, 0, "gate"));
  EXPECT_EQ(view.NewestLine(0, 0, "gate")->player, "zed");
  EXPECT_EQ(skipped.total, 0u);
  EXPECT_EQ(view.Lines(0, 0), std::vector<std::string>{"gate"});
}

}  // namespace
}  // namespace veldmap::clan
