#include "clan/sqlitestore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "clan/log.h"
#include "clan/sightingrow.h"

namespace veldmap::clan {

namespace {

// The schema of version 1. Every range is checked by the file itself too, so that another
// program writing to it cannot store what this one would refuse; the readers check again.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sighting(
  player TEXT NOT NULL
    CHECK(typeof(player) = 'text' AND length(CAST(player AS BLOB)) BETWEEN 1 AND 40),
  device TEXT NOT NULL CHECK(typeof(device) = 'text' AND length(CAST(device AS BLOB)) = 32),
  seq INTEGER NOT NULL CHECK(typeof(seq) = 'integer' AND seq >= 1),
  x INTEGER NOT NULL CHECK(typeof(x) = 'integer' AND x BETWEEN -179 AND 179),
  y INTEGER NOT NULL CHECK(typeof(y) = 'integer' AND y BETWEEN -179 AND 179),
  layer INTEGER NOT NULL CHECK(typeof(layer) = 'integer' AND layer BETWEEN 0 AND 6),
  value INTEGER NOT NULL CHECK(typeof(value) = 'integer' AND value BETWEEN 0 AND
    CASE layer WHEN 0 THEN 3 WHEN 1 THEN 511 WHEN 2 THEN 255 WHEN 3 THEN 255
               WHEN 4 THEN 127 WHEN 5 THEN 127 ELSE 1 END),
  text BLOB NOT NULL
    CHECK(typeof(text) = 'blob' AND length(text) <= 1000 AND (layer = 6 OR length(text) = 0)),
  seen_at INTEGER NOT NULL
    CHECK(typeof(seen_at) = 'integer' AND seen_at BETWEEN 0 AND 253402300799999),
  PRIMARY KEY(player, device, seq)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sighting_place ON sighting(x, y, seen_at);
CREATE INDEX IF NOT EXISTS sighting_time ON sighting(seen_at);
CREATE TABLE IF NOT EXISTS view_value(
  x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, value INTEGER NOT NULL,
  seen_at INTEGER NOT NULL, player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY(x, y, layer)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS view_line(
  x INTEGER NOT NULL, y INTEGER NOT NULL, text BLOB NOT NULL, value INTEGER NOT NULL,
  seen_at INTEGER NOT NULL, player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL,
  first_seen_at INTEGER, first_player TEXT, first_device TEXT, first_seq INTEGER,
  PRIMARY KEY(x, y, text)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS device_progress(
  player TEXT NOT NULL, device TEXT NOT NULL,
  complete INTEGER NOT NULL, highest INTEGER NOT NULL,
  PRIMARY KEY(player, device)
) WITHOUT ROWID;
)sql";

// Where a large insert gathers its sightings first, the index in the caller's list beside each.
constexpr const char* kStage = R"sql(
CREATE TEMP TABLE IF NOT EXISTS incoming(
  player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL, x INTEGER NOT NULL,
  y INTEGER NOT NULL, layer INTEGER NOT NULL, value INTEGER NOT NULL, text BLOB NOT NULL,
  seen_at INTEGER NOT NULL, ord INTEGER NOT NULL,
  PRIMARY KEY(player, device, seq)
) WITHOUT ROWID
)sql";

// An insert of at least this many sightings goes through the staging table; fewer go one by one,
// which costs less for a handful.
constexpr std::size_t kStagedFrom = 48;
// An insert of at least this many sightings works with a larger page cache.
constexpr std::size_t kLargeFrom = 20000;
// The page cache of a connection otherwise (in KiB).
constexpr const char* kCacheSize = "PRAGMA cache_size=-16384";

// True in SQL when the log row `held` has the content of the staged row `staged`, every field of
// its proper type (a damaged row is not the same, and gives way as in the insert of one).
std::string SameContent(const std::string& held, const std::string& staged) {
  std::string sql = "(";
  const char* fields[][2] = {{"x", "integer"},     {"y", "integer"}, {"layer", "integer"},
                             {"value", "integer"}, {"text", "blob"}, {"seen_at", "integer"}};
  for (const auto& [field, type] : fields) {
    if (sql.size() > 1) sql += " AND ";
    sql += held + "." + field + " IS " + staged + "." + field + " AND typeof(" + held + "." +
           field + ") = '" + type + "'";
  }
  return sql + ")";
}

// The staged sightings laid over the view, one after another: each takes the view row of its
// location and layer when it is newer in the order "newest" (the player compared as bytes,
// SQLite's BINARY collation), so the row ends with the newest of the view's and the staged ones.
// A view row of the wrong types counts as none and is written over.
constexpr const char* kLayValues = R"sql(
INSERT INTO view_value(x, y, layer, value, seen_at, player, device, seq)
SELECT x, y, layer, value, seen_at, player, device, seq FROM temp.incoming WHERE layer <> 6
ON CONFLICT(x, y, layer) DO UPDATE SET value = excluded.value, seen_at = excluded.seen_at,
  player = excluded.player, device = excluded.device, seq = excluded.seq
WHERE NOT (typeof(view_value.seen_at) = 'integer' AND typeof(view_value.player) = 'text'
    AND length(CAST(view_value.player AS BLOB)) <= 40 AND typeof(view_value.device) = 'text'
    AND length(CAST(view_value.device AS BLOB)) <= 32 AND typeof(view_value.seq) = 'integer')
  OR (excluded.seen_at, excluded.player, excluded.device, excluded.seq) >
     (view_value.seen_at, view_value.player, view_value.device, view_value.seq)
)sql";

// The same for lines, one staged sighting after another: the newest of each location and text,
// and the oldest that said "present".
std::string LayLines() {
  // The staged newest wins over a view row that is newer by none of the order or not whole.
  const std::string newer =
      "(NOT (typeof(view_line.value) = 'integer' AND view_line.value IN (0, 1) AND "
      "typeof(view_line.seen_at) = 'integer' AND typeof(view_line.player) = 'text' AND "
      "length(CAST(view_line.player AS BLOB)) <= 40 AND typeof(view_line.device) = 'text' AND "
      "length(CAST(view_line.device AS BLOB)) <= 32 AND typeof(view_line.seq) = 'integer') OR "
      "(excluded.seen_at, excluded.player, excluded.device, excluded.seq) > "
      "(view_line.seen_at, view_line.player, view_line.device, view_line.seq))";
  // The staged first present wins over none, over one not whole (dropped even when the batch has
  // none), and over a later one.
  const std::string earlier =
      "(view_line.first_seen_at IS NULL OR NOT (typeof(view_line.first_seen_at) = 'integer' AND "
      "typeof(view_line.first_player) = 'text' AND "
      "length(CAST(view_line.first_player AS BLOB)) <= 40 AND "
      "typeof(view_line.first_device) = 'text' AND "
      "length(CAST(view_line.first_device AS BLOB)) <= 32 AND "
      "typeof(view_line.first_seq) = 'integer') OR (excluded.first_seen_at IS NOT NULL AND "
      "(excluded.first_seen_at, excluded.first_player, excluded.first_device, excluded.first_seq) "
      "< (view_line.first_seen_at, view_line.first_player, view_line.first_device, "
      "view_line.first_seq)))";
  std::string sql = R"sql(
INSERT INTO view_line(x, y, text, value, seen_at, player, device, seq,
                      first_seen_at, first_player, first_device, first_seq)
SELECT x, y, text, value, seen_at, player, device, seq,
       iif(value = 1, seen_at, NULL), iif(value = 1, player, NULL),
       iif(value = 1, device, NULL), iif(value = 1, seq, NULL)
FROM temp.incoming WHERE layer = 6
ON CONFLICT(x, y, text) DO UPDATE SET )sql";
  const char* fields[] = {"value", "seen_at", "player", "device", "seq"};
  for (const char* field : fields) {
    sql += std::string(field) + " = iif(" + newer + ", excluded." + field + ", view_line." + field +
           "), ";
  }
  const char* firstFields[] = {"first_seen_at", "first_player", "first_device", "first_seq"};
  for (const char* field : firstFields) {
    sql += std::string(field) + " = iif(" + earlier + ", excluded." + field + ", view_line." +
           field + ")" + (std::string_view(field) == "first_seq" ? "" : ", ");
  }
  return sql;
}

// A prepared statement, finalised with its owner.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Prepare(sqlite3* db, const std::string& sql) {
    return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) ==
           SQLITE_OK;
  }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Resets a statement for its next use when the scope ends, whatever happened.
class Use {
 public:
  explicit Use(const Statement& s) : st_(s.get()) {}
  ~Use() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return st_; }

 private:
  sqlite3_stmt* st_;
};

void BindText(sqlite3_stmt* st, int i, const std::string& text) {
  sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void BindBlob(sqlite3_stmt* st, int i, const std::string& bytes) {
  // A pointer that is never null: an empty line is an empty blob, not NULL.
  sqlite3_bind_blob(st, i, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

bool ColumnInt(sqlite3_stmt* st, int i, std::int64_t& out) {
  if (sqlite3_column_type(st, i) != SQLITE_INTEGER) return false;
  out = sqlite3_column_int64(st, i);
  return true;
}
bool ColumnInt32(sqlite3_stmt* st, int i, std::int32_t& out) {
  std::int64_t v = 0;
  if (!ColumnInt(st, i, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}
// Text or blob bytes, at most `limit` of them.
bool ColumnBytes(sqlite3_stmt* st, int i, std::size_t limit, std::string& out, bool blobToo) {
  const int type = sqlite3_column_type(st, i);
  if (type != SQLITE_TEXT && !(blobToo && type == SQLITE_BLOB)) return false;
  const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, i))
                                         : sqlite3_column_blob(st, i);
  const int size = sqlite3_column_bytes(st, i);
  if (size < 0 || static_cast<std::size_t>(size) > limit) return false;
  out.assign(size == 0 ? "" : static_cast<const char*>(data), static_cast<std::size_t>(size));
  return true;
}

// Reads the columns player, device, seq, x, y, layer, value, text, seen_at from `first` on into
// a valid sighting; otherwise counts the fault and returns false.
bool ReadSighting(sqlite3_stmt* st, int first, Sighting& s, SkipCount& skipped) {
  return DecodeSighting(SqliteSightingRow(st, first), s, skipped);
}

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {}
  ~SqliteStore() override {
    // The statements first: a connection closes only once they are finalised.
    statements_.clear();
    sqlite3_close_v2(db_);
  }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  Message Open(OpenMode mode);

  Message Insert(const std::vector<Sighting>& sightings, InsertCounts& counts) override;
  Message ReadView(ClanView& view, SkipCount& skipped) override;
  Message ReadOwn(const std::string& player, ClanView& own, SkipCount& skipped) override;
  Message HighestSequence(const std::string& player, const std::string& device,
                          std::int64_t& highest) override;
  Message Progress(std::vector<DeviceProgress>& out) override;
  Message ReadMissing(const std::vector<DeviceProgress>& have, const SightingSink& sink,
                      SkipCount& skipped) override;
  Message ReadLog(const LogFilter& filter, const SightingSink& sink, SkipCount& skipped) override;
  Message WaitForChange(int timeoutMs, bool& changed) override;

 private:
  std::string Failure(const std::string& reason) const { return path_ + ": " + reason; }
  std::string SqlFailure() const { return Failure(MessageLine(sqlite3_errmsg(db_))); }
  Message Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return SqlFailure();
    return std::nullopt;
  }
  Message Prepare(Statement*& out, const std::string& sql) {
    statements_.push_back(std::make_unique<Statement>());
    if (!statements_.back()->Prepare(db_, sql)) return SqlFailure();
    out = statements_.back().get();
    return std::nullopt;
  }
  Message PrepareAll();
  Message ReadDataVersion(std::int64_t& version);
  // The schema's version of the file: 0 for an empty file; nothing on failure (the message).
  Message ReadVersion(std::int64_t& applicationId, std::int64_t& version, bool& hasTables);
  Message CheckSchema(std::int64_t applicationId, std::int64_t version, bool hasTables);
  // Runs `step` until it is done; rows go to `row`. The message of a failure.
  Message Run(sqlite3_stmt* st, const std::function<void()>& row = {});
  Message InsertOne(const Sighting& s, InsertCounts& counts, bool& added);
  Message UpdateView(const Sighting& s);
  // Makes the view row of the cell (location and layer, or location and line text) of `c` anew
  // from the log.
  Message RebuildCell(const Sighting& c);
  Message UpdateProgress(const std::string& player, const std::string& device,
                         std::int64_t highest);
  // The insert of many sightings: staged in a temporary table, moved into the log in one
  // statement and laid over the view in one statement per kind of layer. `valid` holds the
  // indices of the valid sightings.
  Message InsertMany(const std::vector<Sighting>& sightings, const std::vector<std::size_t>& valid,
                     InsertCounts& counts);
  Message ReadSightings(sqlite3_stmt* st, const SightingSink& sink, SkipCount& skipped) {
    return Run(st, [&] {
      Sighting s;
      if (ReadSighting(st, 0, s, skipped)) sink(s);
    });
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<std::unique_ptr<Statement>> statements_;
  Statement* insert_ = nullptr;
  Statement* byKey_ = nullptr;
  Statement* replace_ = nullptr;
  Statement* dropValue_ = nullptr;
  Statement* dropLine_ = nullptr;
  Statement* cellValue_ = nullptr;
  Statement* cellLine_ = nullptr;
  Statement* valueRow_ = nullptr;
  Statement* putValue_ = nullptr;
  Statement* lineRow_ = nullptr;
  Statement* putLine_ = nullptr;
  Statement* progressRow_ = nullptr;
  Statement* hasSequence_ = nullptr;
  Statement* putProgress_ = nullptr;
  Statement* allProgress_ = nullptr;
  Statement* values_ = nullptr;
  Statement* lines_ = nullptr;
  Statement* ofPlayer_ = nullptr;
  Statement* above_ = nullptr;
  Statement* log_ = nullptr;
  Statement* dataVersionQuery_ = nullptr;
  Statement* countRange_ = nullptr;
  Statement* firstGap_ = nullptr;
  Statement* stage_ = nullptr;
  Statement* clearStage_ = nullptr;
  Statement* stagedHeld_ = nullptr;
  Statement* dropHeld_ = nullptr;
  Statement* moveIn_ = nullptr;
  Statement* layValues_ = nullptr;
  Statement* layLines_ = nullptr;
  // PRAGMA data_version as last seen: it moves when another connection commits.
  std::int64_t dataVersion_ = -1;
};

Message SqliteStore::Run(sqlite3_stmt* st, const std::function<void()>& row) {
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return SqlFailure();
    if (row) row();
  }
}

Message SqliteStore::ReadVersion(std::int64_t& applicationId, std::int64_t& version,
                                 bool& hasTables) {
  const auto number = [this](const char* sql, std::int64_t& out) -> Message {
    Statement st;
    if (!st.Prepare(db_, sql)) return SqlFailure();
    out = 0;
    return Run(st.get(), [&] { out = sqlite3_column_int64(st.get(), 0); });
  };
  std::int64_t tables = 0;
  if (Message error = number("PRAGMA application_id", applicationId)) return error;
  if (Message error = number("PRAGMA user_version", version)) return error;
  if (Message error = number("SELECT count(*) FROM sqlite_schema", tables)) return error;
  hasTables = tables != 0;
  return std::nullopt;
}

Message SqliteStore::CheckSchema(std::int64_t applicationId, std::int64_t version, bool hasTables) {
  if (applicationId != kClanApplicationId) return Failure("not a clan map");
  if (version != kSchemaVersion) {
    return Failure("a clan map of schema version " + std::to_string(version) +
                   "; this program reads version " + std::to_string(kSchemaVersion));
  }
  if (!hasTables) return Failure("not a clan map");
  return std::nullopt;
}

Message SqliteStore::Open(OpenMode mode) {
  const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::kInit ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    return db_ != nullptr ? SqlFailure() : Failure("out of memory");
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another program on the same file holds it only for a moment at a time.
  sqlite3_busy_timeout(db_, 30000);
  // The file is data, never code: no triggers or views of its own run with our rights, and no
  // statement may corrupt it on purpose.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  std::int64_t applicationId = 0;
  std::int64_t version = 0;
  bool hasTables = false;
  if (Message error = ReadVersion(applicationId, version, hasTables)) return error;
  const bool empty = applicationId == 0 && version == 0 && !hasTables;
  if (mode == OpenMode::kExisting || !empty) {
    if (Message error = CheckSchema(applicationId, version, hasTables)) return error;
  }
  // Durable on commit; readers and one writer at a time go on side by side.
  if (Message error = Exec("PRAGMA journal_mode=WAL")) return error;
  if (Message error = Exec("PRAGMA synchronous=FULL")) return error;
  // A clan file of the whole world is about 200 MB: a cache of some size keeps the upper levels
  // of its indexes in memory for the inserts that land all over them.
  if (Message error = Exec(kCacheSize)) return error;
  if (mode == OpenMode::kInit) {
    if (Message error = Exec("BEGIN IMMEDIATE")) return error;
    // Another program may have made it meanwhile.
    Message error = ReadVersion(applicationId, version, hasTables);
    if (!error && (applicationId != 0 || version != 0 || hasTables)) {
      error = CheckSchema(applicationId, version, hasTables);
    } else if (!error) {
      error = Exec(kSchema);
      if (!error) {
        error = Exec(("PRAGMA application_id=" + std::to_string(kClanApplicationId) +
                      ";PRAGMA user_version=" + std::to_string(kSchemaVersion))
                         .c_str());
      }
    }
    if (error) {
      Exec("ROLLBACK");
      return error;
    }
    if (Message commit = Exec("COMMIT")) return commit;
  }
  return PrepareAll();
}

Message SqliteStore::PrepareAll() {
  // A connection's own table, made once: making it per insert would change the schema and send
  // every prepared statement back to the compiler.
  if (Message error = Exec(kStage)) return error;
  const std::string columns = kSightingColumns;
  const std::pair<Statement**, std::string> all[] = {
      {&insert_, "INSERT INTO sighting(" + columns +
                     ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT DO NOTHING"},
      {&byKey_,
       "SELECT " + columns + " FROM sighting WHERE player = ?1 AND device = ?2 AND seq = ?3"},
      {&replace_,
       "UPDATE sighting SET x = ?4, y = ?5, layer = ?6, value = ?7, text = ?8, seen_at = ?9 "
       "WHERE player = ?1 AND device = ?2 AND seq = ?3"},
      {&dropValue_, "DELETE FROM view_value WHERE x = ?1 AND y = ?2 AND layer = ?3"},
      {&dropLine_, "DELETE FROM view_line WHERE x = ?1 AND y = ?2 AND text = ?3"},
      {&cellValue_, "SELECT " + columns + " FROM sighting WHERE x = ?1 AND y = ?2 AND layer = ?3"},
      {&cellLine_,
       "SELECT " + columns + " FROM sighting WHERE x = ?1 AND y = ?2 AND layer = 6 AND text = ?3"},
      {&valueRow_,
       "SELECT seen_at, player, device, seq FROM view_value WHERE x = ?1 AND y = ?2 AND layer = "
       "?3"},
      {&putValue_,
       "INSERT OR REPLACE INTO view_value(x, y, layer, value, seen_at, player, device, seq) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
      {&lineRow_,
       "SELECT value, seen_at, player, device, seq, first_seen_at, first_player, first_device, "
       "first_seq FROM view_line WHERE x = ?1 AND y = ?2 AND text = ?3"},
      {&putLine_,
       "INSERT OR REPLACE INTO view_line(x, y, text, value, seen_at, player, device, seq, "
       "first_seen_at, first_player, first_device, first_seq) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"},
      {&progressRow_,
       "SELECT complete, highest FROM device_progress WHERE player = ?1 AND device = ?2"},
      {&hasSequence_, "SELECT 1 FROM sighting WHERE player = ?1 AND device = ?2 AND seq = ?3"},
      {&putProgress_,
       "INSERT OR REPLACE INTO device_progress(player, device, complete, highest) "
       "VALUES(?1, ?2, ?3, ?4)"},
      {&allProgress_,
       "SELECT player, device, complete, highest FROM device_progress ORDER BY player, device"},
      {&values_, "SELECT player, device, seq, x, y, layer, value, x'', seen_at FROM view_value"},
      {&lines_,
       "SELECT player, device, seq, x, y, 6, value, text, seen_at, first_player, first_device, "
       "first_seq, first_seen_at FROM view_line"},
      {&ofPlayer_, "SELECT " + columns + " FROM sighting WHERE player = ?1"},
      {&above_, "SELECT " + columns +
                    " FROM sighting WHERE player = ?1 AND device = ?2 AND seq > ?3 ORDER BY seq"},
      {&log_, "SELECT " + columns +
                  " FROM sighting WHERE (?1 IS NULL OR (x = ?1 AND y = ?2)) AND "
                  "(?3 IS NULL OR player = ?3) AND (?4 IS NULL OR seen_at >= ?4) "
                  "ORDER BY seen_at, player, device, seq"},
      {&dataVersionQuery_, "PRAGMA data_version"},
      {&countRange_,
       "SELECT count(*) FROM sighting WHERE player = ?1 AND device = ?2 AND seq > ?3 AND "
       "seq <= ?4"},
      // The end of the run of numbers that begins above ?3 (?3 + 1 must be held).
      {&firstGap_,
       "SELECT min(seq) FROM sighting AS s WHERE player = ?1 AND device = ?2 AND seq > ?3 AND "
       "NOT EXISTS(SELECT 1 FROM sighting WHERE player = ?1 AND device = ?2 AND seq = s.seq + 1)"},
      {&stage_,
       "INSERT INTO temp.incoming(" + columns +
           ", ord) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT DO NOTHING"},
      {&clearStage_, "DELETE FROM temp.incoming"},
      // CROSS JOIN: the staged rows outside, each looked up in the log (never the log scanned).
      {&stagedHeld_, "SELECT i.ord, " + SameContent("s", "i") +
                         " FROM temp.incoming AS i CROSS JOIN sighting AS s "
                         "ON s.player = i.player AND s.device = i.device AND s.seq = i.seq"},
      {&dropHeld_,
       "DELETE FROM temp.incoming AS i WHERE EXISTS(SELECT 1 FROM sighting AS s WHERE "
       "s.player = i.player AND s.device = i.device AND s.seq = i.seq)"},
      {&moveIn_, "INSERT INTO sighting(" + columns + ") SELECT " + columns +
                     " FROM temp.incoming ORDER BY player, device, seq"},
      {&layValues_, kLayValues},
      {&layLines_, LayLines()},
  };
  for (const auto& [out, sql] : all) {
    if (Message error = Prepare(*out, sql)) return error;
  }
  // From here on, every commit by another connection is a change to tell.
  return ReadDataVersion(dataVersion_);
}

Message SqliteStore::ReadDataVersion(std::int64_t& version) {
  const Use use(*dataVersionQuery_);
  return Run(*use, [&] { version = sqlite3_column_int64(*use, 0); });
}

Message SqliteStore::InsertOne(const Sighting& s, InsertCounts& counts, bool& added) {
  added = false;
  {
    const Use st(*insert_);
    BindText(*st, 1, s.player);
    BindText(*st, 2, s.device);
    sqlite3_bind_int64(*st, 3, s.sequence);
    sqlite3_bind_int(*st, 4, s.x);
    sqlite3_bind_int(*st, 5, s.y);
    sqlite3_bind_int(*st, 6, static_cast<int>(s.layer));
    sqlite3_bind_int(*st, 7, s.value);
    BindBlob(*st, 8, s.text);
    sqlite3_bind_int64(*st, 9, s.seenAt);
    if (Message error = Run(*st)) return error;
    added = sqlite3_changes(db_) != 0;
  }
  if (added) {
    ++counts.added;
    return std::nullopt;
  }
  const Use st(*byKey_);
  BindText(*st, 1, s.player);
  BindText(*st, 2, s.device);
  sqlite3_bind_int64(*st, 3, s.sequence);
  SkipCount damaged;
  Sighting held;
  bool readable = false;
  if (Message error = Run(*st, [&] { readable = ReadSighting(*st, 0, held, damaged); })) {
    return error;
  }
  if (readable && held == s) {
    ++counts.known;
    return std::nullopt;
  }
  // Two sightings under one key: a device that gave one number twice, or a row damaged since.
  // The lesser by SameKeyOrder stays, whichever came first, as in every other log, so that
  // replicas that met them in other orders still agree; the cells of both are made anew.
  ++counts.conflicting;
  if (readable && !SameKeyOrder(s, held)) return std::nullopt;
  {
    const Use put(*replace_);
    BindText(*put, 1, s.player);
    BindText(*put, 2, s.device);
    sqlite3_bind_int64(*put, 3, s.sequence);
    sqlite3_bind_int(*put, 4, s.x);
    sqlite3_bind_int(*put, 5, s.y);
    sqlite3_bind_int(*put, 6, static_cast<int>(s.layer));
    sqlite3_bind_int(*put, 7, s.value);
    BindBlob(*put, 8, s.text);
    sqlite3_bind_int64(*put, 9, s.seenAt);
    if (Message error = Run(*put)) return error;
  }
  if (readable) {
    if (Message error = RebuildCell(held)) return error;
  }
  return RebuildCell(s);
}

Message SqliteStore::RebuildCell(const Sighting& c) {
  const bool line = c.layer == Layer::kLine;
  {
    const Use drop(line ? *dropLine_ : *dropValue_);
    sqlite3_bind_int(*drop, 1, c.x);
    sqlite3_bind_int(*drop, 2, c.y);
    if (line) {
      BindBlob(*drop, 3, c.text);
    } else {
      sqlite3_bind_int(*drop, 3, static_cast<int>(c.layer));
    }
    if (Message error = Run(*drop)) return error;
  }
  std::vector<Sighting> cell;
  {
    const Use st(line ? *cellLine_ : *cellValue_);
    sqlite3_bind_int(*st, 1, c.x);
    sqlite3_bind_int(*st, 2, c.y);
    if (line) {
      BindBlob(*st, 3, c.text);
    } else {
      sqlite3_bind_int(*st, 3, static_cast<int>(c.layer));
    }
    SkipCount damaged;
    if (Message error = ReadSightings(
            *st, [&](const Sighting& s) { cell.push_back(s); }, damaged)) {
      return error;
    }
  }
  for (const Sighting& s : cell) {
    if (Message error = UpdateView(s)) return error;
  }
  return std::nullopt;
}

Message SqliteStore::UpdateView(const Sighting& s) {
  // The view row as it stands against the new sighting, by the same rule as every replica's
  // view. A damaged row counts as none and is written over.
  if (s.layer != Layer::kLine) {
    const Use st(*valueRow_);
    sqlite3_bind_int(*st, 1, s.x);
    sqlite3_bind_int(*st, 2, s.y);
    sqlite3_bind_int(*st, 3, static_cast<int>(s.layer));
    bool newer = true;
    if (Message error = Run(*st, [&] {
          Sighting held = s;
          held.text.clear();
          if (ColumnInt(*st, 0, held.seenAt) &&
              ColumnBytes(*st, 1, kMaxPlayerBytes, held.player, false) &&
              ColumnBytes(*st, 2, kDeviceIdBytes, held.device, false) &&
              ColumnInt(*st, 3, held.sequence)) {
            newer = Newer(s, held);
          }
        })) {
      return error;
    }
    if (!newer) return std::nullopt;
    const Use put(*putValue_);
    sqlite3_bind_int(*put, 1, s.x);
    sqlite3_bind_int(*put, 2, s.y);
    sqlite3_bind_int(*put, 3, static_cast<int>(s.layer));
    sqlite3_bind_int(*put, 4, s.value);
    sqlite3_bind_int64(*put, 5, s.seenAt);
    BindText(*put, 6, s.player);
    BindText(*put, 7, s.device);
    sqlite3_bind_int64(*put, 8, s.sequence);
    return Run(*put);
  }
  Sighting newest = s;
  std::optional<Sighting> first;
  if (s.value == 1) first = s;
  {
    const Use st(*lineRow_);
    sqlite3_bind_int(*st, 1, s.x);
    sqlite3_bind_int(*st, 2, s.y);
    BindBlob(*st, 3, s.text);
    if (Message error = Run(*st, [&] {
          Sighting held = s;
          if (ColumnInt32(*st, 0, held.value) && ColumnInt(*st, 1, held.seenAt) &&
              ColumnBytes(*st, 2, kMaxPlayerBytes, held.player, false) &&
              ColumnBytes(*st, 3, kDeviceIdBytes, held.device, false) &&
              ColumnInt(*st, 4, held.sequence) && IsValid(held) && Newer(held, newest)) {
            newest = held;
          }
          Sighting made = s;
          made.value = 1;
          if (ColumnInt(*st, 5, made.seenAt) &&
              ColumnBytes(*st, 6, kMaxPlayerBytes, made.player, false) &&
              ColumnBytes(*st, 7, kDeviceIdBytes, made.device, false) &&
              ColumnInt(*st, 8, made.sequence) && IsValid(made) &&
              (!first || Newer(*first, made))) {
            first = made;
          }
        })) {
      return error;
    }
  }
  const Use put(*putLine_);
  sqlite3_bind_int(*put, 1, s.x);
  sqlite3_bind_int(*put, 2, s.y);
  BindBlob(*put, 3, s.text);
  sqlite3_bind_int(*put, 4, newest.value);
  sqlite3_bind_int64(*put, 5, newest.seenAt);
  BindText(*put, 6, newest.player);
  BindText(*put, 7, newest.device);
  sqlite3_bind_int64(*put, 8, newest.sequence);
  if (first) {
    sqlite3_bind_int64(*put, 9, first->seenAt);
    BindText(*put, 10, first->player);
    BindText(*put, 11, first->device);
    sqlite3_bind_int64(*put, 12, first->sequence);
  }
  return Run(*put);
}

Message SqliteStore::UpdateProgress(const std::string& player, const std::string& device,
                                    std::int64_t highest) {
  std::int64_t complete = 0;
  std::int64_t held = 0;
  {
    const Use st(*progressRow_);
    BindText(*st, 1, player);
    BindText(*st, 2, device);
    if (Message error = Run(*st, [&] {
          if (!ColumnInt(*st, 0, complete) || !ColumnInt(*st, 1, held) || complete < 0) {
            complete = 0;  // damaged: counted again from the start
            held = 0;
          }
        })) {
      return error;
    }
  }
  const auto number = [&](Statement& statement, std::int64_t from, std::int64_t to,
                          std::int64_t& out) -> Message {
    const Use st(statement);
    BindText(*st, 1, player);
    BindText(*st, 2, device);
    sqlite3_bind_int64(*st, 3, from);
    sqlite3_bind_int64(*st, 4, to);
    out = 0;
    return Run(*st, [&] {
      if (!ColumnInt(*st, 0, out)) out = 0;
    });
  };
  // Mostly every number up to the highest is held: one count says so. Otherwise the run of
  // numbers above `complete` ends at its first gap.
  const std::int64_t top = std::max(held, highest);
  std::int64_t count = 0;
  if (top > complete) {
    if (Message error = number(*countRange_, complete, top, count)) return error;
    if (count == top - complete) complete = top;
  }
  std::int64_t next = 0;
  if (Message error = number(*countRange_, complete, complete + 1, next)) return error;
  if (next == 1) {
    std::int64_t end = 0;
    if (Message error = number(*firstGap_, complete, 0, end)) return error;
    complete = std::max(complete + 1, end);
  }
  const Use put(*putProgress_);
  BindText(*put, 1, player);
  BindText(*put, 2, device);
  sqlite3_bind_int64(*put, 3, complete);
  sqlite3_bind_int64(*put, 4, std::max({held, highest, complete}));
  return Run(*put);
}

Message SqliteStore::InsertMany(const std::vector<Sighting>& sightings,
                                const std::vector<std::size_t>& valid, InsertCounts& counts) {
  // What the staging cannot settle goes one by one afterwards: a key given twice in the list,
  // and a key the log holds with other content.
  std::vector<std::size_t> alone;
  if (Message error = Run(clearStage_->get())) return error;
  for (const std::size_t i : valid) {
    const Sighting& s = sightings[i];
    const Use st(*stage_);
    BindText(*st, 1, s.player);
    BindText(*st, 2, s.device);
    sqlite3_bind_int64(*st, 3, s.sequence);
    sqlite3_bind_int(*st, 4, s.x);
    sqlite3_bind_int(*st, 5, s.y);
    sqlite3_bind_int(*st, 6, static_cast<int>(s.layer));
    sqlite3_bind_int(*st, 7, s.value);
    BindBlob(*st, 8, s.text);
    sqlite3_bind_int64(*st, 9, s.seenAt);
    sqlite3_bind_int64(*st, 10, static_cast<std::int64_t>(i));
    if (Message error = Run(*st)) return error;
    if (sqlite3_changes(db_) == 0) alone.push_back(i);
  }
  {
    const Use st(*stagedHeld_);
    if (Message error = Run(*st, [&] {
          if (sqlite3_column_int(*st, 1) != 0) {
            ++counts.known;
          } else {
            alone.push_back(static_cast<std::size_t>(sqlite3_column_int64(*st, 0)));
          }
        })) {
      return error;
    }
  }
  if (Message error = Run(dropHeld_->get())) return error;
  {
    const Use st(*moveIn_);
    if (Message error = Run(*st)) return error;
    counts.added += static_cast<std::size_t>(sqlite3_changes(db_));
  }
  for (Statement* lay : {layValues_, layLines_}) {
    const Use st(*lay);
    if (Message error = Run(*st)) return error;
  }
  std::sort(alone.begin(), alone.end());
  for (const std::size_t i : alone) {
    bool added = false;
    if (Message error = InsertOne(sightings[i], counts, added)) return error;
    if (added) {
      if (Message error = UpdateView(sightings[i])) return error;
    }
  }
  // The staged rows are not kept for the next insert.
  return Run(clearStage_->get());
}

Message SqliteStore::Insert(const std::vector<Sighting>& sightings, InsertCounts& counts) {
  InsertCounts made;
  std::vector<std::size_t> valid;
  valid.reserve(sightings.size());
  using Devices = std::map<std::pair<std::string, std::string>, std::int64_t>;
  Devices devices;
  Devices::iterator last = devices.end();
  for (std::size_t i = 0; i < sightings.size(); ++i) {
    const Sighting& s = sightings[i];
    if (!IsValid(s)) {
      ++made.refused;
      continue;
    }
    valid.push_back(i);
    // Mostly a long run of one device: the device found last saves a look-up.
    if (last == devices.end() || last->first.first != s.player || last->first.second != s.device) {
      last = devices.try_emplace({s.player, s.device}, 0).first;
    }
    last->second = std::max(last->second, s.sequence);
  }
  // A large insert touches most pages of the log's indexes: with SQLite's small default cache
  // they would go to the write-ahead log many times over before the commit.
  const bool large = valid.size() >= kLargeFrom;
  if (large) Exec("PRAGMA cache_size=-131072");
  bool begun = false;
  Message error = Exec("BEGIN IMMEDIATE");
  if (!error) begun = true;
  if (error) {
  } else if (valid.size() >= kStagedFrom) {
    error = InsertMany(sightings, valid, made);
  } else {
    for (const std::size_t i : valid) {
      bool added = false;
      error = InsertOne(sightings[i], made, added);
      if (!error && added) error = UpdateView(sightings[i]);
      if (error) break;
    }
  }
  for (auto it = devices.begin(); !error && it != devices.end(); ++it) {
    error = UpdateProgress(it->first.first, it->first.second, it->second);
  }
  if (!error) error = Exec("COMMIT");
  if (error && begun) Exec("ROLLBACK");
  if (large) Exec(kCacheSize);
  if (error) return error;
  counts.added += made.added;
  counts.known += made.known;
  counts.conflicting += made.conflicting;
  counts.refused += made.refused;
  return std::nullopt;
}

Message SqliteStore::ReadView(ClanView& view, SkipCount& skipped) {
  // One read transaction: the two tables as of one moment.
  if (Message error = Exec("BEGIN")) return error;
  // Row by row into the view; one sighting's buffers serve every row.
  Sighting s;
  Sighting first;
  Message error = Run(values_->get(), [&] {
    if (ReadSighting(values_->get(), 0, s, skipped)) view.Apply(s);
  });
  sqlite3_reset(values_->get());
  if (!error) {
    sqlite3_stmt* st = lines_->get();
    error = Run(st, [&] {
      if (!ReadSighting(st, 0, s, skipped)) return;
      view.Apply(s);
      if (sqlite3_column_type(st, 9) == SQLITE_NULL) return;
      // The sighting that first made the line present, as the row remembers it.
      first = s;
      first.value = 1;
      if (ColumnBytes(st, 9, kMaxPlayerBytes, first.player, false) &&
          ColumnBytes(st, 10, kDeviceIdBytes, first.device, false) &&
          ColumnInt(st, 11, first.sequence) && ColumnInt(st, 12, first.seenAt) && IsValid(first)) {
        view.Apply(first);
      } else {
        skipped.Add(Fault::kType);
      }
    });
    sqlite3_reset(st);
  }
  Exec("COMMIT");
  return error;
}

Message SqliteStore::ReadOwn(const std::string& player, ClanView& own, SkipCount& skipped) {
  const Use st(*ofPlayer_);
  BindText(*st, 1, player);
  return ReadSightings(
      *st, [&](const Sighting& s) { own.Apply(s); }, skipped);
}

Message SqliteStore::HighestSequence(const std::string& player, const std::string& device,
                                     std::int64_t& highest) {
  highest = 0;
  const Use st(*progressRow_);
  BindText(*st, 1, player);
  BindText(*st, 2, device);
  return Run(*st, [&] {
    if (!ColumnInt(*st, 1, highest) || highest < 0) highest = 0;
  });
}

Message SqliteStore::Progress(std::vector<DeviceProgress>& out) {
  out.clear();
  const Use st(*allProgress_);
  return Run(*st, [&] {
    DeviceProgress p;
    if (ColumnBytes(*st, 0, kMaxPlayerBytes, p.player, false) &&
        ColumnBytes(*st, 1, kDeviceIdBytes, p.device, false) && ColumnInt(*st, 2, p.complete) &&
        ColumnInt(*st, 3, p.highest) && ValidPlayerName(p.player) && ValidDeviceId(p.device) &&
        p.complete >= 0 && p.highest >= p.complete) {
      out.push_back(std::move(p));
    }
  });
}

Message SqliteStore::ReadMissing(const std::vector<DeviceProgress>& have, const SightingSink& sink,
                                 SkipCount& skipped) {
  std::map<std::pair<std::string, std::string>, std::int64_t> complete;
  for (const DeviceProgress& p : have) complete[{p.player, p.device}] = p.complete;
  std::vector<DeviceProgress> mine;
  if (Message error = Progress(mine)) return error;
  if (Message error = Exec("BEGIN")) return error;
  Message error;
  for (const DeviceProgress& p : mine) {
    const auto it = complete.find({p.player, p.device});
    const std::int64_t from = it == complete.end() ? 0 : it->second;
    if (from >= p.highest) continue;
    const Use st(*above_);
    BindText(*st, 1, p.player);
    BindText(*st, 2, p.device);
    sqlite3_bind_int64(*st, 3, from);
    error = ReadSightings(*st, sink, skipped);
    if (error) break;
  }
  Exec("COMMIT");
  return error;
}

Message SqliteStore::ReadLog(const LogFilter& filter, const SightingSink& sink,
                             SkipCount& skipped) {
  const Use st(*log_);
  if (filter.at) {
    sqlite3_bind_int(*st, 1, filter.at->first);
    sqlite3_bind_int(*st, 2, filter.at->second);
  }
  if (filter.player) BindText(*st, 3, *filter.player);
  if (filter.since) sqlite3_bind_int64(*st, 4, *filter.since);
  return ReadSightings(*st, sink, skipped);
}

}  // namespace

Message SqliteStore::WaitForChange(int timeoutMs, bool& changed) {
  // A file has no one to tell us: the data version is asked every few milliseconds.
  constexpr int kPollMs = 10;
  changed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::int64_t version = 0;
    if (Message error = ReadDataVersion(version)) return error;
    if (version != dataVersion_) changed = true;
    dataVersion_ = version;
    if (changed || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, OpenMode mode, Message& error) {
  auto store = std::make_unique<SqliteStore>(path);
  error = store->Open(mode);
  if (error) return nullptr;
  return store;
}

}  // namespace veldmap::clan
