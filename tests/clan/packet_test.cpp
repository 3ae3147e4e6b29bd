// Packets: written whole, read back as they were written, and read as untrusted files: every
// damaged file refused with one line, every damaged row skipped and counted, nothing of the
// file's own schema run.

#include "clan/packet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clan/log.h"
#include "clan/sighting.h"
#include "clan/sightingrow.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

// Tests of the packet functions, most of which work through files in a temporary folder. Write
// feeds a list of sightings to WritePacket, and ReadAll gathers what ReadPacket delivers, the rows
// it skips and its error. Files that WritePacket would not make are built by MakeFile from SQL put
// together with PacketHead and Row. Several tests take the bytes of a file before reading and
// compare them afterwards, because a read must change nothing. The last test calls DecodeSighting
// on column values directly, with no file between.
const std::string kDevice(32, 'a');
// The same id as kDevice, already quoted for pasting into SQL. The two must stay equal: rows are
// inserted with this one and compared with sightings that hold kDevice.
constexpr const char* kDeviceSql = "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'";

// Binary mode keeps the bytes as they are on disk, which the comparisons before and after a read
// depend on.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sightings at the edges of what a packet holds: x and y at -179 and 179, times 0 and kMaxSeenAt,
// a text of 1000 bytes. The player's name is UTF-8, but the text beside it is Windows-1251 and not
// valid UTF-8, so it comes back right only if it is carried as plain bytes. No two entries share
// player, device and number, so none of them counts as a repeat.
std::vector<Sighting> Sample() {
  return {
      {"anna", kDevice, 1, -179, 179, Layer::kTerrain, 3, "", 0},
      {"anna", kDevice, 2, 0, 0, Layer::kRoads, 511, "", 1},
      {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", kDevice, 7, 5, -5, Layer::kLine, 1,
       "\xCF\xF0\xE8\xE2\xE5\xF2", kMaxSeenAt},  // Борис, Привет
      {"anna", kDevice, 3, 5, -5, Layer::kLine, 0, std::string(1000, 'x'), 9},  // the longest line
      {"anna", kDevice, 4, 5, -5, Layer::kLine, 1, "", 9},                      // an empty one
  };
}

SightingLog AsLog(const std::vector<Sighting>& sightings) {
  SightingLog log;
  for (const Sighting& s : sightings) log.Add(s);
  return log;
}

// Plays the part of a store for WritePacket: the callback hands over each sighting and returns
// nullopt to say that the source ended well. The result is empty on success. A caller that does
// not care for the count leaves out written, and the count then goes to a local.
Message Write(const std::string& path, const std::vector<Sighting>& sightings,
              std::size_t* written = nullptr) {
  std::size_t local = 0;
  return WritePacket(
      path,
      [&](const SightingSink& sink) -> Message {
        for (const Sighting& s : sightings) sink(s);
        return std::nullopt;
      },
      written != nullptr ? *written : local);
}

// All that one call of ReadPacket gives back. An empty error means that the file was accepted,
// though rows may still have been skipped.
struct Read {
  Message error;
  std::vector<Sighting> sightings;
  SkipCount skipped;
};
Read ReadAll(const std::string& path) {
  Read r;
  r.error = ReadPacket(
      path, [&](const Sighting& s) { r.sightings.push_back(s); }, r.skipped);
  return r;
}

// Runs SQL on a new SQLite file: a packet made by hand.
void MakeFile(const std::string& path, const std::string& sql) {
  // This function returns void because ASSERT_EQ needs that; a failed assertion leaves only this
  // function, not the test that called it. sqlite3_open also opens a file that exists already, so
  // a caller that uses a path twice must remove the file first.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message belongs to SQLite, so it is copied before it is freed. The check of rc comes last
  // because a failing ASSERT returns at once and would leave the database open.
  const std::string text = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
}

// The head of a packet as this program writes it: its kind, its version and its table.
std::string PacketHead(int applicationId = kPacketApplicationId, int version = kPacketVersion) {
  // The columns have no declared types, so SQLite keeps each value in the type it was inserted
  // with: 'x' in column x stays text. There is no key either, so rows may repeat a player, device
  // and number. The tests of damaged rows need both.
  return "PRAGMA application_id=" + std::to_string(applicationId) +
         ";PRAGMA user_version=" + std::to_string(version) +
         ";CREATE TABLE sighting(player, device, seq, x, y, layer, value, text, seen_at);";
}
// The values are SQL expressions in the order of the table's columns, so a case can call zeroblob
// or printf instead of spelling out a megabyte.
std::string Row(const std::string& values) {
  return "INSERT INTO sighting VALUES(" + values + ");";
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator gives names in no set order, so they are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PacketTest, ReadsBackWhatWasWrittenAsOneRollbackJournalFile) {
  test::TempDir temp;
  const std::string path = temp.File("p.vclan");
  std::vector<Sighting> sightings = Sample();
  sightings.push_back(sightings[1]);  // a repeat is kept once
  std::size_t written = 0;
  ASSERT_FALSE(Write(path, sightings, &written));
  // Six sightings went in and five are counted, as sightings[1] was given twice.
  EXPECT_EQ(written, Sample().size());
  const Read r = ReadAll(path);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.skipped.total, 0u);
  EXPECT_TRUE(AsLog(r.sightings) == AsLog(Sample()));
  EXPECT_EQ(r.sightings.size(), Sample().size());

  // One file: no journal or temporary file beside it, and a rollback journal's file format
  // (bytes 18 and 19 of the header are 2 in WAL mode).
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"p.vclan"}));
  const std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 100u);
  // The length is given because the signature's 16th byte is a zero, at which a plain C string
  // would end.
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(bytes[18], 1);
  EXPECT_EQ(bytes[19], 1);

  // Reading leaves the file as it was, and nothing beside it.
  ASSERT_FALSE(ReadAll(path).error);
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"p.vclan"}));

  // An empty packet is a packet.
  ASSERT_FALSE(Write(path, {}));
  const Read empty = ReadAll(path);
  EXPECT_FALSE(empty.error);
  // The path held five sightings until now, so this also shows that a write replaces the old
  // packet and does not add to it.
  EXPECT_TRUE(empty.sightings.empty());
}

TEST(PacketTest, AFailedWriteLeavesTheOldFileAndNoHalfPacket) {
  test::TempDir temp;
  const std::string path = temp.File("p.vclan");
  ASSERT_FALSE(Write(path, Sample()));
  const std::string before = ReadBytes(path);
  // Starts at 7 so that the 0 expected below can only have been set by WritePacket.
  std::size_t written = 7;
  const Message error = WritePacket(
      path,
      [&](const SightingSink& sink) -> Message {
        // One sighting is handed over before the failure, so the write has begun and has something
        // to throw away.
        sink(Sample()[0]);
        return std::string("the store went away");
      },
      written);
  ASSERT_TRUE(error);
  // The source's own message comes back unchanged, with no path put before it.
  EXPECT_EQ(*error, "the store went away");
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"p.vclan"}));
  // A folder that is not there: one message naming the packet, no file.
  const std::string nowhere = temp.File("no/p.vclan");
  const Message missing = Write(nowhere, Sample());
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find(nowhere), std::string::npos) << *missing;
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(PacketTest, FilesThatAreNoPacketAreRefusedWithOneLine) {
  test::TempDir temp;
  const std::string valid = temp.File("valid.vclan");
  ASSERT_FALSE(Write(valid, Sample()));
  // A valid packet to cut pieces from: header-only takes its first 100 bytes, the length of an
  // SQLite file header, and truncated takes its first half.
  const std::string whole = ReadBytes(valid);
  struct Case {
    const char* name;
    std::string sql;    // made with SQLite when not empty
    std::string bytes;  // else these bytes
    const char* reason;
  };
  // The first cases change the application id, the version or the table in an otherwise valid
  // head. The view and the fts5 table answer to the name sighting with the right columns, yet are
  // refused because reading them would run what the file defines. The virtual-table case needs an
  // SQLite built with fts5, or MakeFile fails. The computed column is length(1) while its row is
  // inserted, and the costly expression is put into the stored schema only afterwards, so making
  // the file stays cheap.
  const Case cases[] = {
      {"clan-map", PacketHead(0x56434C4E), "", "not a clan packet"},
      {"no-id", PacketHead(0), "", "not a clan packet"},
      {"version-2", PacketHead(kPacketApplicationId, 2), "",
       "a clan packet of version 2; this program reads version 1"},
      {"no-table", PacketHead() + "DROP TABLE sighting;", "", "no table of sightings"},
      {"view",
       PacketHead() + "ALTER TABLE sighting RENAME TO t; CREATE VIEW sighting AS SELECT * FROM t;",
       "", "no table of sightings"},
      {"virtual-table",
       "PRAGMA application_id=" + std::to_string(kPacketApplicationId) +
           ";PRAGMA user_version=1;CREATE VIRTUAL TABLE sighting USING fts5(player, device, seq, "
           "x, y, layer, value, text, seen_at);",
       "", "no table of sightings"},
      {"missing-column",
       "PRAGMA application_id=" + std::to_string(kPacketApplicationId) +
           ";PRAGMA user_version=1;CREATE TABLE sighting(player, device, x, y, layer, value, "
           "text, seen_at);",
       "", "no such column: seq"},
      // A column computed on every read, asking for two gigabytes one character at a time.
      {"huge-generated-column",
       "PRAGMA application_id=" + std::to_string(kPacketApplicationId) +
           ";PRAGMA user_version=1;CREATE TABLE sighting(player, device, seq, x, y, layer, value, "
           "text, seen_at AS (length(1)));INSERT INTO sighting VALUES('anna', " +
           kDeviceSql +
           ", 1, 0, 0, 0, 1, x'');PRAGMA writable_schema=ON;UPDATE sqlite_schema SET sql = "
           "replace(sql, 'length(1)', 'length(printf(''%.*c'', 2000000000, ''x''))');",
       "", "a computed column"},
      // A row past anything a packet holds is not read at all (a row of 1 MB is, and skipped).
      {"3 MB row",
       PacketHead() +
           Row("'anna', " + std::string(kDeviceSql) + ", 1, 0, 0, 6, 1, zeroblob(3000000), 1"),
       "", "string or blob too big"},
      // SQLite names a damaged schema's object in its message, line breaks and all.
      {"line-break-in-a-name",
       PacketHead() +
           "CREATE TABLE \"two\nlines\"(a);PRAGMA writable_schema=ON;UPDATE sqlite_schema SET "
           "sql = 'CREATE TABLE oops(' WHERE name = 'two' || char(10) || 'lines';",
       "", "malformed database schema (two lines)"},
      {"empty", "", "", "not a clan packet"},
      {"not-sqlite", "", "PK\3\4 this is a zip file, or anything else but a packet", "not a"},
      {"header-only", "", whole.substr(0, 100), "not a"},
      {"truncated", "", whole.substr(0, whole.size() / 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp.File(std::string(c.name) + ".vclan");
    if (!c.sql.empty()) {
      MakeFile(path, c.sql);
    } else {
      // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
      // they are read back.
      std::ofstream(path, std::ios::binary) << c.bytes;
    }
    const std::string before = ReadBytes(path);
    const Read r = ReadAll(path);
    ASSERT_TRUE(r.error);
    // rfind with position 0 looks only at the start, so the message must begin with the path and a
    // colon.
    EXPECT_EQ(r.error->rfind(path + ": ", 0), 0u) << *r.error;
    EXPECT_NE(r.error->find(c.reason), std::string::npos) << *r.error;
    // This matters most for the line-break-in-a-name case, where SQLite's message holds
    // "two\nlines" and the reader must give "two lines".
    EXPECT_EQ(r.error->find('\n'), std::string::npos) << *r.error;
    EXPECT_EQ(ReadBytes(path), before);
    // The folder also holds the files of the other cases, so the journal is looked for by name and
    // not by listing the folder.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
  const Read missing = ReadAll(temp.File("missing.vclan"));
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find(temp.File("missing.vclan")), std::string::npos);
  const Read folder = ReadAll(temp.path().string());
  ASSERT_TRUE(folder.error);
  EXPECT_NE(folder.error->find("not a file"), std::string::npos) << *folder.error;
}

TEST(PacketTest, DamagedRowsAreSkippedAndCountedByFault) {
  test::TempDir temp;
  const std::string good = "'anna', " + std::string(kDeviceSql);
  struct Case {
    const char* name;
    std::string values;  // player, device, seq, x, y, layer, value, text, seen_at
    Fault fault;
  };
  // Each row has one fault, often just past a limit: x 180 where 179 is held, 1001 bytes where
  // 1000 are. The numbers past 32 bits are chosen to look right if they were cut down: 4294967296
  // would become x 0 and 4294967297 would become value 1, both valid. They must therefore be
  // refused before any narrowing, as type faults.
  const Case cases[] = {
      {"x as text", good + ", 1, 'x', 0, 0, 1, x'', 1", Fault::kType},
      {"null player", "NULL, " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1", Fault::kType},
      {"null text", good + ", 1, 0, 0, 6, 1, NULL, 1", Fault::kType},
      {"player as blob", "x'616e6e61', " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1",
       Fault::kType},
      {"real time", good + ", 1, 0, 0, 0, 1, x'', 1.5", Fault::kType},
      {"x past 32 bits", good + ", 1, 4294967296, 0, 0, 1, x'', 1", Fault::kType},
      {"value past 32 bits", good + ", 1, 0, 0, 4, 4294967297, x'', 1", Fault::kType},
      {"radiation 200", good + ", 1, 0, 0, 4, 200, x'', 1", Fault::kValue},
      {"terrain -1", good + ", 1, 0, 0, 0, -1, x'', 1", Fault::kValue},
      {"x 180", good + ", 1, 180, 0, 0, 1, x'', 1", Fault::kLocation},
      {"no such layer", good + ", 1, 0, 0, 7, 1, x'', 1", Fault::kLayer},
      {"sequence 0", good + ", 0, 0, 0, 0, 1, x'', 1", Fault::kSequence},
      {"time before 1970", good + ", 1, 0, 0, 0, 1, x'', -1", Fault::kSeenAt},
      {"time after 9999", good + ", 1, 0, 0, 0, 1, x'', 253402300800000", Fault::kSeenAt},
      {"1 MB line", good + ", 1, 0, 0, 6, 1, zeroblob(1000000), 1", Fault::kText},
      {"1 MB line as text", good + ", 1, 0, 0, 6, 1, printf('%.*c', 1000000, 'x'), 1",
       Fault::kText},
      {"1001 bytes", good + ", 1, 0, 0, 6, 1, printf('%.*c', 1001, 'x'), 1", Fault::kText},
      {"a 0 byte in a line", good + ", 1, 0, 0, 6, 1, x'410042', 1", Fault::kText},
      {"text on terrain", good + ", 1, 0, 0, 0, 1, 'a', 1", Fault::kText},
      {"1 MB player",
       "printf('%.*c', 1000000, 'a'), " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1",
       Fault::kPlayer},
      // Letters of no Windows-1251 letter: the name could not be shown or typed.
      {"player out of the code page",
       "'\xE6\x97\xA5\xE6\x9C\xAC', " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1",
       Fault::kPlayer},
      {"player with a blank", "'an na', " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1",
       Fault::kPlayer},
      {"short device", "'anna', 'abc', 1, 0, 0, 0, 1, x'', 1", Fault::kDevice},
      {"upper-case device", "'anna', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', 1, 0, 0, 0, 1, x'', 1",
       Fault::kDevice},
  };
  // The second good row stores its line as SQL text and not as a blob; both forms are accepted.
  std::string sql = PacketHead() + Row(good + ", 1, 3, 4, 0, 2, x'', 5") +
                    Row(good + ", 2, 3, 4, 6, 1, 'as text', 6");  // two good rows
  // Many of these rows repeat the player, device and number of the first good row. They go in
  // because the table has no key, and they must be counted by their own fault, not as repeats.
  for (const Case& c : cases) sql += Row(c.values);
  const std::string path = temp.File("rows.vclan");
  MakeFile(path, sql);
  const Read r = ReadAll(path);
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_EQ(r.sightings.size(), 2u);
  EXPECT_EQ(r.sightings[0], (Sighting{"anna", kDevice, 1, 3, 4, Layer::kTerrain, 2, "", 5}));
  EXPECT_EQ(r.sightings[1], (Sighting{"anna", kDevice, 2, 3, 4, Layer::kLine, 1, "as text", 6}));
  // A row is counted once, under one fault, so the total equals the number of cases.
  EXPECT_EQ(r.skipped.total, std::size(cases));
  // The expected counts come from the cases themselves: seven of them name kType, so that slot
  // must hold 7. The loop runs over every fault, so one that no case names must stay at 0. A new
  // case needs no change here.
  int expected[kFaultCount] = {};
  for (const Case& c : cases) ++expected[static_cast<int>(c.fault)];
  for (int f = 0; f < kFaultCount; ++f) {
    EXPECT_EQ(r.skipped.byFault[f], static_cast<std::size_t>(expected[f])) << "fault " << f;
  }
  // Each on its own, so that one row's fault is not taken for another's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = temp.File("one.vclan");
    // MakeFile would open the last case's file again, and its CREATE TABLE would fail on the table
    // already there.
    std::filesystem::remove(one);
    MakeFile(one, PacketHead() + Row(c.values));
    const Read single = ReadAll(one);
    ASSERT_FALSE(single.error) << *single.error;
    EXPECT_TRUE(single.sightings.empty());
    EXPECT_EQ(single.skipped.byFault[static_cast<int>(c.fault)], 1u);
  }
}

TEST(PacketTest, TheFilesTriggersNeverRun) {
  // A packet whose trigger would write a table of its own on any insert, and whose extra table
  // holds a row to tell: reading it writes nothing, anywhere.
  test::TempDir temp;
  const std::string path = temp.File("trap.vclan");
  // The order matters. The row is inserted after spring exists, so making the file fires the
  // trigger once and puts a row in trap; the closing DELETE empties trap again. spring2 waits for
  // a DELETE on sighting, which is not done here, so load_extension is not called while the file
  // is made.
  MakeFile(path, PacketHead() +
                     "CREATE TABLE trap(n); CREATE TRIGGER spring AFTER INSERT ON sighting "
                     "BEGIN INSERT INTO trap VALUES(1); END;"
                     "CREATE TRIGGER spring2 BEFORE DELETE ON sighting BEGIN "
                     "SELECT load_extension('/nonexistent'); END;" +
                     Row("'anna', " + std::string(kDeviceSql) + ", 1, 0, 0, 0, 1, x'', 1") +
                     "DELETE FROM trap;");
  const std::string before = ReadBytes(path);
  const Read r = ReadAll(path);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.sightings.size(), 1u);
  // A trigger that ran in this file would change its bytes; the list of the folder below would
  // show a file written beside it.
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"trap.vclan"}));
}

TEST(SightingRowTest, DecodesOnlyTheTypesAndRangesOfASighting) {
  using T = ColumnValue::Type;
  const std::string player = "anna";
  // Passes on a view of the bytes and not a copy, so player and kDevice are named strings that
  // outlive the rows.
  const auto text = [](std::string_view b) { return ColumnValue{T::kText, 0, b}; };
  const auto integer = [](std::int64_t v) { return ColumnValue{T::kInteger, v, {}}; };
  // A line sighting with x, y and time at their limits. Its text is a blob, the other type that
  // column accepts besides text.
  const SightingRow good = {
      text(player),       text(kDevice), integer(1), integer(-179),
      integer(179),       integer(6),    integer(1), ColumnValue{T::kBlob, 0, "ab"},
      integer(kMaxSeenAt)};
  Sighting s;
  SkipCount skipped;
  ASSERT_TRUE(DecodeSighting(good, s, skipped));
  EXPECT_EQ(s, (Sighting{"anna", kDevice, 1, -179, 179, Layer::kLine, 1, "ab", kMaxSeenAt}));
  // Every column of another type than its own is a type fault.
  for (std::size_t i = 0; i < good.size(); ++i) {
    // Only the type tag changes and the stored value stays: x marked as text still carries the
    // integer -179. The decoder must go by the tag. Of the 45 pairs of column and type 10 fit, one
    // for each of the nine columns and one more for the text column, number 7.
    for (const T type : {T::kNull, T::kInteger, T::kReal, T::kText, T::kBlob}) {
      SightingRow row = good;
      row[i].type = type;
      const bool fits = type == good[i].type || (i == 7 && type == T::kText);
      // A new count for each try, so that exactly one type fault can be expected.
      SkipCount count;
      Sighting out;
      EXPECT_EQ(DecodeSighting(row, out, count), fits) << i << ' ' << static_cast<int>(type);
      if (!fits) {
        EXPECT_EQ(count.byFault[static_cast<int>(Fault::kType)], 1u);
      }
    }
  }
}

}  // namespace
}  // namespace veldmap::clan
