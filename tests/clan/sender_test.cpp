/*
 * Checks how sightings travel from a Sender through a Store to a Follower, first over an in-memory
 * store that can be made to fail, then over a real SQLite file. A test queues numbered edits on a
 * Sender, which opens connections through a factory and inserts in batches, and a Follower reads
 * the result back through a connection of its own. The fake connections share one Backend, whose
 * mutex guards both the stored log and the failure switches. Background progress is awaited with
 * bounded polling or a Flush, so a broken build fails an expectation and does not hang in those
 * loops.
 */
#include "clan/sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clan/follower.h"
#include "clan/log.h"
#include "clan/sqlitestore.h"
#include "clan/view.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

using std::chrono::milliseconds;

const std::string kDevice(32, 'a');

// The whole sighting follows from its number, so a test can make the same edit again and compare.
// The x coordinate runs from -150 to 149 and repeats after 300 numbers: 1 and 301 both fall on x =
// -149, but 301 carries the later moment (1301 against 1001).
Sighting Edit(std::int64_t seq, const std::string& player = "anna",
              const std::string& device = kDevice) {
  return {player,
          device,
          seq,
          static_cast<std::int32_t>(seq % 300 - 150),
          0,
          Layer::kMonsters,
          static_cast<std::int32_t>(seq % 256),
          {},
          1000 + seq};
}

// Both ends are included: Edits(201, 220) gives 20 sightings, in rising order.
std::vector<Sighting> Edits(std::int64_t from, std::int64_t to) {
  std::vector<Sighting> out;
  for (std::int64_t seq = from; seq <= to; ++seq) out.push_back(Edit(seq));
  return out;
}

// A store in memory shared by its connections, failing on demand.
struct Backend {
  // Guards all the fields below. It is not recursive, so code that already holds it must not call
  // into a FakeStore or the factory.
  std::mutex mutex;
  SightingLog log;
  std::int64_t version = 0;  // moves with every commit
  int failOpens = 0;         // the next so many opens fail
  int failInserts = 0;       // the next so many inserts fail before committing
  int loseAnswers = 0;       // the next so many inserts commit, then fail
  // Overrides the counters above without using up the insert ones. Opens, inserts, ReadMissing and
  // WaitForChange fail while it is set; ReadView and Progress still answer.
  bool failAlways = false;
  std::vector<std::vector<Sighting>> attempts;  // every batch an insert was given
  int opens = 0;
};

class FakeStore final : public Store {
 public:
  // Reads the version without locking because FakeFactory constructs it with the mutex held;
  // locking here would deadlock. Commits made before the connection was opened are not reported as
  // changes by WaitForChange.
  explicit FakeStore(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {
    seen_ = backend_->version;
  }
  Message Insert(const std::vector<Sighting>& sightings, InsertCounts& counts) override {
    const std::lock_guard lock(backend_->mutex);
    // Recorded before any failure is decided, so refused batches can be compared with the one that
    // finally went in.
    backend_->attempts.push_back(sightings);
    if (backend_->failAlways) return "fake: down";
    if (backend_->failInserts > 0) {
      --backend_->failInserts;
      return "fake: connection lost";
    }
    for (const Sighting& s : sightings) {
      if (backend_->log.Add(s)) {
        ++counts.added;
      } else {
        ++counts.known;
      }
    }
    ++backend_->version;
    // The sightings are stored, the counts filled and the version moved by now, yet the caller is
    // told of a failure. A sender cannot tell this from a lost insert and has to send the batch
    // again.
    if (backend_->loseAnswers > 0) {
      --backend_->loseAnswers;
      return "fake: the answer was lost";
    }
    return std::nullopt;
  }
  Message ReadView(ClanView& view, SkipCount& /*skipped*/) override {
    const std::lock_guard lock(backend_->mutex);
    for (const auto& [key, s] : backend_->log) view.Apply(s);
    return std::nullopt;
  }
  Message ReadOwn(const std::string& /*player*/, ClanView& /*own*/,
                  SkipCount& /*skipped*/) override {
    return "fake: not here";
  }
  Message HighestSequence(const std::string& /*player*/, const std::string& /*device*/,
                          std::int64_t& /*highest*/) override {
    return "fake: not here";
  }
  Message Progress(std::vector<DeviceProgress>& out) override {
    out.clear();
    return std::nullopt;  // nothing claimed: the follower reads it all again
  }
  // A device absent from `have` counts as complete up to 0, so its sightings from number 1 on are
  // handed over. Whatever lies beyond a gap comes again on each call: with 210 complete and 211
  // missing, 212 onwards is repeated until 211 arrives, and the reader must cope with that.
  Message ReadMissing(const std::vector<DeviceProgress>& have, const SightingSink& sink,
                      SkipCount& /*skipped*/) override {
    std::vector<Sighting> out;
    {
      const std::lock_guard lock(backend_->mutex);
      if (backend_->failAlways) return "fake: down";
      for (const auto& [key, s] : backend_->log) {
        std::int64_t complete = 0;
        for (const DeviceProgress& p : have) {
          if (p.player == s.player && p.device == s.device) complete = p.complete;
        }
        if (s.sequence > complete) out.push_back(s);
      }
    }
    // The sink runs on a copy after the lock is released, so it may take its time or use the
    // backend itself.
    for (const Sighting& s : out) sink(s);
    return std::nullopt;
  }
  Message ReadLog(const LogFilter& /*filter*/, const SightingSink& /*sink*/,
                  SkipCount& /*skipped*/) override {
    return "fake: not here";
  }
  // Polls the shared version about once a millisecond. The version is looked at before the clock,
  // so a timeout of 0 still reports a commit already made. Several commits between two looks count
  // as one change, and each connection keeps its own `seen_`, so one follower noticing a commit
  // does not hide it from another.
  Message WaitForChange(int timeoutMs, bool& changed) override {
    const auto end = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
      {
        const std::lock_guard lock(backend_->mutex);
        if (backend_->failAlways) return "fake: down";
        changed = backend_->version != seen_;
        seen_ = backend_->version;
      }
      if (changed || std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(1));
    }
  }

 private:
  std::shared_ptr<Backend> backend_;
  std::int64_t seen_ = 0;
};

// Each call stands for one connection attempt and is counted even when it fails. The closure
// shares ownership of the backend, which therefore lives as long as any sender or follower holding
// the factory.
StoreFactory FakeFactory(const std::shared_ptr<Backend>& backend) {
  return [backend](Message& error) -> std::unique_ptr<Store> {
    const std::lock_guard lock(backend->mutex);
    ++backend->opens;
    if (backend->failAlways || backend->failOpens > 0) {
      if (backend->failOpens > 0) --backend->failOpens;
      error = "fake: cannot connect";
      return nullptr;
    }
    return std::make_unique<FakeStore>(backend);
  };
}

SenderOptions Quick() {
  SenderOptions options;
  options.linger = milliseconds(10000);  // nothing goes early unless a batch is full
  options.batch = 1000;
  options.firstRetry = milliseconds(1);
  options.lastRetry = milliseconds(8);
  return options;
}

// A previous wait of zero or less means no failure yet and gives the first wait. Doubling is
// capped: 25600 would become 51200 and is cut to 30000.
TEST(SenderTest, NextRetryDoublesUpToTheLast) {
  const SenderOptions options;  // 100 ms, up to 30 s
  const std::pair<int, int> cases[] = {{0, 100},       {100, 200},     {200, 400}, {12800, 25600},
                                       {25600, 30000}, {30000, 30000}, {-5, 100}};
  for (const auto& [previous, next] : cases) {
    EXPECT_EQ(NextRetry(milliseconds(previous), options), milliseconds(next)) << previous;
  }
}

TEST(SenderTest, FullBatchesGoAtOnceTheRestAfterTheLingerOrAFlush) {
  auto backend = std::make_shared<Backend>();
  // Declared before the sender so that it is destroyed after it; the callback writes here for as
  // long as the sender can commit.
  std::vector<std::size_t> committed;
  Sender sender(FakeFactory(backend), Quick(),
                [&](const std::vector<Sighting>& batch, const InsertCounts& counts) {
                  EXPECT_EQ(counts.added, batch.size());
                  committed.push_back(batch.size());
                });
  sender.Add(Edits(1, 2500));
  // Two full batches go without waiting; the last 500 linger (10 s here).
  for (int i = 0; i < 500 && sender.Status().acknowledged < 2000; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  // Gives a wrongly early third batch time to show itself before the count is checked.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(sender.Status().acknowledged, 2000u);
  EXPECT_TRUE(sender.Flush(milliseconds(5000)));
  const SenderStatus status = sender.Status();
  EXPECT_EQ(status.added, 2500u);
  EXPECT_EQ(status.acknowledged, 2500u);
  EXPECT_EQ(status.batches, 3u);
  EXPECT_EQ(status.counts.added, 2500u);
  EXPECT_EQ(committed, (std::vector<std::size_t>{1000, 1000, 500}));
  EXPECT_EQ(backend->log.size(), 2500u);

  // With a short linger, a lone sighting goes by itself.
  auto quick = std::make_shared<Backend>();
  SenderOptions options = Quick();
  options.linger = milliseconds(20);
  Sender lone(FakeFactory(quick), options);
  lone.Add(Edit(1));
  for (int i = 0; i < 2500 && lone.Status().acknowledged == 0; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(lone.Status().acknowledged, 1u);
}

// The waits keep doubling across both kinds of failure: the failed opens take 1 and 2 ms, the
// failed inserts 4 ms and then 8 ms, the cap. An open that succeeds does not reset the wait;
// otherwise the first failed insert would start at 1 ms again.
TEST(SenderTest, FailuresWaitLongerEachTimeAndTheSameBatchGoesAgain) {
  auto backend = std::make_shared<Backend>();
  backend->failInserts = 5;
  backend->failOpens = 2;  // the reconnections after the first two failures fail too
  std::vector<milliseconds> waits;
  Sender sender(FakeFactory(backend), Quick(), {},
                [&](const std::string& message, milliseconds wait) {
                  EXPECT_FALSE(message.empty());
                  waits.push_back(wait);
                });
  const std::vector<Sighting> all = Edits(1, 700);
  sender.Add(all);
  ASSERT_TRUE(sender.Flush(milliseconds(10000)));
  // 2 failed opens first, then 5 failed inserts, then success.
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(1), milliseconds(2), milliseconds(4),
                                              milliseconds(8), milliseconds(8), milliseconds(8),
                                              milliseconds(8)}));
  const std::lock_guard lock(backend->mutex);
  ASSERT_EQ(backend->attempts.size(), 6u);
  for (const std::vector<Sighting>& attempt : backend->attempts) EXPECT_EQ(attempt, all);
  EXPECT_EQ(backend->log.size(), 700u);
  EXPECT_EQ(sender.Status().acknowledged, 700u);
  EXPECT_EQ(sender.Status().failures, 7u);
  EXPECT_EQ(backend->opens, 8);  // one per failure, and the first
}

// The first 1000 sightings are committed but reported as failed. Their retry finds them all known,
// and the counts filled in by the failed call must be dropped, or `added` would come to 1500 here.
TEST(SenderTest, AnAnswerLostAfterTheCommitDoublesNothing) {
  auto backend = std::make_shared<Backend>();
  backend->loseAnswers = 1;
  Sender sender(FakeFactory(backend), Quick());
  sender.Add(Edits(1, 1500));
  ASSERT_TRUE(sender.Flush(milliseconds(10000)));
  const SenderStatus status = sender.Status();
  EXPECT_EQ(status.acknowledged, 1500u);
  EXPECT_EQ(status.failures, 1u);
  EXPECT_EQ(status.counts.added, 500u);   // the batch after the lost answer
  EXPECT_EQ(status.counts.known, 1000u);  // the first batch, sent again
  EXPECT_EQ(backend->log.size(), 1500u);
}

TEST(SenderTest, StopSendsWhatWaitsOrHandsItBack) {
  {  // Sent at once, lingering or not.
    auto backend = std::make_shared<Backend>();
    Sender sender(FakeFactory(backend), Quick());
    sender.Add(Edits(1, 10));
    // The linger is 10 s and Stop gets 5 s, so these ten arrive only if Stop cuts the linger
    // short.
    EXPECT_TRUE(sender.Stop(milliseconds(5000)).empty());
    EXPECT_EQ(backend->log.size(), 10u);
    sender.Add(Edit(11));  // taken no more
    EXPECT_EQ(sender.Status().added, 10u);
  }
  {  // The destructor does the same.
    auto backend = std::make_shared<Backend>();
    {
      Sender sender(FakeFactory(backend), Quick());
      sender.Add(Edits(1, 1200));
    }
    EXPECT_EQ(backend->log.size(), 1200u);
  }
  {  // A store that stays down: everything comes back, in order, once.
    auto backend = std::make_shared<Backend>();
    backend->failAlways = true;
    Sender sender(FakeFactory(backend), Quick());
    const std::vector<Sighting> all = Edits(1, 2500);
    sender.Add(all);
    EXPECT_FALSE(sender.Flush(milliseconds(50)));
    const auto start = std::chrono::steady_clock::now();
    // The 2500 sightings span three batches, so the batch being retried has to come back ahead of
    // those still queued for the order to match.
    EXPECT_EQ(sender.Stop(milliseconds(100)), all);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(sender.Status().acknowledged, 0u);
    // What was handed back belongs to the caller now; a second Stop must not return it again.
    EXPECT_TRUE(sender.Stop(milliseconds(100)).empty());
  }
}

TEST(SenderTest, ManyThreadsAddNothingLostNothingDoubled) {
  auto backend = std::make_shared<Backend>();
  SenderOptions options = Quick();
  options.linger = milliseconds(1);
  options.batch = 64;
  Sender sender(FakeFactory(backend), options);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= 2000; ++i) {
        // The threads use the same numbers 1 to 2000, so the last character of the device is what
        // keeps their sightings apart and makes 8000 distinct ones.
        sender.Add(Edit(i, "anna", std::string(31, 'a') + static_cast<char>('0' + t)));
        if (i % 500 == 0) {
          const std::lock_guard lock(backend->mutex);
          backend->failInserts = 2;
          backend->loseAnswers = 1;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(sender.Flush(milliseconds(20000)));
  EXPECT_EQ(sender.Status().acknowledged, 8000u);
  const std::lock_guard lock(backend->mutex);
  EXPECT_EQ(backend->log.size(), 8000u);
  // Retried sightings must not be merged with waiting ones into a batch over the limit.
  for (const std::vector<Sighting>& attempt : backend->attempts) EXPECT_LE(attempt.size(), 64u);
}

TEST(FollowerTest, FollowsThroughFailures) {
  auto backend = std::make_shared<Backend>();
  Follower follower(FakeFactory(backend), Quick());
  // Atomic because the follower calls back while the test goes on with its own work.
  std::atomic<int> changes = 0;
  follower.Start([&](const ClanView&) { ++changes; });
  Sender sender(FakeFactory(backend), Quick());
  sender.Add(Edits(1, 300));
  ASSERT_TRUE(sender.Flush(milliseconds(5000)));
  for (int i = 0; i < 2500 && follower.Complete("anna", kDevice) < 300; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(follower.Complete("anna", kDevice), 300);
  {
    const std::lock_guard lock(backend->mutex);
    backend->failAlways = true;
  }
  // Leaves time for the follower to run into errors and retry before the store comes back.
  std::this_thread::sleep_for(milliseconds(50));
  {
    const std::lock_guard lock(backend->mutex);
    backend->failAlways = false;
  }
  sender.Add(Edits(301, 400));
  ASSERT_TRUE(sender.Flush(milliseconds(5000)));
  for (int i = 0; i < 2500 && follower.Complete("anna", kDevice) < 400; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  follower.Stop();
  EXPECT_EQ(follower.Complete("anna", kDevice), 400);
  // Only a lower bound is fixed, since several commits may reach the follower as one change; the
  // two groups are kept apart by the wait for 300.
  EXPECT_GE(changes.load(), 2);
  // The later edits overlap the first ones: 301 must replace 1 at x = -149, with value 45 in place
  // of 1.
  ClanView expected;
  for (const auto& [key, s] : backend->log) expected.Apply(s);
  follower.Read([&](const ClanView& view) { EXPECT_TRUE(view == expected); });
}

// Two connections to one SQLite file: what one commits, the other's follower sees.
class FollowerFileTest : public ::testing::Test {
 protected:
  // Opening with kInit lets whichever connection comes first create the file, and later calls
  // reach the same one.
  StoreFactory FileFactory() {
    const std::string path = temp.File("clan.db");
    return [path](Message& error) { return OpenSqliteStore(path, OpenMode::kInit, error); };
  }
  static ClanView ViewOf(Store& store) {
    ClanView view;
    SkipCount skipped;
    EXPECT_FALSE(store.ReadView(view, skipped));
    return view;
  }
  // As a fixture member it outlives the stores and followers local to a test body, which are gone
  // before it is.
  test::TempDir temp;
};

TEST_F(FollowerFileTest, SeesAnotherConnectionsCommitsAndFillsGaps) {
  Message error;
  std::unique_ptr<Store> writer = FileFactory()(error);
  ASSERT_TRUE(writer) << *error;
  InsertCounts counts;
  ASSERT_FALSE(writer->Insert(Edits(1, 200), counts));

  Follower follower(FileFactory());
  std::size_t brought = 0;
  ASSERT_FALSE(follower.CatchUp(brought));  // the view read whole
  EXPECT_EQ(follower.Complete("anna", kDevice), 200);
  follower.Read([&](const ClanView& view) { EXPECT_TRUE(view == ViewOf(*writer)); });

  // 201..210 and 212..220 first: complete up to 210 until 211 comes.
  std::vector<Sighting> later = Edits(201, 220);
  // Index 10 is number 211, since the list starts at 201. Taking it out leaves 19 sightings with a
  // gap.
  const Sighting missing = later[10];
  later.erase(later.begin() + 10);
  ASSERT_FALSE(writer->Insert(later, counts));
  ASSERT_FALSE(follower.Wait(5000, brought));
  EXPECT_EQ(brought, 19u);
  EXPECT_EQ(follower.Complete("anna", kDevice), 210);
  // The follower already holds 212 to 220 beyond the gap, and they must not be counted as brought
  // a second time.
  ASSERT_FALSE(follower.Wait(0, brought));
  EXPECT_EQ(brought, 0u) << "nothing new";
  // Filling the gap moves the complete number from 210 straight to 220, because the numbers after
  // it are already held.
  ASSERT_FALSE(writer->Insert({missing}, counts));
  ASSERT_FALSE(follower.Wait(5000, brought));
  EXPECT_EQ(brought, 1u);
  EXPECT_EQ(follower.Complete("anna", kDevice), 220);
  follower.Read([&](const ClanView& view) { EXPECT_TRUE(view == ViewOf(*writer)); });
}

TEST_F(FollowerFileTest, ASendersBatchesReachAFollowerOnAnotherConnection) {
  Message error;
  ASSERT_TRUE(FileFactory()(error));
  Follower follower(FileFactory());
  follower.Start({});
  SenderOptions options;
  options.batch = 700;
  Sender sender(FileFactory(), options);
  for (std::int64_t seq = 1; seq <= 3000; ++seq) sender.Add(Edit(seq));
  ASSERT_TRUE(sender.Flush(milliseconds(30000)));
  // 3000 sightings in batches of at most 700 need four full batches and one of 200. The linger may
  // send smaller ones early, so there can be more.
  EXPECT_GE(sender.Status().batches, 5u);
  for (int i = 0; i < 5000 && follower.Complete("anna", kDevice) < 3000; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  follower.Stop();
  EXPECT_EQ(follower.Complete("anna", kDevice), 3000);
  // A fresh connection reads the view from the file, independently of what the sender and follower
  // hold.
  std::unique_ptr<Store> reader = FileFactory()(error);
  follower.Read([&](const ClanView& view) { EXPECT_TRUE(view == ViewOf(*reader)); });
}

}  // namespace
}  // namespace veldmap::clan
