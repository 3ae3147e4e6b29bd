/*
 * Keeps a view of the clan's sightings up to date from a store, either by direct calls or on a
 * thread of its own. The first pass loads the whole view, and later ones ask for what lies above
 * the unbroken run of numbers held from each device. The view, the numbers held, the touched
 * locations and the skip counts are guarded by mutex_, and the stop flag by stopMutex_. The store
 * and loaded_ are used without a lock, so CatchUp and Wait must not be called while the thread
 * runs.
 */
#include "clan/follower.h"

#include <algorithm>

namespace veldmap::clan {

Follower::Follower(StoreFactory open, SenderOptions retries)
    : open_(std::move(open)), retries_(retries) {}

Follower::~Follower() {
  Stop();
}

void Follower::Record(const Sighting& s, std::size_t& brought) {
  // Under mutex_.
  Held& held = held_[{s.player, s.device}];
  // A number inside the run or already waiting above it is a repeat, and is neither counted nor
  // applied again.
  if (s.sequence <= held.complete || !held.above.insert(s.sequence).second) return;
  ++brought;
  view_.Apply(s);
  Touch(s.x, s.y);
  // The run of numbers held from `complete` on grows over what came.
  auto it = held.above.begin();
  // With `complete` at 4 and 6, 7 waiting, the arrival of 5 moves `complete` to 7 and empties
  // `above`.
  while (it != held.above.end() && *it == held.complete + 1) {
    ++held.complete;
    it = held.above.erase(it);
  }
}

void Follower::Touch(std::int32_t x, std::int32_t y) {
  // Under mutex_; a sighting Apply took is in range.
  constexpr int kSide = kMaxSightingCoord - kMinSightingCoord + 1;
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord || touchedAll_) {
    return;
  }
  // One mark per location, made at the first touch, keeps a location from being listed twice.
  if (touchedMark_.empty()) touchedMark_.resize(static_cast<std::size_t>(kSide) * kSide);
  const std::size_t at = static_cast<std::size_t>(x - kMinSightingCoord) * kSide +
                         static_cast<std::size_t>(y - kMinSightingCoord);
  if (touchedMark_[at]) return;
  touchedMark_[at] = true;
  touched_.emplace_back(x, y);
}

std::size_t Follower::MostSkipped() const {
  const std::lock_guard lock(mutex_);
  return mostSkipped_;
}

std::vector<std::pair<std::int32_t, std::int32_t>> Follower::TakeTouched() {
  const std::lock_guard lock(mutex_);
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  if (touchedAll_) {
    out = view_.Locations();
  } else {
    out = std::move(touched_);
  }
  touched_.clear();
  touchedAll_ = false;
  // The marks must go together with the list, or a location touched again later would be left out.
  std::fill(touchedMark_.begin(), touchedMark_.end(), false);
  return out;
}

Message Follower::CatchUp(std::size_t& brought) {
  brought = 0;
  Message error = CatchUpLocked(brought);
  if (error) store_.reset();  // the next attempt opens another connection
  return error;
}

// Call it without mutex_ held: it takes the lock itself for short spans, so readers are not kept
// waiting on the store.
Message Follower::CatchUpLocked(std::size_t& brought) {
  std::size_t skippedBefore = 0;
  {
    const std::lock_guard lock(mutex_);
    skippedBefore = skipped_.total;
  }
  if (!store_) {
    Message error;
    store_ = open_(error);
    if (!store_) return error ? error : Message("the store could not be opened");
  }
  if (!loaded_) {
    // How much the store held is read before its view: whatever comes between is read again
    // from above those numbers, and applying it twice does no harm.
    std::vector<DeviceProgress> progress;
    if (Message error = store_->Progress(progress)) return error;
    ClanView view;
    SkipCount skipped;
    if (Message error = store_->ReadView(view, skipped)) return error;
    const std::lock_guard lock(mutex_);
    brought += view.Size();
    view_ = std::move(view);
    touchedAll_ = true;
    for (const DeviceProgress& p : progress) {
      Held& held = held_[{p.player, p.device}];
      held.complete = std::max(held.complete, p.complete);
      // Restores the rule that `above` holds just numbers greater than `complete`.
      held.above.erase(held.above.begin(), held.above.upper_bound(held.complete));
    }
    skipped_.total += skipped.total;
    for (int i = 0; i < kFaultCount; ++i) skipped_.byFault[i] += skipped.byFault[i];
    loaded_ = true;
  }
  std::vector<DeviceProgress> have;
  {
    const std::lock_guard lock(mutex_);
    have.reserve(held_.size());
    for (const auto& [key, held] : held_) {
      // Numbers waiting in `above` are not mentioned, so the store may send them again; Record
      // drops the repeats.
      have.push_back({key.first, key.second, held.complete, held.complete});
    }
  }
  SkipCount skipped;
  std::size_t count = 0;
  Message error = store_->ReadMissing(
      have,
      [&](const Sighting& s) {
        // Locked for one sighting at a time, which lets readers in between and needs the lock free
        // when ReadMissing is called.
        const std::lock_guard lock(mutex_);
        Record(s, count);
      },
      skipped);
  brought += count;
  const std::lock_guard lock(mutex_);
  skipped_.total += skipped.total;
  for (int i = 0; i < kFaultCount; ++i) skipped_.byFault[i] += skipped.byFault[i];
  // The skips of this pass alone: a total going from 5 to 8 counts as 3. A failed pass does not
  // count.
  if (!error) mostSkipped_ = std::max(mostSkipped_, skipped_.total - skippedBefore);
  return error;
}

Message Follower::Wait(int timeoutMs, std::size_t& brought) {
  brought = 0;
  // With no connection or no view yet there is nothing to wait on, so it catches up at once.
  if (!store_ || !loaded_) return CatchUp(brought);
  bool changed = false;
  if (Message error = store_->WaitForChange(timeoutMs, changed)) {
    store_.reset();
    return error;
  }
  return changed ? CatchUp(brought) : std::nullopt;
}

void Follower::Start(Changed changed, Health health) {
  // A running thread must be joined first, since assigning to a joinable std::thread ends the
  // program.
  Stop();
  {
    const std::lock_guard lock(stopMutex_);
    stopping_ = false;
  }
  thread_ = std::thread(
      [this, changed = std::move(changed), health = std::move(health)] { Work(changed, health); });
}

// Does no harm when no thread runs. It must not be called from the callbacks, which run on the
// very thread it joins.
void Follower::Stop() {
  {
    const std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Follower::Work(const Changed& changed, const Health& health) {
  // Short waits, so that a stop is not kept waiting long.
  constexpr int kWaitMs = 200;
  std::chrono::milliseconds retry{0};
  // Remembers what `health` was last told, so it hears of a change of state and not of each round.
  enum { kUntold, kWorking, kFailing } told = kUntold;
  for (;;) {
    {
      const std::lock_guard lock(stopMutex_);
      if (stopping_) return;
    }
    std::size_t brought = 0;
    if (Message error = Wait(kWaitMs, brought)) {
      if (told != kFailing && health) health(error);
      told = kFailing;
      retry = NextRetry(retry, retries_);
      std::unique_lock lock(stopMutex_);
      // The wait ends early on a stop, however long the retry delay has become.
      stopWake_.wait_for(lock, retry, [&] { return stopping_; });
      continue;
    }
    retry = std::chrono::milliseconds::zero();
    if (told != kWorking && loaded_ && health) health(std::nullopt);
    if (loaded_) told = kWorking;
    if (brought != 0 && changed) {
      // `changed` runs with mutex_ held, so calling Read, TakeTouched or another locking method
      // from it would deadlock.
      const std::lock_guard lock(mutex_);
      changed(view_);
    }
  }
}

void Follower::Read(const std::function<void(const ClanView& view)>& read) const {
  const std::lock_guard lock(mutex_);
  // The same holds here, and the reference must not be kept after `read` returns, as the view goes
  // on changing.
  read(view_);
}

std::int64_t Follower::Complete(const std::string& player, const std::string& device) const {
  const std::lock_guard lock(mutex_);
  const auto it = held_.find({player, device});
  // A device not heard of gives 0, and asking adds no entry for it.
  return it == held_.end() ? 0 : it->second.complete;
}

SkipCount Follower::Skipped() const {
  const std::lock_guard lock(mutex_);
  return skipped_;
}

}  // namespace veldmap::clan
