#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clan/sighting.h"
#include "clan/store.h"
#include "text/message.h"

namespace veldmap::clan {

// Opens a connection to a store; null with the message on failure. A sender or follower whose
// connection failed drops it and opens another through this.
using StoreFactory = std::function<std::unique_ptr<Store>(Message& error)>;

struct SenderOptions {
  // The longest a sighting waits for others to join its batch.
  std::chrono::milliseconds linger{100};
  // A batch goes as soon as this many wait; a batch never holds more.
  std::size_t batch = 4000;
  // The waits after failures: the first, doubled after each further failure up to the last.
  std::chrono::milliseconds firstRetry{100};
  std::chrono::milliseconds lastRetry{30000};
  // How long the destructor goes on trying to send what waits.
  std::chrono::milliseconds stopGrace{10000};
};

// The wait after a failure that followed a wait of `previous` (zero after a success).
std::chrono::milliseconds NextRetry(std::chrono::milliseconds previous,
                                    const SenderOptions& options);

struct SenderStatus {
  std::uint64_t added = 0;         // sightings handed to the sender
  std::uint64_t acknowledged = 0;  // of them, those in committed batches
  std::uint64_t batches = 0;       // committed batches
  std::uint64_t failures = 0;      // failed inserts and failed attempts to open the store
  InsertCounts counts;             // what the store did with the committed batches
  Message lastError;               // the last failure's message
};

// Sends a player's sightings to a store as they are made, from a thread of its own. What waits
// goes in batches, one transaction each (and so one notice to the others per batch). A failed
// insert drops the connection; the sender waits (doubling from firstRetry up to lastRetry), opens
// another and sends the same batch again, so a sighting is acknowledged only once its batch is
// committed, and one committed by an insert whose answer was lost is only found known again (the
// log's key makes it harmless).
class Sender {
 public:
  // Told, on the sender's thread, of every committed batch and what the store did with it.
  using Committed =
      std::function<void(const std::vector<Sighting>& batch, const InsertCounts& counts)>;
  // Told, on the sender's thread, of every failure and the wait before the next attempt.
  using Failed = std::function<void(const std::string& message, std::chrono::milliseconds wait)>;

  explicit Sender(StoreFactory open, SenderOptions options = {}, Committed committed = {},
                  Failed failed = {});
  // Stops as Stop does with the options' grace; what was never acknowledged is lost here, so a
  // caller that must keep it calls Stop first.
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Queues sightings to send; after Stop, nothing more is taken.
  void Add(Sighting sighting);
  void Add(std::vector<Sighting> sightings);
  // Sends what waits without lingering and waits until everything added before the call is
  // acknowledged or `timeout` passes; true when it all was.
  bool Flush(std::chrono::milliseconds timeout);
  // Sends what waits, trying until everything is acknowledged or `grace` passes, and stops the
  // thread. Returns the sightings never acknowledged, in the order they were added: nothing was
  // lost that is not in it (some of it may have been committed by an insert whose answer never
  // came).
  std::vector<Sighting> Stop(std::chrono::milliseconds grace);
  SenderStatus Status() const;

 private:
  void Work();
  // The batch to send next, taken from what waits; empty when the thread is to end.
  bool NextBatch(std::unique_lock<std::mutex>& lock);
  bool PastDeadline() const;

  StoreFactory open_;
  SenderOptions options_;
  Committed committed_;
  Failed failed_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;    // the worker: something to send, a flush, a stop
  std::condition_variable settle_;  // the flushes: a batch was acknowledged
  std::deque<Sighting> waiting_;
  std::chrono::steady_clock::time_point firstWaiting_;  // when the oldest waiting one came
  std::vector<Sighting> inFlight_;  // the batch being sent (or about to be sent again)
  int flushes_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point deadline_;  // the end of the stop's grace
  SenderStatus status_;
  std::thread thread_;
};

}  // namespace veldmap::clan
