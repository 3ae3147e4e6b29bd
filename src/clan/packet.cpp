#include "clan/packet.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "clan/sightingrow.h"
#include "io/ioerror.h"
#include "io/system.h"

namespace veldmap::clan {

namespace {

// The packet's one table. Its checks are the writer's own; a reader checks every row again.
constexpr const char* kPacketSchema = R"sql(
CREATE TABLE sighting(
  player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL,
  x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, value INTEGER NOT NULL,
  text BLOB NOT NULL, seen_at INTEGER NOT NULL,
  PRIMARY KEY(player, device, seq)
) WITHOUT ROWID;
)sql";

// A connection, closed with its owner (statements first).
class Connection {
 public:
  Connection() = default;
  ~Connection() {
    sqlite3_finalize(st_);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  sqlite3** out() { return &db_; }
  std::string Error() const {
    return db_ != nullptr ? MessageLine(sqlite3_errmsg(db_)) : "out of memory";
  }
  bool Exec(const char* sql) const {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Prepares the connection's one statement, finalising the one before.
  bool Prepare(const std::string& sql) {
    sqlite3_finalize(std::exchange(st_, nullptr));
    return sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* st() const { return st_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// `path` as a SQLite URI's path: every byte but the plain ones escaped, so that "?", "#" and "%"
// in a file name stay part of it.
std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '/' ||
        b == '.' || b == '_' || b == '-' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Fills the temporary file `temporary` with the packet.
Message FillPacket(const std::string& path, const std::string& temporary,
                   const SightingSource& source, std::size_t& written) {
  const auto failure = [&](const std::string& reason) -> Message { return path + ": " + reason; };
  Connection c;
  if (sqlite3_open_v2(temporary.c_str(), c.out(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return failure(c.Error());
  }
  // A packet is one file: a rollback journal that lives only while it is written, never a WAL.
  const std::string setup =
      "PRAGMA journal_mode=DELETE;PRAGMA synchronous=FULL;"
      "PRAGMA application_id=" +
      std::to_string(kPacketApplicationId) +
      ";PRAGMA user_version=" + std::to_string(kPacketVersion) + ";BEGIN;" + kPacketSchema;
  if (!c.Exec(setup.c_str())) return failure(c.Error());
  if (!c.Prepare(std::string("INSERT OR IGNORE INTO sighting(") + kSightingColumns +
                 ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")) {
    return failure(c.Error());
  }
  sqlite3_stmt* st = c.st();
  Message insertError;
  written = 0;
  const Message read = source([&](const Sighting& s) {
    if (insertError) return;
    sqlite3_bind_text(st, 1, s.player.data(), static_cast<int>(s.player.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, s.device.data(), static_cast<int>(s.device.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, s.sequence);
    sqlite3_bind_int(st, 4, s.x);
    sqlite3_bind_int(st, 5, s.y);
    sqlite3_bind_int(st, 6, static_cast<int>(s.layer));
    sqlite3_bind_int(st, 7, s.value);
    // Never a null pointer: an empty text is an empty blob, not NULL.
    sqlite3_bind_blob(st, 8, s.text.empty() ? "" : s.text.data(), static_cast<int>(s.text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(st, 9, s.seenAt);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
      insertError = failure(c.Error());
    } else if (sqlite3_changes(c.db()) != 0) {
      ++written;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  });
  if (read) return read;
  if (insertError) return insertError;
  if (!c.Exec("COMMIT")) return failure(c.Error());
  return std::nullopt;
}

}  // namespace

Message WritePacket(const std::string& path, const SightingSource& source, std::size_t& written) {
  written = 0;
  const std::string folder = sys::FolderOf(path);
  std::string temporary;
  {
    sys::File file;
    if (sys::Failure f = file.CreateUnique(folder, ".vclan-", temporary)) {
      return fileio::FailureText(fileio::FileAction::kCreate, path, *f);
    }
    // The permissions of any new file: a packet is made to be handed on.
    sys::Failure f = file.TakeAccessOf(nullptr);
    if (sys::Failure closed = file.Close(); !f) f = closed;
    if (f) {
      (void)sys::Remove(temporary);
      return fileio::FailureText(fileio::FileAction::kCreate, path, *f);
    }
  }
  Message error = FillPacket(path, temporary, source, written);
  if (!error) {
    if (sys::Failure f = sys::Rename(temporary, path)) {
      error = fileio::FailureText(fileio::FileAction::kRename, path, *f);
    }
  }
  if (error) {
    (void)sys::Remove(temporary);
    (void)sys::Remove(temporary + "-journal");
    written = 0;
    return error;
  }
  sys::SyncFolder(folder);
  return std::nullopt;
}

Message ReadPacket(const std::string& path, const SightingSink& sink, SkipCount& skipped) {
  const auto failure = [&](const std::string& reason) -> Message { return path + ": " + reason; };
  sys::FileInfo info;
  if (sys::Failure f = sys::Stat(path, info)) {
    return fileio::FailureText(fileio::FileAction::kRead, path, *f);
  }
  // A pipe or a device would be waited on or read without end.
  if (info.type != sys::FileType::kRegular) return failure("not a clan packet: not a file");

  Connection c;
  // Read-only and immutable: no lock taken, no journal looked for or left beside it, nothing of
  // the file ever written.
  const std::string uri = "file:" + UriPath(path) + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), c.out(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK) {
    return failure(c.Error());
  }
  sqlite3* db = c.db();
  // The file is data, never code: its schema's functions, views and triggers do not run with
  // our rights, and it is never attached to anything.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Room for what a packet holds and a little more (a row with a text of a megabyte is read, and
  // skipped), not for what a hostile schema might ask.
  const std::pair<int, int> limits[] = {
      {SQLITE_LIMIT_LENGTH, 2 << 20},
      {SQLITE_LIMIT_SQL_LENGTH, 100000},
      {SQLITE_LIMIT_COLUMN, 100},
      {SQLITE_LIMIT_EXPR_DEPTH, 100},
      {SQLITE_LIMIT_COMPOUND_SELECT, 4},
      {SQLITE_LIMIT_VDBE_OP, 100000},
      {SQLITE_LIMIT_FUNCTION_ARG, 8},
      {SQLITE_LIMIT_ATTACHED, 0},
      {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
      {SQLITE_LIMIT_VARIABLE_NUMBER, 16},
      {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
      {SQLITE_LIMIT_WORKER_THREADS, 0},
  };
  for (const auto& [id, value] : limits) sqlite3_limit(db, id, value);
  if (!c.Exec("PRAGMA trusted_schema=OFF")) return failure(c.Error());

  const auto number = [&](const char* sql, std::int64_t& out) {
    out = 0;
    if (!c.Prepare(sql)) return false;
    const int rc = sqlite3_step(c.st());
    if (rc == SQLITE_ROW) out = sqlite3_column_int64(c.st(), 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  };
  std::int64_t applicationId = 0;
  std::int64_t version = 0;
  if (!number("PRAGMA application_id", applicationId) || !number("PRAGMA user_version", version)) {
    return failure("not a clan packet: " + c.Error());
  }
  if (applicationId != kPacketApplicationId) return failure("not a clan packet");
  if (version != kPacketVersion) {
    return failure("a clan packet of version " + std::to_string(version) +
                   "; this program reads version " + std::to_string(kPacketVersion));
  }
  // The table itself: not a view, a virtual table or anything else by its name.
  if (!c.Prepare("SELECT type, sql FROM sqlite_schema WHERE name = 'sighting' COLLATE NOCASE")) {
    return failure("not a clan packet: " + c.Error());
  }
  bool table = false;
  for (int rows = 0;; ++rows) {
    const int rc = sqlite3_step(c.st());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return failure("not a clan packet: " + c.Error());
    const ColumnValue type = SqliteColumn(c.st(), 0);
    const ColumnValue sql = SqliteColumn(c.st(), 1);
    table = rows == 0 && type.type == ColumnValue::Type::kText && type.bytes == "table" &&
            sql.type == ColumnValue::Type::kText && sql.bytes.substr(0, 13) == "CREATE TABLE ";
  }
  if (!table) return failure("not a clan packet: no table of sightings");
  // Plain columns only: a computed one would be worked out on every read, as the file says (a
  // text of two gigabytes, one character at a time).
  std::int64_t computed = 0;
  if (!number("SELECT count(*) FROM pragma_table_xinfo('sighting') WHERE hidden != 0", computed)) {
    return failure("not a clan packet: " + c.Error());
  }
  if (computed != 0) return failure("not a clan packet: a computed column");
  if (!c.Prepare(std::string("SELECT ") + kSightingColumns + " FROM sighting")) {
    return failure("not a clan packet: " + c.Error());
  }
  for (;;) {
    const int rc = sqlite3_step(c.st());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return failure(c.Error());
    Sighting s;
    if (DecodeSighting(SqliteSightingRow(c.st(), 0), s, skipped)) sink(s);
  }
}

}  // namespace veldmap::clan
