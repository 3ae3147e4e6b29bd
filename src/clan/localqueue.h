#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clan/sighting.h"
#include "text/message.h"

// sqlite3.h names its types so too.
struct sqlite3;
struct sqlite3_stmt;

namespace veldmap::clan {

// The name of the queue's file in the per-user data folder, beside the device id and the
// device-sequences file.
inline constexpr const char* kQueueFile = "clan-queue.sqlite";
// PRAGMA application_id of a queue: "VCQU", another file kind than a clan map's or a packet's.
inline constexpr int kQueueApplicationId = 0x56435155;
// PRAGMA user_version of the queues this program writes and reads.
inline constexpr int kQueueVersion = 1;

// The player's own sightings that no store has acknowledged yet, kept on this device in a SQLite
// file, per store (the store's address as the window keeps it, never with a password), in the
// order they were added. One queue serves the device whose id is kept beside it: it also hands
// out that device's sequence numbers.
//
// Durability: the file is a WAL database with synchronous=NORMAL. A transaction that returned is
// in the operating system's cache and survives the end of the process, a SIGKILL included, but
// not a power cut until Sync; no call but Sync (and the close) waits for the disk.
//
// Threads: one LocalQueue is one connection, for one thread at a time. A program that adds on one
// thread and sends and syncs on another opens the file twice. Two connections rather than one
// shared under a mutex: Sync waits for the disk for milliseconds, and the thread that adds (the
// window's) must not wait behind it; in WAL mode the checkpoint runs beside the writers, and two
// writers only ever wait for each other's short transactions.
//
// Numbers: the device's sequence numbers are given here, by Add (and ReserveSequences, for
// `veldmap-cli clan push`), inside the transaction that keeps what they number: the next number of
// a player is one above the highest of the queue's own, of the device-sequences file's and of
// any floor given (RaiseSequence: a store's highest). SQLite's write lock makes every program on
// the device that numbers through the queue take its turn, so no number is given twice and none
// is given without being kept (no gaps, which would make every follower read the numbers above
// them again and again). The file is still written forward (by Sync, and by ReserveSequences) so
// that it stays the keeper where the queue is lost or cannot be opened.
class LocalQueue {
 public:
  // Opens the queue `path` (UTF-8), making it and its folder when missing. A file that is not a
  // queue of this version (damaged, another database, a newer schema) gives null and the message:
  // one technical line naming the file; the caller can go on without a queue.
  static std::unique_ptr<LocalQueue> Open(const std::string& path, Message& error);
  ~LocalQueue();
  LocalQueue(const LocalQueue&) = delete;
  LocalQueue& operator=(const LocalQueue&) = delete;

  // Numbers `sightings` (each one's sequence number is given here, in order, per player; player,
  // device and the rest stay as they are) and keeps them for `store`, all in one transaction: all
  // of them or, on failure, none and nothing numbered. A sighting that is not valid once numbered
  // fails the whole call. Costs one commit without waiting for the disk.
  Message Add(const std::string& store, std::vector<Sighting>& sightings);
  // The sightings kept for `store`, in the order added. A row that is not a valid sighting (a
  // damaged file) is skipped and counted in `skipped`.
  Message Pending(const std::string& store, std::vector<Sighting>& out, SkipCount& skipped);
  // How many rows are kept for `store`.
  Message Count(const std::string& store, std::uint64_t& count);
  // Drops the sightings of `keys` kept for `store` (those a store acknowledged); keys not kept
  // are passed over.
  Message Remove(const std::string& store, const std::vector<SightingKey>& keys);

  // Makes everything committed so far by any connection durable against a power cut: a WAL
  // checkpoint (SQLite syncs the WAL before it and the database file after it), then the
  // device-sequences file written forward to the queue's numbers when they are ahead of it. Waits
  // for the disk: call it from a thread other than the window's, about once a second; it also
  // keeps the WAL from growing, since no connection checkpoints on its own.
  Message Sync();

  // Makes the next number given to `player` at least `highest` + 1 (a store's highest of this
  // device, read when connecting: what reached a store is never numbered again).
  Message RaiseSequence(const std::string& player, std::int64_t highest);
  // Takes `count` numbers for `player` at once, after the highest given and `floor`: `first` is
  // the first of them. They are kept at once (Sync included), for a program that numbers its
  // sightings itself and sends them straight away.
  Message Reserve(const std::string& player, std::int64_t count, std::int64_t floor,
                  std::int64_t& first);
  // The highest number given to `player`, by the queue or the file (0 for none).
  Message HighestGiven(const std::string& player, std::int64_t& highest);

  const std::string& Path() const { return path_; }

 private:
  LocalQueue() = default;
  Message OpenFile();
  Message Exec(const char* sql);
  Message Failure(const std::string& reason) const;
  Message SqlFailure() const;
  Message Run(sqlite3_stmt* st);
  // Under a write transaction: the next number of `player` (queue, file, floor) as it stands.
  Message NextNumber(const std::string& player, std::int64_t floor, std::int64_t& next);
  Message PutHighest(const std::string& player, std::int64_t highest);
  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back on its failure.
  template <typename Body>
  Message InTransaction(Body body);

  std::string path_;
  std::string folder_;  // where the device-sequences file is
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* pending_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* highest_ = nullptr;
  sqlite3_stmt* putHighest_ = nullptr;
  sqlite3_stmt* allHighest_ = nullptr;
};

// Takes `count` sequence numbers for `player` on this device, after `floor` and every number the
// device gave before: through the queue kept in `folder` (kQueueFile), as the window takes its
// own, so that the window and the command line never give one number twice. Where the queue
// cannot be opened (damaged, foreign), the device-sequences file alone keeps the numbers, as it
// did before there was a queue. The numbers are durable when this returns.
Message ReserveSequences(const std::string& folder, const std::string& player, std::int64_t count,
                         std::int64_t floor, std::int64_t& first);

}  // namespace veldmap::clan
