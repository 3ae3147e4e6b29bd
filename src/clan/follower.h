#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clan/sender.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clan/view.h"
#include "text/message.h"

namespace veldmap::clan {

// Keeps a player's copy of the clan's view up to date through a connection of its own. The first
// catch-up reads the view the store keeps (not the whole log) and how much of each device the
// store held before; every later one asks only for what lies above the numbers up to which this
// copy holds every sighting of each (player, device), so a gap fills whenever it comes. Applying a
// sighting twice changes nothing, so what is read twice does no harm.
class Follower {
 public:
  // Told, on the thread that caught up (the follower's own after Start), of every catch-up that
  // brought something new: the view as it now stands. The view is the follower's: read it only
  // within the call, and call none of the follower's methods from it (its lock is held).
  using Changed = std::function<void(const ClanView& view)>;
  // Told, on the follower's thread, when following turns from working to failing (the failure's
  // message) or back (nothing): after the first catch-up that succeeded, and then at each turn.
  using Health = std::function<void(const Message& failure)>;

  explicit Follower(StoreFactory open, SenderOptions retries = {});
  ~Follower();
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Brings the copy up to date once, opening the store first when it is not open; `brought`
  // counts the sightings new to the copy. On failure the connection is dropped (the next call
  // opens another) and what was caught up stays.
  Message CatchUp(std::size_t& brought);
  // Waits up to `timeoutMs` for another connection's commit, then catches up when one came.
  Message Wait(int timeoutMs, std::size_t& brought);

  // Follows from a thread of its own until Stop, telling `changed` of every change; after a
  // failure waits as a sender does (doubling up to the options' last retry) and opens the store
  // again.
  void Start(Changed changed, Health health = {});
  void Stop();

  // Reads the copy under the follower's lock (the thread may be applying to it meanwhile).
  void Read(const std::function<void(const ClanView& view)>& read) const;
  // The highest number up to which the copy holds every sighting of the device, 0 for none.
  std::int64_t Complete(const std::string& player, const std::string& device) const;
  // The sightings read that were not fit to keep.
  SkipCount Skipped() const;
  // The most one catch-up skipped: a damaged row is read again at every catch-up, so this, not
  // the sum, tells how many sightings of the store are not fit to keep.
  std::size_t MostSkipped() const;
  // The locations where the copy took in a sighting since the last call (after the first
  // catch-up, every location of the view), each once, and forgets them: what a player's map must
  // lay over again.
  std::vector<std::pair<std::int32_t, std::int32_t>> TakeTouched();

 private:
  struct Held {
    std::int64_t complete = 0;
    std::set<std::int64_t> above;  // numbers held above `complete`, past a gap
  };
  Message CatchUpLocked(std::size_t& brought);
  void Record(const Sighting& s, std::size_t& brought);
  void Touch(std::int32_t x, std::int32_t y);
  void Work(const Changed& changed, const Health& health);

  StoreFactory open_;
  SenderOptions retries_;
  std::unique_ptr<Store> store_;  // used by one caller at a time: the thread, or the owner
  bool loaded_ = false;           // the first catch-up (the view read whole) is done

  mutable std::mutex mutex_;  // guards what follows
  ClanView view_;
  std::map<std::pair<std::string, std::string>, Held> held_;
  SkipCount skipped_;
  std::size_t mostSkipped_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> touched_;
  std::vector<bool> touchedMark_;  // by location, for touched_ to hold each once
  bool touchedAll_ = false;        // the view was read whole since the last TakeTouched

  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veldmap::clan
