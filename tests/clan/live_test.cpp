// The pieces of the live clan map under the window: the durable local queue with the device's
// numbers, the sightings of one step, and the clan's view laid over a location.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clan/deviceid.h"
#include "clan/editsightings.h"
#include "clan/localqueue.h"
#include "clan/mapsightings.h"
#include "clan/newest.h"
#include "clan/overlay.h"
#include "clan/packet.h"
#include "clan/store.h"
#include "clan/view.h"
#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "model/tmap.h"
#include "support/samplemap.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

// One device id of 32 bytes goes into each sighting that Seen builds, so in most tests the
// sightings differ by player, place and layer but not by device.
const std::string kDevice(32, 'd');
// Neither store is opened in these tests. The queue takes the names as plain keys, and one is a
// path while the other is a connection string, so a key of either form must work.
const std::string kStoreA = "/clans/north.sqlite";
const std::string kStoreB = "host=db.example dbname=clan user=anna";

// The sequence starts at 0, which means not numbered yet; LocalQueue::Add writes the real number
// into the caller's vector. The time follows x, so Seen(5, ...) is stamped 1700000000005 and two
// sightings at one x share a time.
Sighting Seen(std::int32_t x, std::int32_t y, Layer layer, std::int32_t value,
              const std::string& player = "anna", std::string text = {}) {
  return {player, kDevice, 0, x, y, layer, value, std::move(text), 1'700'000'000'000 + x};
}

// Reads the numbers in vector order, so a comparison checks which sighting got which number as
// well as the set of numbers.
std::vector<std::int64_t> Numbers(const std::vector<Sighting>& sightings) {
  std::vector<std::int64_t> out;
  for (const Sighting& s : sightings) out.push_back(s.sequence);
  return out;
}

// A failed open is reported here with its message, but the null pointer is still returned, because
// a fatal assertion cannot be used in a function that returns a value. Callers therefore assert on
// the pointer before they use it.
std::unique_ptr<LocalQueue> OpenQueue(const std::string& path) {
  Message error;
  std::unique_ptr<LocalQueue> queue = LocalQueue::Open(path, error);
  EXPECT_TRUE(queue) << error.value_or("");
  return queue;
}

// The order of the members matters: folder is built from temp and path from folder, and temp is
// destroyed last. The queue file lies inside folder because ReserveSequences and ReadSequences are
// given the folder and not the file.
class LocalQueueTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  std::string folder = temp.File("user");
  std::string path = folder + "/" + kQueueFile;
};

TEST_F(LocalQueueTest, KeepsEachStoresSightingsInOrderUntilRemoved) {
  const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  // The last text holds bytes above 0x7F that are not valid UTF-8; the comparison with Pending
  // below fails unless they come back byte for byte.
  std::vector<Sighting> first = {Seen(5, 5, Layer::kTerrain, 2), Seen(5, 5, Layer::kBarrier, 0),
                                 Seen(5, 5, Layer::kLine, 1, "anna", "\xCF\xEE\xF0\xF2\xE0\xEB")};
  std::vector<Sighting> second = {Seen(-3, 7, Layer::kRoads, 256 | 16)};
  std::vector<Sighting> third = {Seen(9, 9, Layer::kMonsters, 7), Seen(9, 9, Layer::kLine, 0)};
  // A Message is empty on success, so ASSERT_FALSE here and below means that the call gave no
  // error. The call also fills in the sequences of the vector passed to it, and the comparisons
  // with Pending depend on that.
  ASSERT_FALSE(queue->Add(kStoreA, first));
  ASSERT_FALSE(queue->Add(kStoreB, second));
  ASSERT_FALSE(queue->Add(kStoreA, third));
  // One numbering for the device, whatever the store: no number twice.
  EXPECT_EQ(Numbers(first), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(Numbers(second), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(Numbers(third), (std::vector<std::int64_t>{5, 6}));

  std::vector<Sighting> inA;
  SkipCount skipped;
  ASSERT_FALSE(queue->Pending(kStoreA, inA, skipped));
  // Store A expects 1, 2, 3, 5, 6: number 4 went to store B, so one store's numbers may have gaps
  // while their order stays that of the adds.
  std::vector<Sighting> expectA = first;
  expectA.insert(expectA.end(), third.begin(), third.end());
  EXPECT_EQ(inA, expectA);
  std::vector<Sighting> inB;
  ASSERT_FALSE(queue->Pending(kStoreB, inB, skipped));
  EXPECT_EQ(inB, second);
  EXPECT_EQ(skipped.total, 0u);

  // Acknowledged by A: two of its own, and B's key, which A's removal passes over.
  ASSERT_FALSE(queue->Remove(kStoreA, {KeyOf(first[0]), KeyOf(third[1]), KeyOf(second[0])}));
  inA.clear();
  ASSERT_FALSE(queue->Pending(kStoreA, inA, skipped));
  // Numbers 1 and 6 are gone, and 2, 3 and 5 stay in their old order.
  EXPECT_EQ(inA, (std::vector<Sighting>{first[1], first[2], third[0]}));
  std::uint64_t count = 0;
  ASSERT_FALSE(queue->Count(kStoreB, count));
  EXPECT_EQ(count, 1u);
  // A store that nothing was added for is no error; it counts as zero.
  ASSERT_FALSE(queue->Count("elsewhere", count));
  EXPECT_EQ(count, 0u);
}

TEST_F(LocalQueueTest, AFailedAddKeepsAndNumbersNothing) {
  const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  std::vector<Sighting> good = {Seen(1, 1, Layer::kTerrain, 1)};
  ASSERT_FALSE(queue->Add(kStoreA, good));
  // The second is out of range: the first of the call is not kept either.
  std::vector<Sighting> bad = {Seen(2, 2, Layer::kTerrain, 3), Seen(2, 2, Layer::kRadiation, 200)};
  EXPECT_TRUE(queue->Add(kStoreA, bad));
  // The valid first sighting stays at 0 as well, so a caller cannot mistake part of a failed call
  // for queued work.
  EXPECT_EQ(Numbers(bad), (std::vector<std::int64_t>{0, 0}));
  std::vector<Sighting> next = {Seen(3, 3, Layer::kTerrain, 2)};
  ASSERT_FALSE(queue->Add(kStoreA, next));
  EXPECT_EQ(next[0].sequence, 2);  // no gap where the failed call was
  std::vector<Sighting> all;
  SkipCount skipped;
  ASSERT_FALSE(queue->Pending(kStoreA, all, skipped));
  EXPECT_EQ(all, (std::vector<Sighting>{good[0], next[0]}));
}

TEST_F(LocalQueueTest, EachPlayerHasNumbersOfHisOwn) {
  const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  std::vector<Sighting> mixed = {Seen(1, 1, Layer::kTerrain, 1, "anna"),
                                 Seen(1, 1, Layer::kTerrain, 2, "boris"),
                                 Seen(1, 2, Layer::kTerrain, 3, "anna")};
  ASSERT_FALSE(queue->Add(kStoreA, mixed));
  // Numbers are counted by player within one call too: anna gets 1, boris gets his own 1, and
  // anna's second sighting gets 2.
  EXPECT_EQ(Numbers(mixed), (std::vector<std::int64_t>{1, 1, 2}));
  std::int64_t highest = 0;
  ASSERT_FALSE(queue->HighestGiven("anna", highest));
  EXPECT_EQ(highest, 2);
  ASSERT_FALSE(queue->HighestGiven("boris", highest));
  EXPECT_EQ(highest, 1);
}

// A child that adds and is killed before it closes anything: every call that returned is kept.
TEST_F(LocalQueueTest, WhatAnAddReturnedSurvivesAKillOfTheProcess) {
  constexpr int kEdits = 50;
  {
    // The scope closes this connection before the fork, since an SQLite connection must not be
    // carried over into a child process.
    const std::unique_ptr<LocalQueue> made = OpenQueue(path);  // the file exists before the fork
    ASSERT_TRUE(made);
  }
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit or a signal, never by returning, or it would go on running the
  // tests as a second copy of the runner. Each failing step has an exit code of its own, which the
  // parent prints with the status.
  if (pid == 0) {
    close(done[0]);
    Message error;
    std::unique_ptr<LocalQueue> queue = LocalQueue::Open(path, error);
    if (!queue) _exit(10);
    for (int i = 0; i < kEdits; ++i) {
      std::vector<Sighting> edit = {
          Seen(i, 0, Layer::kMonsters, i),
          Seen(i, 0, Layer::kLine, 1, "anna", "note " + std::to_string(i))};
      if (queue->Add(kStoreA, edit)) _exit(11);
    }
    // The byte goes out after the last Add has returned, so once the parent has read it, all 50
    // edits count as acknowledged.
    if (write(done[1], "k", 1) != 1) _exit(12);
    // SIGKILL cannot be caught, so no destructor runs and SQLite gets no chance to close or
    // checkpoint the database. What the parent finds afterwards was on disk or in the WAL when
    // each Add returned.
    raise(SIGKILL);
    _exit(13);
  }
  // The parent must drop its own write end. Otherwise the read below would wait forever if the
  // child died before it wrote its byte, because the pipe would never reach its end.
  close(done[1]);
  char byte = 0;
  ASSERT_EQ(read(done[0], &byte, 1), 1);
  close(done[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A normal exit fails here, so the test cannot pass on a child that shut down in an orderly way.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  std::vector<Sighting> all;
  SkipCount skipped;
  ASSERT_FALSE(queue->Pending(kStoreA, all, skipped));
  // Each edit is one call with two sightings, so edit i lies at positions 2i and 2i + 1 and has
  // the numbers 2i + 1 and 2i + 2. Edit 10, for example, is at positions 20 and 21 with the
  // numbers 21 and 22.
  ASSERT_EQ(all.size(), 2u * kEdits);
  for (int i = 0; i < kEdits; ++i) {
    EXPECT_EQ(all[2 * i].x, i);
    EXPECT_EQ(all[2 * i + 1].text, "note " + std::to_string(i));
    EXPECT_EQ(all[2 * i].sequence, 2 * i + 1);
  }
  // The numbers went on from where the killed process stopped.
  std::vector<Sighting> after = {Seen(0, 1, Layer::kTerrain, 1)};
  ASSERT_FALSE(queue->Add(kStoreA, after));
  EXPECT_EQ(after[0].sequence, 2 * kEdits + 1);
}

TEST_F(LocalQueueTest, SyncPutsEverythingInTheDatabaseFileAndTheNumbersInTheDeviceFile) {
  // Two connections to one file stand for two threads: one adds, the other syncs what the first
  // has committed.
  const std::unique_ptr<LocalQueue> window = OpenQueue(path);
  const std::unique_ptr<LocalQueue> sender = OpenQueue(path);  // the other thread's connection
  ASSERT_TRUE(window && sender);
  std::vector<Sighting> edit = {Seen(4, 4, Layer::kTerrain, 3), Seen(4, 4, Layer::kBarrier, 5)};
  ASSERT_FALSE(window->Add(kStoreA, edit));
  EXPECT_TRUE(ReadSequences(folder).empty());  // the window's commit waits for no file
  ASSERT_FALSE(sender->Sync());
  // The file keeps one entry for each player, the highest number given, and not a list of the
  // numbers.
  EXPECT_EQ(ReadSequences(folder), (std::map<std::string, std::int64_t>{{"anna", 2}}));
  // The database file alone, without its WAL, holds the sightings: the checkpoint wrote them
  // there (and synced it).
  const std::string copy = temp.File("copy.sqlite");
  // Both connections are still open here, so the sightings are in the main file because of Sync
  // and not because SQLite checkpointed on the last close. The copy has a new name and so no WAL
  // beside it to fill in for missing pages.
  std::filesystem::copy_file(path, copy);
  const std::unique_ptr<LocalQueue> copied = OpenQueue(copy);
  ASSERT_TRUE(copied);
  std::vector<Sighting> kept;
  SkipCount skipped;
  ASSERT_FALSE(copied->Pending(kStoreA, kept, skipped));
  EXPECT_EQ(kept, edit);
}

// The command line's numbers (the device-sequences file, and ReserveSequences through the queue)
// and the window's (Add) never meet, in any order.
TEST_F(LocalQueueTest, TheCommandLineAndTheWindowNeverGiveOneNumberTwice) {
  // Numbers the command line gave before the queue was there.
  ASSERT_FALSE(WriteSequences(folder, {{"anna", 40}}));
  // The queue is opened after the file was written, and its numbering has to begin above the 40
  // found there.
  std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  // Holds the numbers in the order they were handed out, whichever side took them, so the final
  // comparison checks order, gaps and repeats at once.
  std::vector<std::int64_t> given;
  // A failed assertion inside a lambda leaves the lambda and not the test. All these sightings are
  // anna's, so they draw on the same numbers as push below.
  const auto add = [&](int n) {
    std::vector<Sighting> edit;
    for (int i = 0; i < n; ++i) edit.push_back(Seen(i, 1, Layer::kMonsters, i));
    ASSERT_FALSE(queue->Add(kStoreA, edit));
    for (const Sighting& s : edit) given.push_back(s.sequence);
  };
  // Reserves n numbers in a row and gets the first of them back. The block begins above both the
  // highest number given so far and the floor.
  const auto push = [&](int n, std::int64_t floor) {
    std::int64_t first = 0;
    ASSERT_FALSE(ReserveSequences(folder, "anna", n, floor, first));
    for (int i = 0; i < n; ++i) given.push_back(first + i);
    // Kept in the file too, durable before anything is sent.
    EXPECT_GE(ReadSequences(folder)["anna"], first + n - 1);
  };
  add(3);  // 41..43
  // The push takes 44 to 53 and the add after it takes 54, so a block reserved through the folder
  // is seen at once by the queue that is already open.
  push(10, 0);
  add(1);
  push(5, 100);  // a store held up to 100 already
  // The push before this started at 101 because its floor of 100 was above 54, and it ended at
  // 105. The window must follow with 106 and 107 and not return to 55.
  add(2);
  // Raising to 200 marks the numbers up to 200 as used, so the next one given is 201.
  ASSERT_FALSE(queue->RaiseSequence("anna", 200));
  add(1);
  std::vector<std::int64_t> expect;
  for (std::int64_t n = 41; n <= 54; ++n) expect.push_back(n);
  for (std::int64_t n = 101; n <= 107; ++n) expect.push_back(n);
  expect.push_back(201);
  EXPECT_EQ(given, expect);

  // The queue lost (the window's last numbers synced into the file first): the file goes on.
  ASSERT_FALSE(queue->Sync());
  EXPECT_EQ(ReadSequences(folder)["anna"], 201);
  // The connection is closed before its files are deleted. The -wal and -shm files go as well,
  // since SQLite could otherwise meet leftovers of the old database beside a new one.
  queue.reset();
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  std::int64_t first = 0;
  ASSERT_FALSE(ReserveSequences(folder, "anna", 1, 0, first));
  EXPECT_EQ(first, 202);
}

// Programs on one device numbering at once, each through a connection of its own: SQLite's
// write lock lets one at a time take its numbers, so no number is given twice or left out.
TEST_F(LocalQueueTest, ProgramsNumberingAtOnceGiveEveryNumberOnce) {
  constexpr int kRounds = 60;
  {
    // The database is created before the fork, so the two processes compete for numbers and not
    // for setting up the file. It is also closed before the fork.
    const std::unique_ptr<LocalQueue> made = OpenQueue(path);
    ASSERT_TRUE(made);
  }
  int numbers[2];
  ASSERT_EQ(pipe(numbers), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(numbers[0]);
    // The child writes 60 rounds of three numbers of 8 bytes, 1,440 bytes in all. That fits in a
    // pipe's buffer on Linux, so the child does not stall while the parent is still adding and not
    // yet reading.
    for (int i = 0; i < kRounds; ++i) {
      std::int64_t first = 0;
      if (ReserveSequences(folder, "anna", 3, 0, first)) _exit(10);
      for (std::int64_t n = first; n < first + 3; ++n) {
        if (write(numbers[1], &n, sizeof n) != sizeof n) _exit(11);
      }
    }
    _exit(0);
  }
  // With the parent's write end closed, the read loop below sees the end of the pipe when the
  // child exits; with it open, the loop would never finish.
  close(numbers[1]);
  std::vector<std::int64_t> given;
  {
    const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
    ASSERT_TRUE(queue);
    for (int i = 0; i < kRounds; ++i) {
      std::vector<Sighting> edit = {Seen(i, 2, Layer::kTerrain, 1), Seen(i, 2, Layer::kBarrier, 3)};
      ASSERT_FALSE(queue->Add(kStoreA, edit));
      given.push_back(edit[0].sequence);
      given.push_back(edit[1].sequence);
    }
  }
  std::int64_t n = 0;
  while (read(numbers[0], &n, sizeof n) == sizeof n) given.push_back(n);
  close(numbers[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::sort(given.begin(), given.end());
  // Each round gives two numbers here and three in the child, so 60 rounds make 300.
  ASSERT_EQ(given.size(), 5u * kRounds);
  // After sorting, position i must hold i + 1. A number given twice or left out would shift the
  // rest and fail from that point on.
  for (std::size_t i = 0; i < given.size(); ++i)
    EXPECT_EQ(given[i], static_cast<std::int64_t>(i + 1));
}

// `veldmap-cli clan push` numbers through the same queue: it goes on after the window's numbers
// not yet sent, and the window goes on after the push's.
TEST_F(LocalQueueTest, APushOfTheCommandLineFollowsTheWindowsNumbers) {
  // The command line runs as a program of its own and inherits this variable, which leads it to
  // the veldmap folder inside the temporary directory and so to the queue opened below.
  setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  const std::string data = temp.File("veldmap");
  std::string device;
  // The id is taken from the same data folder, so that the window's sightings and those of the
  // command line come from one device.
  ASSERT_FALSE(DeviceId(data, device));
  const std::unique_ptr<LocalQueue> window = OpenQueue(data + "/" + kQueueFile);
  ASSERT_TRUE(window);
  std::vector<Sighting> queued = {Seen(1, 1, Layer::kTerrain, 1), Seen(1, 1, Layer::kBarrier, 5)};
  for (Sighting& s : queued) s.device = device;
  ASSERT_FALSE(window->Add(kStoreA, queued));  // 1 and 2, waiting to be sent

  const std::string db = temp.File("clan.db");
  ASSERT_EQ(test::RunCli({"clan", "init", db}).status, 0);
  auto map = std::make_unique<TMap>();
  // A single location with terrain is enough: the push tells its value layers one by one,
  // including those that are zero, which makes the six sightings counted below.
  map->SetTerrain(5, 6, kTerrainSand);
  std::string mapFileName;
  const std::string mapPath = temp.File("anna.qdm");
  ASSERT_FALSE(SaveToFile(*map, mapPath, mapFileName));
  const test::CliResult r = test::RunCli({"clan", "push", db, mapPath, "--as", "anna"});
  ASSERT_EQ(r.status, 0) << r.err;

  Message error;
  const std::unique_ptr<Store> store = OpenStore(db, OpenMode::kExisting, error);
  ASSERT_TRUE(store) << error.value_or("");
  std::vector<std::int64_t> pushed;
  SkipCount skipped;
  ASSERT_FALSE(store->ReadLog(
      {}, [&](const Sighting& s) { pushed.push_back(s.sequence); }, skipped));
  // Sorted because the test is about which numbers were used, not about the order in which the log
  // is read.
  std::sort(pushed.begin(), pushed.end());
  EXPECT_EQ(pushed, (std::vector<std::int64_t>{3, 4, 5, 6, 7, 8}));  // six value layers
  std::vector<Sighting> next = {Seen(2, 2, Layer::kTerrain, 2)};
  ASSERT_FALSE(window->Add(kStoreA, next));
  // The window's connection stayed open during the push, so the 9 shows that Add looks up the
  // current highest number in the file and does not rely on one remembered from its own last call.
  EXPECT_EQ(next[0].sequence, 9);
  // The environment belongs to the whole process, and tests that run later would otherwise look
  // for their data in this temporary folder.
  unsetenv("XDG_DATA_HOME");
}

// What is at the queue's path decides whether it opens: a queue opens, anything else gives one
// technical line naming the file, and nothing is changed in it.
TEST_F(LocalQueueTest, AFileThatIsNoQueueIsRefusedWithOneLine) {
  // Makes a real SQLite file with the given statements through the C interface, without
  // LocalQueue, so that the file carries just the marks a case asks for.
  const auto sqliteFile = [&](const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;  // in the message; null: it opens
  };
  const std::vector<Case> cases = {
      {"garbage", [](const std::string& f) { test::WriteBytes(f, std::string(3000, 'x')); },
       "file is not a database"},
      {"a header cut short",
       [](const std::string& f) {
         // The length of 16 is given so that the closing zero byte of SQLite's magic string is
         // kept. With two more bytes the file has 18, far short of the 100-byte header, so the
         // magic is right but the file is not a database.
         test::WriteBytes(f, std::string("SQLite format 3\0", 16) + "ab");
       },
       "not a database"},
      {"another database",
       [&](const std::string& f) { sqliteFile(f, "CREATE TABLE notes(t TEXT)"); },
       "not a clan queue"},
      {"a clan packet",
       [](const std::string& f) {
         // An empty packet is refused as not a clan queue, the answer a readable database of
         // another kind gets, and not as a file that is no database.
         std::size_t written = 0;
         ASSERT_FALSE(WritePacket(
             f, [](const SightingSink&) -> Message { return std::nullopt; }, written));
       },
       "not a clan queue"},
      {"a newer queue",
       [&](const std::string& f) {
         // The application id is the right one and only the version is strange, so the refusal
         // must come from the version check and must name the version it found.
         sqliteFile(f, "CREATE TABLE pending(id INTEGER PRIMARY KEY);PRAGMA application_id=" +
                           std::to_string(kQueueApplicationId) + ";PRAGMA user_version=9");
       },
       "a clan queue of version 9"},
      {"a folder", [](const std::string& f) { std::filesystem::create_directories(f); },
       "unable to open"},
      {"an empty file", [](const std::string& f) { test::WriteBytes(f, ""); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name comes from the position in the vector, case-0, case-1 and so on. The loop
    // variable has to be a reference for this, since the address of a copy would not lie inside
    // the vector.
    const std::string file = temp.File(std::string("case-") + std::to_string(&c - cases.data()));
    c.make(file);
    Message error;
    const std::unique_ptr<LocalQueue> queue = LocalQueue::Open(file, error);
    // The empty file is the one case that comes here. SQLite takes a file of no bytes for a new
    // database, so the queue is set up in it, and the Add shows that it can be used.
    if (c.reason == nullptr) {
      ASSERT_TRUE(queue) << error.value_or("");
      std::vector<Sighting> edit = {Seen(1, 1, Layer::kTerrain, 1)};
      EXPECT_FALSE(queue->Add(kStoreA, edit));
      continue;
    }
    EXPECT_FALSE(queue);
    ASSERT_TRUE(error);
    // A search from the end that is limited to position 0 can match only at the start, so this
    // checks that the message begins with the file's name.
    EXPECT_EQ(error->rfind(file + ": ", 0), 0u) << *error;
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
    // The message has to be plain ASCII, so each byte is cast to unsigned first; a char may be
    // signed, and a byte above 0x7F would then be negative and pass the comparison.
    EXPECT_TRUE(std::all_of(error->begin(), error->end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x80;
    })) << *error;
  }
}

TEST_F(LocalQueueTest, WithoutItsQueueTheCommandLineNumbersThroughTheFile) {
  std::filesystem::create_directories(folder);
  // These bytes are no database, so the queue cannot be opened and the device-sequences file is
  // the one source of numbers left.
  test::WriteBytes(path, std::string(5000, '\x17'));  // damaged
  ASSERT_FALSE(WriteSequences(folder, {{"anna", 7}}));
  std::int64_t first = 0;
  ASSERT_FALSE(ReserveSequences(folder, "anna", 4, 0, first));
  // The file held 7, so four numbers are 8 to 11, and the file then holds 11 as the highest given.
  EXPECT_EQ(first, 8);
  EXPECT_EQ(ReadSequences(folder)["anna"], 11);
  EXPECT_EQ(test::ReadBytes(path), std::string(5000, '\x17'));  // left as it was
}

// Rows a damaged file holds that are no sightings are skipped and counted, never handed on.
TEST_F(LocalQueueTest, RowsThatAreNoSightingsAreSkipped) {
  {
    // The two good rows are written through the queue itself, which creates the table, and the
    // scope closes it before the raw insert below.
    const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
    ASSERT_TRUE(queue);
    std::vector<Sighting> edit = {Seen(1, 1, Layer::kTerrain, 1), Seen(2, 2, Layer::kTerrain, 2)};
    ASSERT_FALSE(queue->Add(kStoreA, edit));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Each row has one fault, in this order: 90 has an x of 500, 91 a text of 5,000 bytes, 92 a
  // player's name of 10,000 bytes, and 93 a word where the layer's number belongs. SQLite stores
  // that word as it is, because a column's type does not bind its values.
  const std::string rows =
      "INSERT INTO pending(store, player, device, seq, x, y, layer, value, text, seen_at) VALUES"
      "('" +
      kStoreA + "', 'anna', '" + kDevice +
      "', 90, 500, 0, 0, 1, x'', 1),"
      "('" +
      kStoreA + "', 'anna', '" + kDevice +
      "', 91, 0, 0, 6, 1, zeroblob(5000), 1),"
      "('" +
      kStoreA + "', '" + std::string(10000, 'a') + "', '" + kDevice +
      "', 92, 0, 0, 0, 1, x'', 1),"
      "('" +
      kStoreA + "', 'anna', '" + kDevice + "', 93, 0, 0, 'terrain', 1, x'', 1)";
  ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  const std::unique_ptr<LocalQueue> queue = OpenQueue(path);
  ASSERT_TRUE(queue);
  std::vector<Sighting> all;
  SkipCount skipped;
  ASSERT_FALSE(queue->Pending(kStoreA, all, skipped));
  EXPECT_EQ(Numbers(all), (std::vector<std::int64_t>{1, 2}));
  // The faulty rows do not make Pending fail. The four are counted in total and once each under
  // their own fault, so no row is counted under two.
  EXPECT_EQ(skipped.total, 4u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kLocation)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kText)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kPlayer)], 1u);
  EXPECT_EQ(skipped.byFault[static_cast<int>(Fault::kType)], 1u);
}

// --- The sightings of one step ---------------------------------------------------------------

LocationContent Explored() {
  LocationContent c;
  c.Ground = 2 | (3 << 4);  // grass, marker 3
  c.Buildings = kMine;
  c.Radiation = 10;
  c.Monsters = 5;
  c.Barrier = 5;
  c.RoadLinks = 0;
  // The length is needed because the text contains zero bytes: 5 + 1 + 4 + 1 = 11. Without it the
  // string would end after alpha.
  c.Lines = std::string("alpha\0beta\0", 11);
  return c;
}

// Builds the stored form of a location's lines, in which each line is closed by a zero byte, the
// last one too. No lines give an empty string.
std::string Packed(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + '\0';
  return out;
}

using Told = std::vector<std::tuple<Layer, std::int32_t, std::string>>;

// Keeps the layer, value and text and leaves out place, player, number and time, so the expected
// lists stay short. The order is kept and is part of what is compared.
Told What(const std::vector<Sighting>& sightings) {
  Told out;
  for (const Sighting& s : sightings) out.emplace_back(s.layer, s.value, s.text);
  return out;
}

TEST(EditSightingsTest, EachChangedLayerGivesOneSighting) {
  struct Case {
    const char* name;
    std::function<void(LocationContent&)> edit;
    Told expect;
  };
  const std::vector<Case> cases = {
      {"nothing", [](LocationContent&) {}, {}},
      {"terrain",
       [](LocationContent& c) { c.Ground = (c.Ground & ~3) | 1; },
       {{Layer::kTerrain, 1, ""}}},
      {"a road link", [](LocationContent& c) { c.RoadLinks = 16; }, {{Layer::kRoads, 16, ""}}},
      {"the highway bit alone",
       [](LocationContent& c) { c.Ground |= 4; },
       {{Layer::kRoads, 256, ""}}},
      {"buildings",
       [](LocationContent& c) { c.Buildings = kDome | kPortal; },
       {{Layer::kBuildings, kDome | kPortal, ""}}},
      {"monsters", [](LocationContent& c) { c.Monsters = 0; }, {{Layer::kMonsters, 0, ""}}},
      {"radiation", [](LocationContent& c) { c.Radiation = 127; }, {{Layer::kRadiation, 127, ""}}},
      {"barrier", [](LocationContent& c) { c.Barrier = 0; }, {{Layer::kBarrier, 0, ""}}},
      {"the marker is never shared",
       [](LocationContent& c) { c.Ground = (c.Ground & 15) | (9 << 4); },
       {}},
      // The ground rule: roads laid on a location take its barrier away; one step, both layers.
      {"roads with the ground rule",
       [](LocationContent& c) {
         // The eight links and the highway bit are one layer to the clan. Links 1 and 128 with the
         // highway as 256 make 385, so two changed fields give one roads sighting.
         c.RoadLinks = 1 | 128;
         c.Ground |= 4;
         c.Barrier = 0;
       },
       {{Layer::kRoads, 256 | 1 | 128, ""}, {Layer::kBarrier, 0, ""}}},
      {"every layer at once",
       [](LocationContent& c) {
         // Clearing the location makes buildings, monsters and radiation tell 0, and each lost
         // line is told as absent. Roads were 0 before and the barrier is set back to 5, so
         // neither is told, and the lost marker is not told either.
         c = LocationContent{};
         c.Ground = 3;
         c.Barrier = 5;
       },
       {{Layer::kTerrain, 3, ""},
        {Layer::kBuildings, 0, ""},
        {Layer::kMonsters, 0, ""},
        {Layer::kRadiation, 0, ""},
        {Layer::kLine, 0, "alpha"},
        {Layer::kLine, 0, "beta"}}},
      {"a byte out of its layer's range is not shared",
       [](LocationContent& c) {
         // Radiation goes up to 127, so 200 gives no sighting, while the monsters changed in the
         // same step are still told.
         c.Radiation = 200;
         c.Monsters = 6;
       },
       {{Layer::kMonsters, 6, ""}}},
      {"a line added",
       [](LocationContent& c) {
         c.Lines = Packed({"alpha", "beta", "gamma"});
       },
       {{Layer::kLine, 1, "gamma"}}},
      {"a line removed",
       [](LocationContent& c) { c.Lines = Packed({"beta"}); },
       {{Layer::kLine, 0, "alpha"}}},
      {"lines reordered",
       [](LocationContent& c) {
         // Lines are compared by whether they are present and not by their position, so a new
         // order is no change.
         c.Lines = Packed({"beta", "alpha"});
       },
       {}},
      {"a line added twice",
       [](LocationContent& c) {
         // The clan knows a line as present or absent and has no count for it, so two new copies
         // give one sighting.
         c.Lines = Packed({"alpha", "beta", "new", "new"});
       },
       {{Layer::kLine, 1, "new"}}},
      {"a duplicate of a line dropped",
       [](LocationContent& c) { c.Lines = Packed({"alpha"}); },
       {{Layer::kLine, 0, "beta"}}},
      {"a line replaced",
       [](LocationContent& c) {
         // There is no sighting for a changed line. The new text is told as present and the old
         // one as absent, additions before removals.
         c.Lines = Packed({"alpha", "beta!"});
       },
       {{Layer::kLine, 1, "beta!"}, {Layer::kLine, 0, "beta"}}},
      {"a line of 1,000 bytes is shared",
       [](LocationContent& c) { c.Lines += std::string(1000, 'k') + '\0'; },
       {{Layer::kLine, 1, std::string(1000, 'k')}}},
      {"a longer line is not",
       [](LocationContent& c) { c.Lines += std::string(1001, 'k') + '\0'; },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so no edit leaks into the next one.
    const LocationContent before = Explored();
    LocationContent after = before;
    c.edit(after);
    // Starting at 40 and not at 1 shows that the numbers are taken from the recorder and not
    // counted from the position in the result.
    Recorder recorder{"anna", kDevice, 40};
    const std::vector<Sighting> made =
        SightingsOfChange(-179, 179, before, after, recorder, 1'765'000'000'123);
    EXPECT_EQ(What(made), c.expect);
    // The recorder moves on by one for each sighting made and stays put when there is none, so
    // values that are not shared leave no gaps in the numbers.
    EXPECT_EQ(recorder.nextSequence, 40 + static_cast<std::int64_t>(made.size()));
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_TRUE(IsValid(made[i]));
      EXPECT_EQ(made[i].sequence, 40 + static_cast<std::int64_t>(i));
      EXPECT_EQ(std::tie(made[i].player, made[i].device, made[i].x, made[i].y, made[i].seenAt),
                std::make_tuple("anna", kDevice, -179, 179, std::int64_t{1'765'000'000'123}));
    }
  }
}

TEST(EditSightingsTest, TheOuterRingGivesNothing) {
  // The terrain and the lines both differ from Explored, so on an inner location this change would
  // give sightings; the place alone is the reason that none come.
  LocationContent after = Explored();
  after.Ground = 1;
  after.Lines = Packed({"ring"});
  // The shared area runs from -179 to 179 on both axes. Four of the pairs lie on the ring, one on
  // each side, and 400 lies beyond it.
  for (const auto& [x, y] : {std::pair{-180, 0}, {180, 5}, {0, -180}, {7, 180}, {400, 0}}) {
    Recorder recorder{"anna", kDevice, 1};
    EXPECT_TRUE(SightingsOfChange(x, y, Explored(), after, recorder, 1).empty()) << x << "," << y;
    EXPECT_EQ(recorder.nextSequence, 1);
  }
}

// The memo stored its lines: another player's line that arrived while the player typed is in the
// map's lines (before) but was never in the memo; it is not sent as absent.
TEST(EditSightingsTest, TheMemosLinesAreComparedWithWhatItShowed) {
  LocationContent before = Explored();
  before.Lines = Packed({"alpha", "beta", "from boris"});
  LocationContent after = before;
  after.Lines = Packed({"alpha", "typed"});  // "beta" deleted, "typed" added
  Recorder recorder{"anna", kDevice, 1};
  // The list given here is what the memo showed when it opened. A line is told as absent if it was
  // in that list and is now gone: beta was in it, while the line from boris was not and stays
  // untold.
  const std::vector<Sighting> made =
      SightingsOfChange(3, 4, before, after, {"alpha", "beta"}, recorder, 5);
  EXPECT_EQ(What(made), (Told{{Layer::kLine, 1, "typed"}, {Layer::kLine, 0, "beta"}}));
  // Without the baseline the other player's line would go.
  Recorder plain{"anna", kDevice, 1};
  // The same change without the list falls back on the lines in before, and the line from boris is
  // then told as absent under anna's name.
  EXPECT_EQ(
      What(SightingsOfChange(3, 4, before, after, plain, 5)),
      (Told{
          {Layer::kLine, 1, "typed"}, {Layer::kLine, 0, "beta"}, {Layer::kLine, 0, "from boris"}}));
}

// The mapping of the map's bytes to layers is the one SightingsOfMap uses: a map turned into
// sightings and one location's change from nothing give the same values.
TEST(EditSightingsTest, AgreesWithTheSightingsOfAMap) {
  auto map = std::make_unique<TMap>();
  test::FillSampleMap(*map);
  ClanView own;
  Recorder recorder{"anna", kDevice, 1};
  MapReport report;
  const std::vector<Sighting> ofMap = SightingsOfMap(*map, own, recorder, 7, report);
  // Place and layer together find one value. Lines are left out because a location may have
  // several of them, which would overwrite each other under one key.
  std::map<std::tuple<std::int32_t, std::int32_t, Layer>, std::int32_t> values;
  for (const Sighting& s : ofMap) {
    if (s.layer != Layer::kLine) values[{s.x, s.y, s.layer}] = s.value;
  }
  std::size_t compared = 0;
  // Steps of 7 and 5 take a spread of locations and not all of them, which keeps the test quick.
  for (std::int32_t x = -179; x <= 179; x += 7) {
    for (std::int32_t y = -179; y <= 179; y += 5) {
      if (map->GetTerrain(x, y) == 0) continue;
      for (const Layer layer : kValueLayers) {
        const std::int32_t value = SharedValue(ContentAt(*map, x, y), layer);
        const auto it = values.find({x, y, layer});
        // A value may be missing from the map's sightings for one reason: it lies outside its
        // layer's range. A missing valid value fails the check.
        if (it == values.end()) {
          EXPECT_FALSE(ValidValue(layer, value));  // the sample's levels above 127
          continue;
        }
        EXPECT_EQ(value, it->second);
        ++compared;
      }
    }
  }
  // Guards against a test that passes without comparing anything, for instance if the sample map
  // had no terrain at the places visited.
  EXPECT_GT(compared, 1000u);
}

TEST(EditSightingsTest, SetSharedValueWritesWhatSharedValueReads) {
  for (const Layer layer : kValueLayers) {
    // The list holds the edges of the layers' ranges, and each layer takes the values that are
    // valid for it. 256 is the highway alone and 256 | 255 is the highway with all eight links.
    for (const std::int32_t value : {0, 1, 3, 127, 255, 256 | 255, 256}) {
      if (!ValidValue(layer, value)) continue;
      LocationContent c = Explored();
      SetSharedValue(c, layer, value);
      EXPECT_EQ(SharedValue(c, layer), value) << LayerName(layer);
      EXPECT_EQ(c.Ground >> 4, 3);  // the marker stays
      // Terrain, highway and marker share the Ground byte, so a wrong mask would show up here.
      // Writing 256 to the roads turns Ground from 50 into 54, and the terrain read from it must
      // still be 2.
      for (const Layer other : kValueLayers) {
        if (other != layer) {
          EXPECT_EQ(SharedValue(c, other), SharedValue(Explored(), other));
        }
      }
    }
  }
}

// --- The view laid over a location ------------------------------------------------------------

// LayOver as it was written with the map's own setters, the reference the one rule must match.
void LayOverWithSetters(const ClanView& view, TMap& map) {
  for (const auto& [x, y] : view.Locations()) {
    for (const Layer layer : kValueLayers) {
      const std::optional<std::int32_t> value = view.Value(x, y, layer);
      // Where the view has no value for a layer, the map keeps its own; a held value of 0 is
      // different and is written.
      if (!value) continue;
      switch (layer) {
        case Layer::kTerrain:
          map.SetTerrain(x, y, *value);
          break;
        case Layer::kRoads:
          map.SetRoads(x, y, *value);
          break;
        case Layer::kBuildings:
          map.SetBuildings(x, y, *value);
          break;
        case Layer::kMonsters:
          map.SetMonsters(x, y, *value);
          break;
        case Layer::kRadiation:
          map.SetRadiation(x, y, *value);
          break;
        case Layer::kBarrier:
          map.SetBarrier(x, y, *value);
          break;
        // Lines are not laid one at a time; the whole list is rebuilt after the loop.
        case Layer::kLine:
          break;
      }
    }
    if (!view.HoldsLines(x, y)) continue;
    std::vector<std::string> lines = view.Lines(x, y);
    for (const std::string_view line : map.Descriptions(x, y)) {
      // A line over the limit is never shared, so its absence from the view says nothing about it
      // and it has to be kept. These lines follow the view's lines in their old order, while
      // shorter lines that the view does not hold are dropped.
      if (line.size() > kMaxLineBytes) lines.emplace_back(line);
    }
    // The kept lines were copied into strings of their own before this call replaces the list they
    // were read from.
    map.Descriptions(x, y).Assign(lines);
  }
}

// Applies count random sightings, each with a value inside its layer's range. The caller's
// generator is advanced, so successive calls give different views.
ClanView RandomView(std::mt19937& random, int count) {
  ClanView view;
  std::uniform_int_distribution<int> coord(-179, 179);
  for (int i = 0; i < count; ++i) {
    // Clustered, so that locations get several layers and lines.
    const std::int32_t x = coord(random) / 30;
    // Whole-number division turns -179 to 179 into -5 to 5, so at most 121 locations are hit. With
    // 3,000 sightings that is about 25 for each on average, enough for several layers to meet at
    // one place.
    const std::int32_t y = coord(random) / 30;
    const auto layer = static_cast<Layer>(random() % kLayerCount);
    std::int32_t value = 0;
    switch (layer) {
      case Layer::kTerrain:
        value = static_cast<std::int32_t>(random() % 4);
        break;
      case Layer::kRoads:
        value = static_cast<std::int32_t>(random() % 512);
        break;
      case Layer::kBuildings:
      case Layer::kMonsters:
        value = static_cast<std::int32_t>(random() % 256);
        break;
      case Layer::kRadiation:
      case Layer::kBarrier:
        value = static_cast<std::int32_t>(random() % 128);
        break;
      case Layer::kLine:
        value = static_cast<std::int32_t>(random() % 2);
        break;
    }
    // With five different texts, the same line is often told both present and absent at one
    // location, and the view has to settle which of them holds.
    const std::string text = layer == Layer::kLine ? "line " + std::to_string(random() % 5) : "";
    // Times are drawn from 0 to 999 apart from the running number, so later calls often bring
    // older sightings and ties are frequent.
    view.Apply({random() % 2 ? "anna" : "boris", kDevice, i + 1, x, y, layer, value, text,
                static_cast<std::int64_t>(random() % 1000)});
  }
  return view;
}

TEST(OverlayTest, AgreesWithTheMapsOwnSettersOverRandomViews) {
  // A fixed seed gives the same views on each run, so a failure can be repeated.
  std::mt19937 random(26);
  for (int round = 0; round < 5; ++round) {
    const ClanView view = RandomView(random, 3000);
    auto expect = std::make_unique<TMap>();
    test::FillSampleMap(*expect);
    // Long lines where the view holds lines too.
    for (std::int32_t x = -5; x <= 5; ++x) {
      // These 1,500-byte lines lie on the diagonal from -5 to 5, inside the square where
      // RandomView puts its sightings, so the rule for long lines is used together with lines from
      // the view.
      expect->Descriptions(x, x).Add(std::string(1500, 'L'));
    }
    auto got = std::make_unique<TMap>();
    // The copy is taken before either overlay runs, so both rules start from the same content.
    CopyContent(*expect, *got);
    LayOverWithSetters(view, *expect);
    LayOver(view, *got);
    EXPECT_TRUE(SameContent(*expect, *got)) << round;
    EXPECT_TRUE(got->Modified);
    // And location by location, from the map as it was.
    auto base = std::make_unique<TMap>();
    // Both maps above have been changed by now, so the starting map is built again in the same
    // way, long lines included.
    test::FillSampleMap(*base);
    for (std::int32_t x = -5; x <= 5; ++x) base->Descriptions(x, x).Add(std::string(1500, 'L'));
    for (const auto& [x, y] : view.Locations()) {
      // ContentWithView works out one location without writing to a map, and it must give what the
      // setters produced for that location.
      EXPECT_EQ(ContentWithView(view, x, y, ContentAt(*base, x, y)), ContentAt(*expect, x, y))
          << x << "," << y;
    }
  }
}

TEST(OverlayTest, MarkersLongLinesAndWhatTheViewDoesNotHoldStay) {
  LocationContent current = Explored();
  // Four lines for four outcomes together with the view below: mine is told absent, other is not
  // mentioned, and the lines of 1,200 and 1,001 bytes are over the limit.
  current.Lines = Packed({"mine", std::string(1200, 'x'), "other", std::string(1001, 'y')});
  ClanView view;
  view.Apply({"boris", kDevice, 1, 8, 9, Layer::kTerrain, 1, "", 10});
  view.Apply({"boris", kDevice, 2, 8, 9, Layer::kLine, 1, "clan line", 10});
  view.Apply({"boris", kDevice, 3, 8, 9, Layer::kLine, 0, "mine", 10});
  const LocationContent laid = ContentWithView(view, 8, 9, current);
  LocationContent expect = current;
  expect.Ground = (current.Ground & ~3) | 1;  // the marker and the highway bit stay
  // The line other goes although no sighting calls it absent: once the view holds lines for a
  // location, its list replaces the short ones. The two long lines stay, after the clan's line.
  expect.Lines = Packed({"clan line", std::string(1200, 'x'), std::string(1001, 'y')});
  EXPECT_EQ(laid, expect);
  // Where the view holds no lines, the location keeps its own.
  ClanView values;
  // The view holds roads here and no lines. 256 | 2 is split again into the highway bit of Ground
  // and the value 2 in RoadLinks.
  values.Apply({"boris", kDevice, 1, 8, 9, Layer::kRoads, 256 | 2, "", 10});
  LocationContent roads = current;
  roads.Ground |= 4;
  roads.RoadLinks = 2;
  EXPECT_EQ(ContentWithView(values, 8, 9, current), roads);
  // A location the view does not hold at all stays as it is.
  EXPECT_EQ(ContentWithView(view, 0, 0, current), current);
}

// --- Who saw each location last --------------------------------------------------------------

// Random sightings on a few locations, with many ties of time (and of time and player), in a
// random order, against the newest of each location found by brute force.
TEST(NewestSightingsTest, AgreesWithABruteForceOverRandomSightings) {
  std::mt19937 random(2612);
  // One name is the beginning of another and one has bytes outside ASCII, so ties of time are
  // decided between names that are close or that sort high.
  const std::vector<std::string> players = {"anna", "boris", "Борис", "z", "anna-2"};
  for (int round = 0; round < 4; ++round) {
    std::vector<Sighting> all;
    std::uniform_int_distribution<int> coord(-179, 179);
    for (int i = 0; i < 4000; ++i) {
      // The first round spreads 4,000 sightings over the whole map, so most locations stay empty.
      // Later rounds divide by 40, which leaves -4 to 4, or 81 locations with about 49 sightings
      // each.
      const std::int32_t x = round == 0 ? coord(random) : coord(random) / 40;
      const std::int32_t y = round == 0 ? coord(random) : coord(random) / 40;
      const bool line = random() % 3 == 0;
      const std::string& player = players[random() % players.size()];
      // Two devices per player, so that a tie of time and player may differ in the rest.
      const std::string device(32, random() % 2 ? 'a' : 'b');
      all.push_back({player, device, i + 1, x, y, line ? Layer::kLine : Layer::kMonsters,
                     static_cast<std::int32_t>(random() % 2),
                     line ? "l" + std::to_string(i % 3) : "",
                     static_cast<std::int64_t>(random() % 50) * 1000});
    }
    std::map<int, Sighting> newest;
    for (const Sighting& s : all) {
      // The first sighting of a location is put in as it is, and later ones replace it if Newer
      // says so. This is the reference that the two ways of building NewestSightings are held
      // against.
      const auto [it, made] = newest.try_emplace(Index(s.x, s.y), s);
      if (!made && Newer(s, it->second)) it->second = s;
    }
    NewestSightings noted;
    ClanView view;
    for (const Sighting& s : all) {
      // The same sightings go one by one into noted and into a view, from which fromView is built
      // afterwards. Both must give the same answers, although one reads the stream and the other
      // what the view has kept.
      noted.Note(s);
      view.Apply(s);
    }
    const NewestSightings fromView(view);
    // Locations nobody has seen hold -1, because 0 is a real time among these sightings.
    std::vector<std::int64_t> grid(kLocations, -1);
    for (const auto& [i, s] : newest) grid[static_cast<std::size_t>(i)] = s.seenAt;
    EXPECT_EQ(noted.SeenAtGrid(), grid);
    EXPECT_EQ(fromView.SeenAtGrid(), grid);
    for (int i = 0; i < kLocations; ++i) {
      const auto it = newest.find(i);
      const std::optional<NewestSeen> expect =
          it == newest.end() ? std::nullopt
                             : std::optional<NewestSeen>({it->second.player, it->second.seenAt});
      ASSERT_EQ(noted.Seen(IndexX(i), IndexY(i)), expect) << IndexX(i) << "," << IndexY(i);
      ASSERT_EQ(fromView.Seen(IndexX(i), IndexY(i)), expect) << IndexX(i) << "," << IndexY(i);
    }
    // No sighting has the player nobody, so for that name nothing is left out as one's own, while
    // for anna her newest sightings are.
    for (const std::string& me : {std::string("anna"), std::string("nobody")}) {
      for (const std::int64_t since : {std::int64_t{0}, std::int64_t{25000}, std::int64_t{49000}}) {
        std::vector<Sighting> news;
        for (const auto& [i, s] : newest) {
          // The limit counts itself in. The latest possible time is 49000, so the last value of
          // since finds something only because an equal time is still news.
          if (s.player != me && s.seenAt >= since) news.push_back(s);
        }
        // Newest first, and at equal times the player later by bytes first. A location appears
        // once, and the stable sort leaves those still tied in the order of their index, which the
        // map supplied.
        std::stable_sort(news.begin(), news.end(), [](const Sighting& a, const Sighting& b) {
          return std::tie(a.seenAt, a.player) > std::tie(b.seenAt, b.player);
        });
        std::vector<NewsItem> expect;
        for (const Sighting& s : news) expect.push_back({s.x, s.y, s.player, s.seenAt});
        EXPECT_EQ(noted.NewsSince(me, since), expect) << me << " " << since;
        EXPECT_EQ(fromView.NewsSince(me, since), expect) << me << " " << since;
      }
    }
  }
}

TEST(NewestSightingsTest, AnOlderSightingChangesNothing) {
  NewestSightings newest;
  // A location without sightings gives no value, which keeps it apart from one seen at time 0.
  EXPECT_EQ(newest.Seen(3, 4), std::nullopt);
  newest.Note({"boris", kDevice, 1, 3, 4, Layer::kTerrain, 1, "", 500});
  // Arriving later does not make a sighting newer: 400 is before 500, so boris stays. The layers
  // differ, which shows that the time is kept for the location as a whole and not for each layer.
  newest.Note({"anna", kDevice, 1, 3, 4, Layer::kLine, 0, "gone", 400});
  EXPECT_EQ(newest.Seen(3, 4), (NewestSeen{"boris", 500}));
  // On a tie of time, the player later by bytes, as the order "newest" has it.
  newest.Note({"anna", kDevice, 2, 3, 4, Layer::kRoads, 1, "", 500});
  EXPECT_EQ(newest.Seen(3, 4), (NewestSeen{"boris", 500}));
  newest.Note({"cyril", kDevice, 1, 3, 4, Layer::kRoads, 1, "", 500});
  EXPECT_EQ(newest.Seen(3, 4), (NewestSeen{"cyril", 500}));
  // The newest sighting here is cyril's own, so he has no news, and the older one by boris is not
  // brought up in its place.
  EXPECT_EQ(newest.NewsSince("cyril", 0), std::vector<NewsItem>{});
  // A limit of 500 still includes a sighting at 500, and 501 on the next line leaves it out.
  EXPECT_EQ(newest.NewsSince("anna", 500), (std::vector<NewsItem>{{3, 4, "cyril", 500}}));
  EXPECT_EQ(newest.NewsSince("anna", 501), std::vector<NewsItem>{});
}

}  // namespace
}  // namespace veldmap::clan
