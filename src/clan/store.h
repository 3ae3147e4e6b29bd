#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clan/sighting.h"
#include "clan/view.h"
#include "text/message.h"

namespace veldmap::clan {

// What an insert did with the sightings it was given.
struct InsertCounts {
  std::size_t added = 0;  // new to the store
  std::size_t known = 0;  // the store held the same sighting already
  // Other content under a key the store held: of the two, the lesser by SameKeyOrder (clan/log.h)
  // stays, as in every log, whichever came first.
  std::size_t conflicting = 0;
  // Never stored: not valid (CheckSighting), or refused by the store (a server takes from a
  // player only its own sightings, and none dated more than a day ahead of its clock).
  std::size_t refused = 0;
};

// How much of one device's numbering a store holds: every sequence number 1..complete, and none
// above highest.
struct DeviceProgress {
  std::string player;
  std::string device;
  std::int64_t complete = 0;
  std::int64_t highest = 0;
  bool operator==(const DeviceProgress&) const = default;
};

// Which sightings a log listing shows; every part given must hold.
struct LogFilter {
  std::optional<std::pair<std::int32_t, std::int32_t>> at;
  std::optional<std::string> player;
  std::optional<std::int64_t> since;  // seen at or after
};

using SightingSink = std::function<void(const Sighting&)>;

// A clan map's store: the log of sightings and the clan's view kept beside it, updated in the
// same transaction. Every method returns the message of a failure (naming the store) or nothing;
// everything read is checked, and a row out of range or of a wrong type is skipped and counted in
// `skipped`, never handed on.
class Store {
 public:
  virtual ~Store() = default;

  // Adds the sightings in one transaction: all of them or, on failure, none.
  virtual Message Insert(const std::vector<Sighting>& sightings, InsertCounts& counts) = 0;
  // The clan's view as the store keeps it.
  virtual Message ReadView(ClanView& view, SkipCount& skipped) = 0;
  // One player's own newest word on every location and layer (every sighting of the player
  // applied to `own`).
  virtual Message ReadOwn(const std::string& player, ClanView& own, SkipCount& skipped) = 0;
  // The highest sequence number the store holds of a player's device, 0 for none.
  virtual Message HighestSequence(const std::string& player, const std::string& device,
                                  std::int64_t& highest) = 0;
  // How much of each (player, device) the store holds.
  virtual Message Progress(std::vector<DeviceProgress>& out) = 0;
  // Catch-up: every sighting above what `have` says is complete for its (player, device), and
  // every sighting of a (player, device) that `have` does not name.
  virtual Message ReadMissing(const std::vector<DeviceProgress>& have, const SightingSink& sink,
                              SkipCount& skipped) = 0;
  // The sightings the filter lets through, oldest first in the order "newest".
  virtual Message ReadLog(const LogFilter& filter, const SightingSink& sink,
                          SkipCount& skipped) = 0;
  // Waits up to `timeoutMs` milliseconds for a commit by another connection to the store;
  // `changed` says whether one came. A change may be told when none came, never missed: after a
  // true, ReadMissing finds what the commit brought.
  virtual Message WaitForChange(int timeoutMs, bool& changed) = 0;
};

enum class OpenMode {
  kInit,      // make the store and its schema when missing; an existing clan map stays as it is
  kExisting,  // the store must hold a clan map of this schema version
};

// True when `db` names a PostgreSQL database: a postgresql:// or postgres:// URI, or a key=value
// string beginning with one of the keys host, hostaddr, dbname, service, user or port. Anything
// else is a file path.
bool IsPostgresAddress(std::string_view db);

// The store `db` names as a message shows it: a PostgreSQL address without its password.
std::string ShownStoreName(const std::string& db);

// A library's message made one line for ours: every control character (a line break a damaged
// file's names may bring into SQLite's messages, a tab) becomes a space.
std::string MessageLine(std::string_view text);

// Opens the store `db` names. On failure returns null with the message: one line naming the store
// and the reason.
std::unique_ptr<Store> OpenStore(const std::string& db, OpenMode mode, Message& error);

}  // namespace veldmap::clan
