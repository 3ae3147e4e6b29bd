/*
 * Keeps sightings and the last number given to each player in a SQLite file, through one
 * connection with seven statements prepared when it opens. Add numbers and stores rows in a single
 * write transaction, Pending reads them back in order, and Remove deletes them by key. The
 * sequence table outlives the rows, so a removed sighting does not free its number. NextNumber is
 * the one place where the queue's number, the device-sequences file and a floor meet; a caller
 * that uses its result must call PutHighest in the same transaction. Sync then makes the commits
 * durable and brings the file forward.
 */
#include "clan/localqueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "clan/deviceid.h"
#include "clan/sightingrow.h"
#include "clan/store.h"
#include "io/system.h"

namespace veldmap::clan {

namespace {

// SQLite gives `id` as one above the largest present, so ordering by it is the order of adding
// even after removals. UNIQUE makes a second insert of the same number for a store fail, which
// rolls the whole Add back. OpenFile tells layouts apart by kQueueVersion alone, so a changed
// schema needs another version.
constexpr const char* kQueueSchema = R"sql(
CREATE TABLE pending(
  id INTEGER PRIMARY KEY,
  store TEXT NOT NULL,
  player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL,
  x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, value INTEGER NOT NULL,
  text BLOB NOT NULL, seen_at INTEGER NOT NULL,
  UNIQUE(store, player, device, seq)
);
CREATE INDEX pending_order ON pending(store, id);
CREATE TABLE sequence(player TEXT PRIMARY KEY, highest INTEGER NOT NULL) WITHOUT ROWID;
)sql";

void Finalize(sqlite3_stmt*& st) {
  sqlite3_finalize(st);
  st = nullptr;
}

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy: `text` must stay alive and
// unchanged until the statement is reset and its bindings cleared, which Use does. Parameters
// count from 1.
void BindText(sqlite3_stmt* st, int i, const std::string& text) {
  sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Resets a statement when the scope that used it ends, whatever happened.
class Use {
 public:
  // Declare it before binding and after the strings to be bound, so that the bindings are cleared
  // while those strings still exist. A statement left unreset would also keep its read of the
  // database open.
  explicit Use(sqlite3_stmt* st) : st_(st) {}
  ~Use() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  sqlite3_stmt* st_;
};

}  // namespace

// The constructor is private, hence `new` in place of make_unique. `path_` is set before OpenFile
// because every failure message starts with it. When opening fails partway, the destructor
// releases whatever was already made.
std::unique_ptr<LocalQueue> LocalQueue::Open(const std::string& path, Message& error) {
  std::unique_ptr<LocalQueue> queue(new LocalQueue());
  queue->path_ = path;
  queue->folder_ = sys::FolderOf(path);
  error = queue->OpenFile();
  if (error) return nullptr;
  return queue;
}

// Works on a half-opened queue too: finalizing or closing a null pointer does nothing. The
// statements go first, since close_v2 keeps the connection alive as long as one of them remains.
LocalQueue::~LocalQueue() {
  for (sqlite3_stmt** st :
       {&insert_, &pending_, &count_, &remove_, &highest_, &putHighest_, &allHighest_}) {
    Finalize(*st);
  }
  sqlite3_close_v2(db_);
}

Message LocalQueue::Failure(const std::string& reason) const {
  return path_ + ": " + reason;
}

// The handle is null only when SQLite could not allocate it; after other failures to open it still
// exists and carries the message. Call this before any further SQLite call on the connection,
// which could replace that message.
Message LocalQueue::SqlFailure() const {
  return Failure(db_ != nullptr ? MessageLine(sqlite3_errmsg(db_)) : "out of memory");
}

Message LocalQueue::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return SqlFailure();
  return std::nullopt;
}

// A write ends in SQLITE_DONE even when it touched no row, which is why Remove passes over keys
// that are not kept. The caller resets the statement, through Use.
Message LocalQueue::Run(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return SqlFailure();
  return std::nullopt;
}

Message LocalQueue::OpenFile() {
  std::error_code ignored;
  // The error can be dropped: if the folder is still missing, opening the file fails next and
  // gives the message.
  std::filesystem::create_directories(std::filesystem::path(folder_), ignored);
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return SqlFailure();
  }
  sqlite3_extended_result_codes(db_, 1);
  // The other connections hold it only for a moment at a time (a checkpoint does not stop them).
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

  // Reads the first column of the first row, or 0 when there is no row, with a statement that
  // lives only for this call.
  const auto number = [this](const char* sql, std::int64_t& out) -> Message {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return SqlFailure();
    out = 0;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqlFailure();
    return std::nullopt;
  };
  // What the file is: ours of this version, or empty and to be made ours.
  const auto check = [&](bool& empty) -> Message {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t tables = 0;
    if (Message error = number("PRAGMA application_id", applicationId)) return error;
    if (Message error = number("PRAGMA user_version", version)) return error;
    if (Message error = number("SELECT count(*) FROM sqlite_schema", tables)) return error;
    // All three must be zero. Another program's database may well have id 0 and version 0, but
    // with 3 tables it is not empty and is refused below instead of being given our schema.
    empty = applicationId == 0 && version == 0 && tables == 0;
    if (empty) return std::nullopt;
    if (applicationId != kQueueApplicationId || tables == 0) return Failure("not a clan queue");
    if (version != kQueueVersion) {
      return Failure("a clan queue of version " + std::to_string(version) +
                     "; this program reads version " + std::to_string(kQueueVersion));
    }
    return std::nullopt;
  };
  // Checked before the journal mode is set, because WAL mode is recorded in the file itself: a
  // foreign database is turned away unchanged.
  bool empty = false;
  if (Message error = check(empty)) return error;
  // Commits reach the system's cache, not the disk: Sync puts them there. No connection
  // checkpoints by itself, so that no commit on the window's thread waits for the disk.
  if (Message error = Exec("PRAGMA journal_mode=WAL")) return error;
  if (Message error = Exec("PRAGMA synchronous=NORMAL;PRAGMA wal_autocheckpoint=0")) return error;
  if (empty) {
    if (Message error = Exec("BEGIN IMMEDIATE")) return error;
    // Another program may have made it meanwhile.
    Message error = check(empty);
    // When another program made the queue first, `empty` is now false and there is no error, so
    // the transaction commits without having written anything.
    if (!error && empty) {
      error = Exec(kQueueSchema);
      if (!error) {
        // Both marks live in the database header and commit together with the tables. Were they
        // written apart, an interruption could leave tables with id 0, which the next open would
        // refuse as not a queue.
        error = Exec(("PRAGMA application_id=" + std::to_string(kQueueApplicationId) +
                      ";PRAGMA user_version=" + std::to_string(kQueueVersion))
                         .c_str());
      }
    }
    if (error) {
      Exec("ROLLBACK");
      return error;
    }
    if (Message commit = Exec("COMMIT")) return commit;
  }

  // Add binds the store at 1 and these columns at 2 to 10, and Pending decodes them from column 0:
  // their order must match both. The statements can only be prepared now, since preparing fails
  // while the tables are missing.
  const std::string columns = kSightingColumns;
  const std::pair<sqlite3_stmt**, std::string> all[] = {
      {&insert_, "INSERT INTO pending(store, " + columns +
                     ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
      {&pending_, "SELECT " + columns + " FROM pending WHERE store = ?1 ORDER BY id"},
      {&count_, "SELECT count(*) FROM pending WHERE store = ?1"},
      {&remove_,
       "DELETE FROM pending WHERE store = ?1 AND player = ?2 AND device = ?3 AND seq = ?4"},
      {&highest_, "SELECT highest FROM sequence WHERE player = ?1"},
      {&putHighest_,
       "INSERT INTO sequence(player, highest) VALUES(?1, ?2) ON CONFLICT(player) DO UPDATE SET "
       "highest = max(highest, excluded.highest)"},
      {&allHighest_, "SELECT player, highest FROM sequence"},
  };
  for (const auto& [st, sql] : all) {
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) !=
        SQLITE_OK) {
      return SqlFailure();
    }
  }
  return std::nullopt;
}

// IMMEDIATE takes the write lock at the start, so what `body` reads cannot be changed by another
// writer before its own writes. The body must not call a method that opens a transaction, as
// SQLite does not nest BEGIN. The message is already a string when ROLLBACK runs, so the first
// failure is the one returned.
template <typename Body>
Message LocalQueue::InTransaction(Body body) {
  if (Message error = Exec("BEGIN IMMEDIATE")) return error;
  Message error = body();
  if (!error) error = Exec("COMMIT");
  if (error) Exec("ROLLBACK");
  return error;
}

Message LocalQueue::NextNumber(const std::string& player, std::int64_t floor, std::int64_t& next) {
  std::int64_t held = 0;
  {
    const Use use(highest_);
    BindText(highest_, 1, player);
    const int rc = sqlite3_step(highest_);
    // A value that is not an integer counts as 0, like a missing row, and leaves the file and the
    // floor to decide.
    if (rc == SQLITE_ROW && sqlite3_column_type(highest_, 0) == SQLITE_INTEGER) {
      held = sqlite3_column_int64(highest_, 0);
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      return SqlFailure();
    }
  }
  // The file is read inside the write transaction: a command that numbers through the queue
  // writes it forward only while it holds the same lock.
  const std::map<std::string, std::int64_t> file = ReadSequences(folder_);
  const auto it = file.find(player);
  const std::int64_t inFile = it == file.end() ? 0 : it->second;
  // With 12 in the queue, 15 in the file and a floor of 9, the next number is 16; with nothing
  // anywhere it is 1. Nothing is written here.
  next = std::max({held, inFile, floor, std::int64_t{0}}) + 1;
  return std::nullopt;
}

// The upsert keeps the larger value: 14 put over a stored 20 leaves 20, so a late or low number
// never moves the sequence back.
Message LocalQueue::PutHighest(const std::string& player, std::int64_t highest) {
  const Use use(putHighest_);
  BindText(putHighest_, 1, player);
  sqlite3_bind_int64(putHighest_, 2, highest);
  return Run(putHighest_);
}

Message LocalQueue::Add(const std::string& store, std::vector<Sighting>& sightings) {
  if (sightings.empty()) return std::nullopt;
  std::vector<std::int64_t> numbers(sightings.size());
  // The callers' own numbers are set aside because the transaction overwrites them in place and
  // may still fail, even at COMMIT.
  std::vector<std::int64_t> given(sightings.size());
  for (std::size_t i = 0; i < sightings.size(); ++i) given[i] = sightings[i].sequence;
  Message error = InTransaction([&]() -> Message {
    // The next number of each player, read once.
    std::map<std::string, std::int64_t> next;
    for (std::size_t i = 0; i < sightings.size(); ++i) {
      const std::string& player = sightings[i].player;
      auto it = next.find(player);
      if (it == next.end()) {
        std::int64_t first = 0;
        if (Message e = NextNumber(player, 0, first)) return e;
        it = next.emplace(player, first).first;
      }
      // Sightings of players A, B, A with next numbers 8 and 3 get 8, 3 and 9. The map then holds
      // 10 and 4, one past the last given, hence the `- 1` when the highest is put below.
      numbers[i] = it->second++;
    }
    for (std::size_t i = 0; i < sightings.size(); ++i) {
      Sighting& s = sightings[i];
      s.sequence = numbers[i];
      if (!IsValid(s)) return Failure("a sighting that is not valid was not queued");
      const Use use(insert_);
      BindText(insert_, 1, store);
      BindText(insert_, 2, s.player);
      BindText(insert_, 3, s.device);
      sqlite3_bind_int64(insert_, 4, s.sequence);
      sqlite3_bind_int(insert_, 5, s.x);
      sqlite3_bind_int(insert_, 6, s.y);
      sqlite3_bind_int(insert_, 7, static_cast<int>(s.layer));
      sqlite3_bind_int(insert_, 8, s.value);
      // Never a null pointer: an empty text is an empty blob, not NULL.
      sqlite3_bind_blob(insert_, 9, s.text.empty() ? "" : s.text.data(),
                        static_cast<int>(s.text.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert_, 10, s.seenAt);
      if (Message e = Run(insert_)) return e;
    }
    for (const auto& [player, following] : next) {
      if (Message e = PutHighest(player, following - 1)) return e;
    }
    return std::nullopt;
  });
  // Nothing is numbered when nothing was kept.
  if (error) {
    for (std::size_t i = 0; i < sightings.size(); ++i) sightings[i].sequence = given[i];
  }
  return error;
}

// `out` is added to, not cleared, and keeps the rows read before a failure.
Message LocalQueue::Pending(const std::string& store, std::vector<Sighting>& out,
                            SkipCount& skipped) {
  const Use use(pending_);
  BindText(pending_, 1, store);
  for (;;) {
    const int rc = sqlite3_step(pending_);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return SqlFailure();
    Sighting s;
    if (DecodeSighting(SqliteSightingRow(pending_, 0), s, skipped)) out.push_back(std::move(s));
  }
}

// Counts rows without decoding them, so it can exceed the number of sightings Pending returns from
// a damaged file.
Message LocalQueue::Count(const std::string& store, std::uint64_t& count) {
  const Use use(count_);
  BindText(count_, 1, store);
  count = 0;
  const int rc = sqlite3_step(count_);
  if (rc == SQLITE_ROW) {
    count = static_cast<std::uint64_t>(std::max<std::int64_t>(0, sqlite3_column_int64(count_, 0)));
    return std::nullopt;
  }
  return rc == SQLITE_DONE ? std::nullopt : SqlFailure();
}

// One transaction for all keys: after a failure every row is still kept.
Message LocalQueue::Remove(const std::string& store, const std::vector<SightingKey>& keys) {
  if (keys.empty()) return std::nullopt;
  return InTransaction([&]() -> Message {
    for (const SightingKey& key : keys) {
      const Use use(remove_);
      BindText(remove_, 1, store);
      BindText(remove_, 2, key.player);
      BindText(remove_, 3, key.device);
      sqlite3_bind_int64(remove_, 4, key.sequence);
      if (Message e = Run(remove_)) return e;
    }
    return std::nullopt;
  });
}

Message LocalQueue::Sync() {
  // A passive checkpoint stops no writer. It syncs the WAL before it copies, and the database
  // file once every frame is copied: when a reader of an older snapshot kept some frames from
  // being copied, a full checkpoint (which waits for the writers of the moment) finishes it.
  int logFrames = 0;
  int copied = 0;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
  // For example, 25 of 40 frames copied calls for the full checkpoint. If that one stays blocked
  // past the busy timeout, the call fails before the device-sequences file is touched, and a later
  // Sync can do both.
  if (rc == SQLITE_OK && copied < logFrames) {
    rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copied);
  }
  if (rc != SQLITE_OK) return SqlFailure();

  // The file written forward to the queue's numbers, now durable: it keeps them where the queue
  // is lost. It is written outside any transaction, so that no writer waits for its sync; a
  // command that wrote it meanwhile took its numbers through the queue, and the next Sync writes
  // those forward too.
  std::map<std::string, std::int64_t> held;
  {
    const Use use(allHighest_);
    for (;;) {
      rc = sqlite3_step(allHighest_);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return SqlFailure();
      const ColumnValue player = SqliteColumn(allHighest_, 0);
      const ColumnValue highest = SqliteColumn(allHighest_, 1);
      // A damaged row is passed over so that it does not keep the other players' numbers from the
      // file.
      if (player.type != ColumnValue::Type::kText || highest.type != ColumnValue::Type::kInteger ||
          !ValidPlayerName(player.bytes) || highest.integer < 1) {
        continue;
      }
      held[std::string(player.bytes)] = highest.integer;
    }
  }
  std::map<std::string, std::int64_t> file = ReadSequences(folder_);
  bool behind = false;
  for (const auto& [player, highest] : held) {
    // A player missing from the file starts at 0 here. Numbers only rise: file A 10, B 7 and queue
    // A 12, B 5 give A 12, B 7. Players known to the file alone stay in it.
    std::int64_t& kept = file[player];
    if (highest > kept) {
      kept = highest;
      behind = true;
    }
  }
  if (behind) return WriteSequences(folder_, file);
  return std::nullopt;
}

// Raises the queue's number only; the file follows at the next Sync. After a highest of 30, Add
// starts at 31 or above.
Message LocalQueue::RaiseSequence(const std::string& player, std::int64_t highest) {
  if (!ValidPlayerName(player)) return Failure("not a player name");
  return InTransaction([&]() -> Message { return PutHighest(player, highest); });
}

// With 20 as the highest given, a floor of 25 and a count of 3, `first` is 26 and 28 is kept. A
// count below 1 takes nothing but still tells the next number. Sync comes after the transaction
// because SQLite refuses a checkpoint on a connection that is writing.
Message LocalQueue::Reserve(const std::string& player, std::int64_t count, std::int64_t floor,
                            std::int64_t& first) {
  if (!ValidPlayerName(player)) return Failure("not a player name");
  first = 0;
  std::int64_t next = 0;
  Message error = InTransaction([&]() -> Message {
    if (Message e = NextNumber(player, floor, next)) return e;
    if (count < 1) return std::nullopt;
    if (Message e = PutHighest(player, next + count - 1)) return e;
    // The file forward too, while the lock keeps every other numbering out.
    std::map<std::string, std::int64_t> file = ReadSequences(folder_);
    std::int64_t& kept = file[player];
    kept = std::max(kept, next + count - 1);
    return WriteSequences(folder_, file);
  });
  if (error) return error;
  first = next;
  return Sync();
}

Message LocalQueue::HighestGiven(const std::string& player, std::int64_t& highest) {
  highest = 0;
  std::int64_t next = 0;
  if (Message error = Exec("BEGIN")) return error;
  // NextNumber gives one above the highest, so one is taken off again. A plain BEGIN is enough for
  // this: it only reads, and takes no write lock.
  Message error = NextNumber(player, 0, next);
  Exec("COMMIT");
  if (error) return error;
  highest = next - 1;
  return std::nullopt;
}

Message ReserveSequences(const std::string& folder, const std::string& player, std::int64_t count,
                         std::int64_t floor, std::int64_t& first) {
  first = 0;
  Message ignored;
  const std::unique_ptr<LocalQueue> queue =
      LocalQueue::Open((std::filesystem::path(folder) / kQueueFile).string(), ignored);
  // Once the queue is open, its failure is returned as it is; falling back to the file then could
  // give numbers the queue has already passed.
  if (queue) return queue->Reserve(player, count, floor, first);
  // Without the queue the file alone keeps the numbers, as before there was a queue.
  std::map<std::string, std::int64_t> numbers = ReadSequences(folder);
  std::int64_t& kept = numbers[player];
  // `kept` refers into the map, so raising it below changes what is written. With 7 kept, a floor
  // of 10 and a count of 2, `first` is 11 and 12 is kept.
  first = std::max({kept, floor, std::int64_t{0}}) + 1;
  if (count < 1) return std::nullopt;
  kept = first + count - 1;
  return WriteSequences(folder, numbers);
}

}  // namespace veldmap::clan
