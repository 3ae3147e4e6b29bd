// veldmap-cli clan export, import and sync, run as a separate program on clan maps and packets
// made here.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clan/packet.h"
#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::RunCli;

// Binary mode keeps the bytes as they are, so two map files can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A closing newline adds no empty element, so for a log the size is the number of sightings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Builds clan maps with Init and Push, moves sightings between them by packet or by sync, and
// compares the stores through Log and View. Log shows every sighting held, and View only the
// values that win, so tests check both. All stores of one test share one data folder, and with it
// one device id and its running numbers, which keeps sightings pushed to different stores apart
// when they meet.
class ClanPacketCliTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1); }
  // Unlike a fixture with one fixed store, each test names its own, and the path returned is also
  // what the program prints in front of its counts.
  std::string Init(const std::string& name) {
    const std::string db = temp.File(name);
    EXPECT_EQ(RunCli({"clan", "init", db}).status, 0);
    return db;
  }
  // Pushes a map of one location (x, y) with `terrain` and `radiation` as `player` at `time`.
  void Push(const std::string& db, const std::string& player, int x, int y, int terrain,
            int radiation, const std::string& time) {
    // One location always makes 6 sightings, whatever its values, and the counts in the tests
    // build on that. Terrain and radiation are narrowed to a byte, so callers must keep them
    // within 0 to 255.
    auto map = std::make_unique<TMap>();
    map->SetTerrain(x, y, static_cast<std::uint8_t>(terrain));
    map->SetRadiation(x, y, static_cast<std::uint8_t>(radiation));
    std::string mapFileName;
    // Every push reuses this file. That is fine because the program has finished reading it before
    // RunCli returns its result.
    const std::string path = temp.File("push.qdm");
    ASSERT_FALSE(SaveToFile(*map, path, mapFileName));
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and fails further down as well.
    const test::CliResult r = RunCli({"clan", "push", db, path, "--as", player, "--seen-at", time});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The JSON form is used because it carries player, device and number as well as the value. Equal
  // logs therefore mean the same sightings in the same order, not just the same map.
  std::string Log(const std::string& db) {
    const test::CliResult r = RunCli({"clan", "log", db, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // The clan's view as a map file's bytes.
  std::string View(const std::string& db) {
    // Each call writes over the same file, so the bytes are returned and not the path. Two views
    // can then be held side by side.
    const std::string out = temp.File("view.qdm");
    const test::CliResult r = RunCli({"clan", "pull", db, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadBytes(out);
  }
  // The options go after the fixed arguments, so a filter such as --since narrows what the packet
  // holds. With none, the whole clan map is exported.
  std::string Export(const std::string& db, const std::string& name,
                     std::vector<std::string> options = {}) {
    const std::string packet = temp.File(name);
    std::vector<std::string> args = {"clan", "export", db, "-o", packet};
    args.insert(args.end(), options.begin(), options.end());
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return packet;
  }

  test::TempDir temp;
};

TEST_F(ClanPacketCliTest, ExportAndImportWithTheFilters) {
  const std::string db = Init("clan.db");
  Push(db, "anna", 1, 1, 1, 10, "2026-12-01T10:00:00Z");
  Push(db, "boris", 2, 2, 2, 20, "2026-12-02T10:00:00Z");
  Push(db, "anna", 3, 3, 3, 30, "2026-12-03T10:00:00Z");

  struct Case {
    std::vector<std::string> options;
    std::size_t sightings;  // 6 a pushed location
    std::vector<std::string> players;
  };
  // Three pushes make 18 sightings. The two --since cases one millisecond apart show that the
  // limit is inclusive: at .000 boris's push of that moment counts, giving 12, and at .001 only
  // anna's last 6 remain. An unknown player gives an empty packet, not an error.
  const Case cases[] = {
      {{}, 18, {"anna", "boris"}},
      {{"--player", "anna"}, 12, {"anna"}},
      {{"--since", "2026-12-02T10:00:00.000Z"}, 12, {"anna", "boris"}},
      {{"--since", "2026-12-02T10:00:00.001Z"}, 6, {"anna"}},
      {{"--since", "2026-12-02T00:00:00Z", "--player", "boris"}, 6, {"boris"}},
      {{"--player", "vera"}, 0, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const std::string packet = temp.File("p" + std::to_string(n) + ".vclan");
    std::vector<std::string> args = {"clan", "export", db, "-o", packet};
    args.insert(args.end(), c.options.begin(), c.options.end());
    test::CliResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, packet + ": " + std::to_string(c.sightings) + " sightings\n");

    // The number goes up here, after the packet was named, so packet and store of one case share
    // it and into0.db belongs to the case without filters.
    const std::string into = Init("into" + std::to_string(n++) + ".db");
    r = RunCli({"clan", "import", packet, into});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, into + ": " + std::to_string(c.sightings) +
                         " sightings added, 0 already held, 0 refused, 0 skipped as damaged\n");
    // The printed count is checked against the store itself, in case the two disagree.
    const std::vector<std::string> log = Lines(Log(into));
    EXPECT_EQ(log.size(), c.sightings);
    for (const char* player : {"anna", "boris"}) {
      const bool expected =
          std::find(c.players.begin(), c.players.end(), player) != c.players.end();
      // Tested both ways: a player the filter lets through must appear, and one it leaves out must
      // not.
      EXPECT_EQ(Log(into).find("\"player\":\"" + std::string(player) + "\"") != std::string::npos,
                expected)
          << player;
    }
  }
  // Everything exported and imported: the same log, the same view, sighting for sighting.
  EXPECT_EQ(Log(temp.File("into0.db")), Log(db));
  EXPECT_EQ(View(temp.File("into0.db")), View(db));
}

TEST_F(ClanPacketCliTest, ImportTwiceOrInAnyOrderGivesOneView) {
  // Three players' words on the same places, some newer, some older, lines too.
  const std::string a = Init("a.db");
  const std::string b = Init("b.db");
  const std::string c = Init("c.db");
  // Each store gets two pushes, so each packet holds 12 sightings. At [2/2] anna's word is the
  // newest, and [3/3] is known from vera alone.
  Push(a, "anna", 1, 1, 1, 10, "2026-12-01T10:00:00Z");
  Push(a, "anna", 2, 2, 1, 11, "2026-12-05T10:00:00Z");
  Push(b, "boris", 1, 1, 2, 20, "2026-12-02T10:00:00Z");
  Push(b, "boris", 2, 2, 2, 21, "2026-12-02T10:00:00Z");
  Push(c, "vera", 1, 1, 3, 30, "2026-12-02T10:00:00Z");  // the same moment as boris
  Push(c, "vera", 3, 3, 3, 31, "2026-11-01T10:00:00Z");
  const std::string packets[] = {Export(a, "a.vclan"), Export(b, "b.vclan"), Export(c, "c.vclan")};

  // The first three orders bring each packet once. The last two repeat some: in the fifth, the
  // third, fifth and sixth imports are packets already taken in.
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 0, 1, 2}, {2, 1, 2, 0, 1, 0},
  };
  std::string firstView;
  std::string firstLog;
  int n = 0;
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    const std::string db = Init("order" + std::to_string(n++) + ".db");
    std::vector<bool> seen(3);
    for (const int i : order) {
      const test::CliResult r = RunCli({"clan", "import", packets[i], db});
      ASSERT_EQ(r.status, 0) << r.err;
      // Again: every one already held.
      EXPECT_EQ(r.out.find(seen[i] ? " 0 sightings added, 12 already held"
                                   : " 12 sightings added, 0 already held"),
                db.size() + 1)
          << r.out;
      seen[i] = true;
    }
    const std::string view = View(db);
    const std::string log = Log(db);
    // The first order sets the reference that the later ones must equal. A view is the bytes of a
    // map file and so never empty once it has been pulled.
    if (firstView.empty()) {
      firstView = view;
      firstLog = log;
    }
    EXPECT_EQ(view, firstView);
    EXPECT_EQ(log, firstLog);
  }
  // Three packets of 12, with nothing lost to older or beaten words: the log keeps those too, and
  // only the view picks winners.
  EXPECT_EQ(Lines(firstLog).size(), 36u);
  // Vera's name is the greatest at the same moment as boris: hers is the view at [1/1].
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  const std::string file = temp.File("first.qdm");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below.
  std::ofstream(file, std::ios::binary) << firstView;
  ASSERT_FALSE(LoadFromFile(*map, file, {}, mapFileName));
  EXPECT_EQ(map->GetRadiation(1, 1), 30);
  // Anna's 11 of 5 December beats boris's 21 of 2 December. At [3/3] vera's 31 stands although it
  // is the oldest word of all, since nobody else spoke of that place.
  EXPECT_EQ(map->GetRadiation(2, 2), 11);
  EXPECT_EQ(map->GetRadiation(3, 3), 31);
}

TEST_F(ClanPacketCliTest, SyncEndsWithTheUnionBothWaysAndAGapFillsLater) {
  const std::string mine = Init("mine.db");
  const std::string clan = Init("clan.db");
  Push(mine, "anna", 1, 1, 1, 10, "2026-12-01T10:00:00Z");
  Push(mine, "anna", 2, 2, 1, 11, "2026-12-03T10:00:00Z");
  Push(clan, "boris", 1, 1, 2, 20, "2026-12-02T10:00:00Z");

  // Only anna's newer sightings reach the clan by a packet: numbers 7..12 of her device, a gap
  // below them.
  const std::string packet = Export(mine, "new.vclan", {"--since", "2026-12-02T00:00:00Z"});
  test::CliResult r = RunCli({"clan", "import", packet, clan});
  ASSERT_EQ(r.status, 0) << r.err;
  // Boris's 6 and the 6 from the packet. Anna's first 6 are still held only by the other store.
  EXPECT_EQ(Lines(Log(clan)).size(), 12u);

  r = RunCli({"clan", "sync", mine, clan});
  ASSERT_EQ(r.status, 0) << r.err;
  // Mine gets boris's six; the clan gets anna's first six (the gap), and is sent her later six
  // again, since it held them only above a gap: already held.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                mine + ": 6 sightings added, 0 already held, 0 refused, 0 skipped as damaged",
                clan + ": 6 sightings added, 6 already held, 0 refused, 0 skipped as damaged"}));
  // Both stores now hold the same 18 sightings, anna's 12 and boris's 6, so logs and views must
  // match to the byte.
  EXPECT_EQ(Log(mine), Log(clan));
  EXPECT_EQ(View(mine), View(clan));
  EXPECT_EQ(Lines(Log(mine)).size(), 18u);

  // Once more: nothing to bring either way.
  r = RunCli({"clan", "sync", clan, mine});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                clan + ": 0 sightings added, 0 already held, 0 refused, 0 skipped as damaged",
                mine + ": 0 sightings added, 0 already held, 0 refused, 0 skipped as damaged"}));
}

TEST_F(ClanPacketCliTest, DamagedRowsAreCountedAndTheRestImported) {
  const std::string db = Init("clan.db");
  const std::string packet = temp.File("bad.vclan");
  // The packet is written by hand through SQLite, because export would not produce such rows.
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(packet.c_str(), &file), SQLITE_OK);
  const std::string device = "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'";
  // The application id comes from the program's own header so that the file passes as a packet and
  // the import gets as far as its rows. The columns have no types, so SQLite stores each value as
  // given. The second row has a value of 200 in layer 4, and the third a text of a million zero
  // bytes.
  const std::string sql =
      "PRAGMA application_id=" + std::to_string(clan::kPacketApplicationId) +
      ";PRAGMA user_version=1;CREATE TABLE sighting(player, device, seq, x, y, layer, value, "
      "text, seen_at);INSERT INTO sighting VALUES('anna', " +
      device + ", 1, 0, 0, 0, 2, x'', 5);INSERT INTO sighting VALUES('anna', " + device +
      ", 2, 0, 0, 4, 200, x'', 5);INSERT INTO sighting VALUES('anna', " + device +
      ", 3, 0, 0, 6, 1, zeroblob(1000000), 5);";
  ASSERT_EQ(sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before the import so that the other process finds the file finished and unlocked.
  sqlite3_close(file);
  const test::CliResult r = RunCli({"clan", "import", packet, db});
  // Status 1 although a sighting was added: damage is reported as a failure, but it does not undo
  // the good row. The counts go to standard output and the complaint to standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, db + ": 1 sightings added, 0 already held, 0 refused, 2 skipped as damaged\n");
  EXPECT_EQ(
      Lines(r.err),
      (std::vector<std::string>{packet + ": 2 sightings skipped as damaged: out of range or of a "
                                         "wrong type"}));
  EXPECT_EQ(Lines(Log(db)).size(), 1u);
}

TEST_F(ClanPacketCliTest, ErrorsNameTheFileAndWriteNothing) {
  const std::string db = Init("clan.db");
  Push(db, "anna", 1, 1, 1, 10, "2026-12-01T10:00:00Z");
  const std::string packet = Export(db, "good.vclan");
  const std::string empty = Init("empty.db");
  // Taken before the failing commands run, to be compared with the log afterwards.
  const std::string emptyLog = Log(empty);
  const std::string missing = temp.File("missing.db");
  const std::string out = temp.File("out.vclan");
  const std::string notPacket = temp.File("notpacket.vclan");
  std::ofstream(notPacket) << "not a packet at all, not even SQLite";
  const std::string cut = temp.File("cut.vclan");
  const std::string whole = ReadBytes(packet);
  // The packet must be larger than 4096 bytes, or the subtraction would wrap and leave it whole.
  // Its front stays intact, so it still begins like a proper packet.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 4096);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  // Status 2 is for a command line that is refused, 1 for a file or store that cannot be used. The
  // sync cases put the missing store both first and second, since a good store named first must
  // not be changed before the other one fails.
  const Case cases[] = {
      {{"clan", "export", missing, "-o", out}, 1, missing + ": "},
      {{"clan", "export", db, "-o", temp.File("no/out.vclan")}, 1, ""},
      {{"clan", "export", db}, 2, "veldmap-cli: clan export: needs -o PACKET"},
      // The packet would replace the clan map it is read from, under any spelling of its name.
      {{"clan", "export", db, "-o", db}, 2, "veldmap-cli: clan export: -o names the clan map"},
      {{"clan", "export", db, "-o", temp.File("./clan.db")},
       2,
       "veldmap-cli: clan export: -o names the clan map"},
      {{"clan", "export", db, "-o", out, "--since", "today"},
       2,
       "veldmap-cli: clan export: not a time"},
      {{"clan", "export", db, "-o", out, "--player", "a b"},
       2,
       "veldmap-cli: clan export: a player name"},
      {{"clan", "import", packet}, 2, "veldmap-cli: clan import: needs PACKET and DB"},
      {{"clan", "import", missing, empty}, 1, ""},
      {{"clan", "import", notPacket, empty}, 1, notPacket + ": not a clan packet"},
      {{"clan", "import", db, empty}, 1, db + ": not a clan packet"},
      {{"clan", "import", cut, empty}, 1, cut + ": "},
      {{"clan", "import", packet, missing}, 1, missing + ": "},
      {{"clan", "sync", db}, 2, "veldmap-cli: clan sync: needs DB1 and DB2"},
      {{"clan", "sync", db, missing}, 1, missing + ": "},
      {{"clan", "sync", missing, db}, 1, missing + ": "},
      {{"clan", "sync", db, notPacket}, 1, notPacket + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A failed command prints no counts, so a script reading standard output cannot take it for a
    // finished one.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Export must fail when the folder of its packet is missing, and must not create that folder.
    EXPECT_FALSE(std::filesystem::exists(temp.File("no")));
  }
  // Imports from unusable packets left the store as it was, with no part of the cut one taken in.
  EXPECT_EQ(Log(empty), emptyLog);
  // The source still has the 6 sightings of its single push, even after the exports that named it
  // as their own output.
  EXPECT_EQ(Lines(Log(db)).size(), 6u);
}

}  // namespace
}  // namespace veldmap
