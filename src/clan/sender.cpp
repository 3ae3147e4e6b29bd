#include "clan/sender.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace veldmap::clan {

std::chrono::milliseconds NextRetry(std::chrono::milliseconds previous,
                                    const SenderOptions& options) {
  if (previous <= std::chrono::milliseconds::zero()) return options.firstRetry;
  return std::min(previous * 2, std::max(options.lastRetry, options.firstRetry));
}

Sender::Sender(StoreFactory open, SenderOptions options, Committed committed, Failed failed)
    : open_(std::move(open)),
      options_(options),
      committed_(std::move(committed)),
      failed_(std::move(failed)) {
  options_.batch = std::max<std::size_t>(options_.batch, 1);
  thread_ = std::thread([this] { Work(); });
}

Sender::~Sender() {
  Stop(options_.stopGrace);
}

void Sender::Add(Sighting sighting) {
  const std::lock_guard lock(mutex_);
  if (stopping_) return;
  if (waiting_.empty()) firstWaiting_ = std::chrono::steady_clock::now();
  waiting_.push_back(std::move(sighting));
  ++status_.added;
  wake_.notify_one();
}

void Sender::Add(std::vector<Sighting> sightings) {
  if (sightings.empty()) return;
  const std::lock_guard lock(mutex_);
  if (stopping_) return;
  if (waiting_.empty()) firstWaiting_ = std::chrono::steady_clock::now();
  status_.added += sightings.size();
  std::move(sightings.begin(), sightings.end(), std::back_inserter(waiting_));
  wake_.notify_one();
}

bool Sender::Flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Batches go in the order the sightings came: everything added so far is acknowledged once
  // the count of acknowledged ones reaches the count added.
  const std::uint64_t target = status_.added;
  ++flushes_;
  wake_.notify_one();
  const bool done =
      settle_.wait_for(lock, timeout, [&] { return status_.acknowledged >= target || stopped_; });
  --flushes_;
  return done && status_.acknowledged >= target;
}

std::vector<Sighting> Sender::Stop(std::chrono::milliseconds grace) {
  {
    const std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      deadline_ = std::chrono::steady_clock::now() + grace;
    }
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(mutex_);
  std::vector<Sighting> left = std::move(inFlight_);
  inFlight_.clear();
  std::move(waiting_.begin(), waiting_.end(), std::back_inserter(left));
  waiting_.clear();
  return left;
}

SenderStatus Sender::Status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

bool Sender::PastDeadline() const {
  return stopping_ && std::chrono::steady_clock::now() >= deadline_;
}

bool Sender::NextBatch(std::unique_lock<std::mutex>& lock) {
  if (!inFlight_.empty()) return !PastDeadline();  // the batch not acknowledged goes again
  for (;;) {
    if (waiting_.empty()) {
      if (stopping_) return false;
      wake_.wait(lock);
      continue;
    }
    if (PastDeadline()) return false;
    // A batch goes when it is full, when a flush or the stop waits for it, or when its oldest
    // sighting has lingered long enough.
    const auto due = firstWaiting_ + options_.linger;
    if (waiting_.size() >= options_.batch || flushes_ > 0 || stopping_ ||
        std::chrono::steady_clock::now() >= due) {
      break;
    }
    wake_.wait_until(lock, due);
  }
  const std::size_t count = std::min(waiting_.size(), options_.batch);
  inFlight_.reserve(count);
  std::move(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count),
            std::back_inserter(inFlight_));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
  // What stays waits from now: it came while the batch gathered.
  firstWaiting_ = std::chrono::steady_clock::now();
  return true;
}

void Sender::Work() {
  std::unique_ptr<Store> store;
  std::chrono::milliseconds retry{0};
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!NextBatch(lock)) break;
    // The batch is the worker's alone while it is in flight: Add touches only what waits, and
    // Stop reads it only after the worker has ended.
    const std::vector<Sighting>& batch = inFlight_;
    lock.unlock();
    Message error;
    InsertCounts counts;
    if (!store) store = open_(error);
    if (store) {
      error = store->Insert(batch, counts);
      if (error) store.reset();  // the connection may be gone: the next attempt opens another
    } else if (!error) {
      error = "the store could not be opened";
    }
    if (!error) {
      retry = std::chrono::milliseconds::zero();
      if (committed_) committed_(batch, counts);
      lock.lock();
      status_.acknowledged += batch.size();
      ++status_.batches;
      status_.counts.added += counts.added;
      status_.counts.known += counts.known;
      status_.counts.conflicting += counts.conflicting;
      status_.counts.refused += counts.refused;
      inFlight_.clear();
      settle_.notify_all();
      continue;
    }
    retry = NextRetry(retry, options_);
    if (failed_) failed_(*error, retry);
    lock.lock();
    ++status_.failures;
    status_.lastError = error;
    // Waits out the retry, cut short by the end of a stop's grace.
    const auto until = std::chrono::steady_clock::now() + retry;
    for (;;) {
      const auto end = stopping_ ? std::min(until, deadline_) : until;
      if (std::chrono::steady_clock::now() >= end) break;
      wake_.wait_until(lock, end);
    }
  }
  stopped_ = true;
  settle_.notify_all();
}

}  // namespace veldmap::clan
