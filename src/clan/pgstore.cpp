#include "clan/pgstore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace veldmap::clan {

namespace {

// The types of the columns read, by their fixed object ids (pg_type.h of the server).
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;

// The channel a commit that adds sightings notifies, without a payload.
constexpr const char* kChannel = "veldmap_clan";
// Tries of a transaction the server broke off for a deadlock or a serialisation failure.
constexpr int kTries = 5;

PasswordPrompt& Prompt() {
  static PasswordPrompt prompt;
  return prompt;
}

// One line of libpq's text: its lines joined, blanks and tabs at their ends dropped.
std::string OneLine(const char* text) {
  std::string out;
  std::string line;
  const auto flush = [&] {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) {
      if (!out.empty()) out += ' ';
      out += line.substr(first, line.find_last_not_of(" \t") - first + 1);
    }
    line.clear();
  };
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\r') {
      flush();
    } else {
      line += *p;
    }
  }
  flush();
  return out.empty() ? "failed" : out;
}

void Quiet(void* /*arg*/, const char* /*message*/) {}

// The server's message of a failed result, one line.
std::string ResultError(const PGresult* res, PGconn* conn) {
  const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return OneLine(primary != nullptr ? primary : PQerrorMessage(conn));
}

struct ClearResult {
  void operator()(PGresult* res) const { PQclear(res); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Parameters of a statement, in text form; nothing is NULL.
class Params {
 public:
  Params& Text(std::string value) {
    values_.emplace_back(std::move(value));
    return *this;
  }
  Params& Int(std::int64_t value) { return Text(std::to_string(value)); }
  Params& Bytes(const std::string& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\\x";
    for (const char c : value) {
      text += kHex[static_cast<unsigned char>(c) >> 4];
      text += kHex[static_cast<unsigned char>(c) & 15];
    }
    return Text(std::move(text));
  }
  Params& Null() {
    values_.emplace_back(std::nullopt);
    return *this;
  }
  std::vector<const char*> Pointers() const {
    std::vector<const char*> out;
    out.reserve(values_.size());
    for (const auto& v : values_) out.push_back(v ? v->c_str() : nullptr);
    return out;
  }

 private:
  std::vector<std::optional<std::string>> values_;
};

// Binary values of a result, checked: of the type the column is meant to have, of its size, not
// NULL.
bool GetInt(const PGresult* r, int row, int col, std::int64_t& out) {
  if (PQfformat(r, col) != 1 || PQgetisnull(r, row, col) != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
  const int length = PQgetlength(r, row, col);
  const Oid type = PQftype(r, col);
  int size = 0;
  if (type == kInt8Oid) {
    size = 8;
  } else if (type == kInt4Oid) {
    size = 4;
  } else if (type == kInt2Oid) {
    size = 2;
  }
  if (size == 0 || length != size) return false;
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | p[i];
  // Sign-extended from the value's own width.
  const int shift = 64 - 8 * size;
  out = static_cast<std::int64_t>(v << shift) >> shift;
  return true;
}
bool GetInt32(const PGresult* r, int row, int col, std::int32_t& out) {
  std::int64_t v = 0;
  if (!GetInt(r, row, col, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}
// Text (or, when `byteaToo`, bytea) of at most `limit` bytes.
bool GetBytes(const PGresult* r, int row, int col, std::size_t limit, std::string& out,
              bool byteaToo) {
  if (PQfformat(r, col) != 1 || PQgetisnull(r, row, col) != 0) return false;
  const Oid type = PQftype(r, col);
  if (type != kTextOid && !(byteaToo && type == kByteaOid)) return false;
  const int length = PQgetlength(r, row, col);
  if (length < 0 || static_cast<std::size_t>(length) > limit) return false;
  out.assign(PQgetvalue(r, row, col), static_cast<std::size_t>(length));
  return true;
}

// Reads the columns player, device, seq, x, y, layer, value, text, seen_at from `first` on into
// a valid sighting; otherwise counts the fault and returns false.
bool ReadSighting(const PGresult* r, int row, int first, Sighting& s, SkipCount& skipped) {
  if (PQnfields(r) < first + 9) {
    skipped.Add(Fault::kType);
    return false;
  }
  std::int64_t layer = 0;
  const bool typed = GetBytes(r, row, first, kMaxPlayerBytes, s.player, false) &&
                     GetBytes(r, row, first + 1, kDeviceIdBytes, s.device, false) &&
                     GetInt(r, row, first + 2, s.sequence) && GetInt32(r, row, first + 3, s.x) &&
                     GetInt32(r, row, first + 4, s.y) && GetInt(r, row, first + 5, layer) &&
                     GetInt32(r, row, first + 6, s.value) &&
                     GetBytes(r, row, first + 7, kMaxLineBytes, s.text, true) &&
                     GetInt(r, row, first + 8, s.seenAt);
  if (!typed) {
    skipped.Add(Fault::kType);
    return false;
  }
  const std::optional<Layer> known = LayerOfNumber(layer);
  if (!known) {
    skipped.Add(Fault::kLayer);
    return false;
  }
  s.layer = *known;
  const Fault fault = CheckSighting(s);
  if (fault != Fault::kNone) {
    skipped.Add(fault);
    return false;
  }
  return true;
}

// Binary COPY of the sightings to send: the header, one tuple of nine fields each, the trailer.
class CopyWriter {
 public:
  CopyWriter() {
    static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
    out_.append(kSignature, sizeof kSignature);  // its closing 0 byte is part of it
    Put32(0);                                    // flags
    Put32(0);                                    // header extension
  }
  void Add(const Sighting& s) {
    Put16(9);
    Field(s.player);
    Field(s.device);
    Field64(s.sequence);
    Field32(s.x);
    Field32(s.y);
    Field32(static_cast<std::int32_t>(s.layer));
    Field32(s.value);
    Field(s.text);
    Field64(s.seenAt);
  }
  std::string& Finish() {
    Put16(0xFFFF);
    return out_;
  }
  std::string& data() { return out_; }

 private:
  void Put16(std::uint32_t v) {
    const char bytes[2] = {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    out_.append(bytes, 2);
  }
  void Put32(std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    out_.append(bytes, 4);
  }
  void Field(const std::string& bytes) {
    Put32(static_cast<std::uint32_t>(bytes.size()));
    out_ += bytes;
  }
  void Field32(std::int32_t v) {
    Put32(4);
    Put32(static_cast<std::uint32_t>(v));
  }
  void Field64(std::int64_t v) {
    Put32(8);
    const auto u = static_cast<std::uint64_t>(v);
    Put32(static_cast<std::uint32_t>(u >> 32));
    Put32(static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
  }
  std::string out_;
};

// Replaces every "{key}" of `text` by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    const std::string mark = "{" + key + "}";
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// The clan's schema, made by clan init while the admin acts as the owner role. Every range is
// checked by the table itself, so that no client can store what this program would refuse; the
// readers check again. Nobody updates, deletes or truncates a sighting: nobody has the right.
constexpr const char* kSchema = R"sql(
CREATE TABLE clan.schema_version(version integer NOT NULL);
INSERT INTO clan.schema_version VALUES ({version});
CREATE TABLE clan.sighting(
  player text COLLATE "C" NOT NULL CHECK (octet_length(player) BETWEEN 1 AND 40
    AND player !~ '[^-_0-9A-Za-z\u0400-\u045F\u0490\u0491]'),
  device text COLLATE "C" NOT NULL
    CHECK (octet_length(device) = 32 AND device !~ '[^0-9a-f]'),
  seq bigint NOT NULL CHECK (seq >= 1),
  x integer NOT NULL CHECK (x BETWEEN -179 AND 179),
  y integer NOT NULL CHECK (y BETWEEN -179 AND 179),
  layer integer NOT NULL CHECK (layer BETWEEN 0 AND 6),
  value integer NOT NULL CHECK (value BETWEEN 0 AND CASE layer WHEN 0 THEN 3 WHEN 1 THEN 511
    WHEN 2 THEN 255 WHEN 3 THEN 255 WHEN 4 THEN 127 WHEN 5 THEN 127 ELSE 1 END),
  text bytea NOT NULL CHECK (octet_length(text) <= 1000 AND (layer = 6 OR octet_length(text) = 0)
    AND position('\x00'::bytea IN text) = 0),
  seen_at bigint NOT NULL CHECK (seen_at BETWEEN 0 AND 253402300799999),
  PRIMARY KEY (player, device, seq));
-- No index but the key: a push of a whole map pays for every index on every row, and a listing
-- by place or time reads the log once either way.
CREATE TABLE clan.view_value(
  x integer NOT NULL, y integer NOT NULL, layer integer NOT NULL, value integer NOT NULL,
  seen_at bigint NOT NULL, player text COLLATE "C" NOT NULL, device text COLLATE "C" NOT NULL,
  seq bigint NOT NULL,
  PRIMARY KEY (x, y, layer));
CREATE TABLE clan.view_line(
  x integer NOT NULL, y integer NOT NULL, text bytea NOT NULL, value integer NOT NULL,
  seen_at bigint NOT NULL, player text COLLATE "C" NOT NULL, device text COLLATE "C" NOT NULL,
  seq bigint NOT NULL,
  first_seen_at bigint, first_player text COLLATE "C", first_device text COLLATE "C",
  first_seq bigint,
  PRIMARY KEY (x, y, text));
CREATE TABLE clan.device_progress(
  player text COLLATE "C" NOT NULL, device text COLLATE "C" NOT NULL,
  complete bigint NOT NULL, highest bigint NOT NULL,
  PRIMARY KEY (player, device));

-- A sighting dated more than a day ahead of the server's clock is dropped when it first arrives,
-- so a wrong clock cannot win forever; the client counts it as refused.
CREATE FUNCTION clan.refuse_future() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  RETURN NULL;
END $$;
CREATE TRIGGER sighting_future BEFORE INSERT ON clan.sighting FOR EACH ROW
  WHEN (NEW.seen_at > date_part('epoch', now()) * 1000 + 86400000)
  EXECUTE FUNCTION clan.refuse_future();

-- The view and the devices' progress follow the sightings an insert added, in the same
-- transaction and set-wise; the function runs as the owner, the only one who writes them.
-- "Newest" is by seen_at, then player and device as bytes, then sequence number.
CREATE FUNCTION clan.apply_sightings() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM new_rows) THEN
    RETURN NULL;
  END IF;
  -- The newest of each cell the batch holds goes over the view's row when newer; a cell the view
  -- lacks is a plain insert (no speculative insertion per row: a whole map's push is mostly new
  -- cells). A cell another transaction adds meanwhile breaks the key, and the client tries
  -- again.
  WITH n AS (
    SELECT DISTINCT ON (x, y, layer) x, y, layer, value, seen_at, player, device, seq
    FROM new_rows WHERE layer <> 6
    ORDER BY x, y, layer, seen_at DESC, player DESC, device DESC, seq DESC),
  newer AS (
    UPDATE clan.view_value v SET value = n.value, seen_at = n.seen_at, player = n.player,
      device = n.device, seq = n.seq
    FROM n WHERE v.x = n.x AND v.y = n.y AND v.layer = n.layer
      AND (n.seen_at, n.player, n.device, n.seq) > (v.seen_at, v.player, v.device, v.seq))
  INSERT INTO clan.view_value (x, y, layer, value, seen_at, player, device, seq)
  SELECT n.x, n.y, n.layer, n.value, n.seen_at, n.player, n.device, n.seq FROM n
  WHERE NOT EXISTS (SELECT 1 FROM clan.view_value v
                    WHERE v.x = n.x AND v.y = n.y AND v.layer = n.layer)
  ORDER BY n.x, n.y, n.layer;

  INSERT INTO clan.view_line AS v (x, y, text, value, seen_at, player, device, seq,
                                   first_seen_at, first_player, first_device, first_seq)
  SELECT n.x, n.y, n.text, n.value, n.seen_at, n.player, n.device, n.seq,
         f.seen_at, f.player, f.device, f.seq
  FROM (SELECT DISTINCT ON (x, y, text) x, y, text, value, seen_at, player, device, seq
        FROM new_rows WHERE layer = 6
        ORDER BY x, y, text, seen_at DESC, player DESC, device DESC, seq DESC) n
  LEFT JOIN (SELECT DISTINCT ON (x, y, text) x, y, text, seen_at, player, device, seq
             FROM new_rows WHERE layer = 6 AND value = 1
             ORDER BY x, y, text, seen_at, player, device, seq) f
    ON f.x = n.x AND f.y = n.y AND f.text = n.text
  ORDER BY n.x, n.y, n.text
  ON CONFLICT (x, y, text) DO UPDATE SET
    value = CASE WHEN (excluded.seen_at, excluded.player, excluded.device, excluded.seq) >
                      (v.seen_at, v.player, v.device, v.seq) THEN excluded.value ELSE v.value END,
    seen_at = greatest(excluded.seen_at, v.seen_at),
    player = CASE WHEN (excluded.seen_at, excluded.player, excluded.device, excluded.seq) >
                       (v.seen_at, v.player, v.device, v.seq) THEN excluded.player ELSE v.player END,
    device = CASE WHEN (excluded.seen_at, excluded.player, excluded.device, excluded.seq) >
                       (v.seen_at, v.player, v.device, v.seq) THEN excluded.device ELSE v.device END,
    seq = CASE WHEN (excluded.seen_at, excluded.player, excluded.device, excluded.seq) >
                    (v.seen_at, v.player, v.device, v.seq) THEN excluded.seq ELSE v.seq END,
    first_seen_at = CASE WHEN excluded.first_seq IS NOT NULL AND (v.first_seq IS NULL OR
        (excluded.first_seen_at, excluded.first_player, excluded.first_device, excluded.first_seq)
        < (v.first_seen_at, v.first_player, v.first_device, v.first_seq))
      THEN excluded.first_seen_at ELSE v.first_seen_at END,
    first_player = CASE WHEN excluded.first_seq IS NOT NULL AND (v.first_seq IS NULL OR
        (excluded.first_seen_at, excluded.first_player, excluded.first_device, excluded.first_seq)
        < (v.first_seen_at, v.first_player, v.first_device, v.first_seq))
      THEN excluded.first_player ELSE v.first_player END,
    first_device = CASE WHEN excluded.first_seq IS NOT NULL AND (v.first_seq IS NULL OR
        (excluded.first_seen_at, excluded.first_player, excluded.first_device, excluded.first_seq)
        < (v.first_seen_at, v.first_player, v.first_device, v.first_seq))
      THEN excluded.first_device ELSE v.first_device END,
    first_seq = CASE WHEN excluded.first_seq IS NOT NULL AND (v.first_seq IS NULL OR
        (excluded.first_seen_at, excluded.first_player, excluded.first_device, excluded.first_seq)
        < (v.first_seen_at, v.first_player, v.first_device, v.first_seq))
      THEN excluded.first_seq ELSE v.first_seq END;

  -- Each device's run of numbers from 1 without a gap, and its highest number. A batch that
  -- goes on right after the run, without a gap of its own and with nothing held above the run,
  -- ends the run at its highest number; otherwise the log says where the run ends.
  INSERT INTO clan.device_progress AS p (player, device, complete, highest)
  SELECT a.player, a.device,
         CASE WHEN a.low = a.held + 1 AND a.top - a.low + 1 = a.added
                   AND a.held_highest <= a.held THEN a.top
         ELSE coalesce((SELECT max(r.seq) FROM
                         (SELECT s.seq, row_number() OVER (ORDER BY s.seq) AS rn
                          FROM clan.sighting s
                          WHERE s.player = a.player AND s.device = a.device
                            AND s.seq > a.held) r
                       WHERE r.seq - a.held = r.rn), a.held) END,
         greatest(a.top, a.held_highest)
  FROM (SELECT n.player, n.device, max(n.seq) AS top, min(n.seq) AS low, count(*) AS added,
               coalesce(max(d.complete), 0) AS held, coalesce(max(d.highest), 0) AS held_highest
        FROM new_rows n LEFT JOIN clan.device_progress d
          ON d.player = n.player AND d.device = n.device
        GROUP BY n.player, n.device) a
  ORDER BY a.player, a.device
  ON CONFLICT (player, device) DO UPDATE SET complete = greatest(p.complete, excluded.complete),
    highest = greatest(p.highest, excluded.highest);

  PERFORM pg_notify('veldmap_clan', '');
  RETURN NULL;
END $$;
CREATE TRIGGER sighting_view AFTER INSERT ON clan.sighting REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION clan.apply_sightings();
REVOKE ALL ON FUNCTION clan.refuse_future(), clan.apply_sightings() FROM PUBLIC;

-- Only members read; a player adds sightings under its own name, a relay under any; the owner
-- reads for the trigger. No policy lets anyone update or delete.
ALTER TABLE clan.sighting ENABLE ROW LEVEL SECURITY;
ALTER TABLE clan.sighting FORCE ROW LEVEL SECURITY;
CREATE POLICY sighting_read ON clan.sighting FOR SELECT TO {members}, {owner} USING (true);
CREATE POLICY sighting_own ON clan.sighting FOR INSERT TO {members}
  WITH CHECK (session_user = current_database() || '_' || player);
CREATE POLICY sighting_relay ON clan.sighting FOR INSERT TO {relays} WITH CHECK (true);
GRANT USAGE ON SCHEMA clan TO {members};
GRANT SELECT ON ALL TABLES IN SCHEMA clan TO {members};
GRANT INSERT ON clan.sighting TO {members};
)sql";

// A connection and the address it was made from.
class Connection {
 public:
  Connection() = default;
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects; the message of a failure.
  Message Open(const std::string& db);
  PGconn* get() const { return conn_; }
  std::string Failure(const std::string& reason) const { return shown_ + ": " + reason; }
  std::string ConnFailure() const { return Failure(OneLine(PQerrorMessage(conn_))); }

  // Runs SQL without data (one or more statements).
  Message Exec(const std::string& sql) {
    const Result res(PQexec(conn_, sql.c_str()));
    const ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      sqlState_ = SqlState(res.get());
      return Failure(ResultError(res.get(), conn_));
    }
    return std::nullopt;
  }
  // Runs `sql` with `params`; binary results, row by row to `row` when given. `affected` gets
  // the count of rows a command touched.
  Message Run(const std::string& sql, const Params& params,
              const std::function<void(const PGresult*, int)>& row = {},
              std::int64_t* affected = nullptr, bool rowByRow = true);
  // Runs the query `sql` through a cursor, a few thousand rows a result, each to `row` (binary
  // results): one result a row costs more than the row itself on a long read. In a transaction
  // of its own unless one is open.
  Message Rows(const std::string& sql, const Params& params,
               const std::function<void(const PGresult*, int)>& row);
  // The SQLSTATE of the last failure Exec or Run met.
  const std::string& sqlState() const { return sqlState_; }
  // The text as an identifier, quoted as needed.
  std::string Identifier(const std::string& name) const {
    char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
    std::string out = quoted != nullptr ? quoted : "\"\"";
    PQfreemem(quoted);
    return out;
  }
  std::string Literal(const std::string& text) const {
    char* quoted = PQescapeLiteral(conn_, text.data(), text.size());
    std::string out = quoted != nullptr ? quoted : "''";
    PQfreemem(quoted);
    return out;
  }
  // The name of the database connected to.
  std::string Database() const { return PQdb(conn_); }

 private:
  static std::string SqlState(const PGresult* res) {
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
  }

  PGconn* conn_ = nullptr;
  std::string shown_;
  std::string sqlState_;
};

PGconn* ConnectWith(const std::string& db, const char* password) {
  // Our defaults first: what the address itself says wins over them. A server that went away is
  // found out within a minute, never waited for forever. The encoding is always ours.
  // Kerberos is tried only when the address asks for it.
  std::vector<const char*> keys = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                   "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                   "gssencmode",          "application_name", "dbname",
                                   "client_encoding"};
  std::vector<const char*> values = {"10",    "1",       "20",      "5",        "3",
                                     "60000", "disable", "veldmap", db.c_str(), "UTF8"};
  if (password != nullptr) {
    keys.push_back("password");
    values.push_back(password);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return PQconnectdbParams(keys.data(), values.data(), 1);
}

Message Connection::Open(const std::string& db) {
  shown_ = ShownAddress(db);
  conn_ = ConnectWith(db, nullptr);
  if (conn_ == nullptr) return Failure("out of memory");
  if (PQstatus(conn_) != CONNECTION_OK && PQconnectionNeedsPassword(conn_) != 0 && Prompt()) {
    const std::optional<std::string> password = Prompt()(shown_);
    if (password) {
      PQfinish(conn_);
      conn_ = ConnectWith(db, password->c_str());
      if (conn_ == nullptr) return Failure("out of memory");
    }
  }
  if (PQstatus(conn_) != CONNECTION_OK) return ConnFailure();
  PQsetNoticeProcessor(conn_, Quiet, nullptr);
  // Nothing of anyone's own schema is looked up by an unqualified name. The statements are
  // simple and many rows go through them: compiling them to machine code would not pay.
  return Exec(
      "SELECT pg_catalog.set_config('search_path', 'pg_catalog', false), "
      "pg_catalog.set_config('jit', 'off', false)");
}

Message Connection::Run(const std::string& sql, const Params& params,
                        const std::function<void(const PGresult*, int)>& row,
                        std::int64_t* affected, bool rowByRow) {
  const std::vector<const char*> values = params.Pointers();
  if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                        nullptr, nullptr, 1) == 0) {
    return ConnFailure();
  }
  if (row && rowByRow) PQsetSingleRowMode(conn_);
  Message error;
  for (;;) {
    const Result res(PQgetResult(conn_));
    if (!res) break;
    const ExecStatusType status = PQresultStatus(res.get());
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
      if (!error && row) {
        for (int i = 0; i < PQntuples(res.get()); ++i) row(res.get(), i);
      }
    } else if (status == PGRES_COMMAND_OK) {
      if (affected != nullptr) *affected = std::strtoll(PQcmdTuples(res.get()), nullptr, 10);
    } else if (!error) {
      sqlState_ = SqlState(res.get());
      error = Failure(ResultError(res.get(), conn_));
    }
  }
  if (!error && PQstatus(conn_) != CONNECTION_OK) return ConnFailure();
  return error;
}

Message Connection::Rows(const std::string& sql, const Params& params,
                         const std::function<void(const PGresult*, int)>& row) {
  const bool own = PQtransactionStatus(conn_) == PQTRANS_IDLE;
  if (own) {
    if (Message error = Exec("BEGIN READ ONLY")) return error;
  }
  Message error = Run("DECLARE veldmap_rows NO SCROLL CURSOR FOR " + sql, params);
  for (bool more = !error; more;) {
    more = false;
    error = Run(
        "FETCH 10000 FROM veldmap_rows", Params(),
        [&](const PGresult* r, int i) {
          more = true;
          row(r, i);
        },
        nullptr, false);
    if (error) break;
  }
  if (!error) error = Exec("CLOSE veldmap_rows");
  if (own) {
    if (error) {
      Exec("ROLLBACK");
    } else {
      error = Exec("COMMIT");
    }
  }
  return error;
}

// The schema's version of the connected database: nothing when it has no clan schema; the
// message of a failure.
Message ReadVersion(Connection& c, std::optional<std::int64_t>& version, bool& hasSchema) {
  version.reset();
  hasSchema = false;
  if (Message error = c.Run("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = $1)",
                            Params().Text("clan"), [&](const PGresult* r, int i) {
                              hasSchema = PQgetisnull(r, i, 0) == 0 && PQgetlength(r, i, 0) == 1 &&
                                          PQgetvalue(r, i, 0)[0] != 0;
                            })) {
    return error;
  }
  if (!hasSchema) return std::nullopt;
  bool hasTable = false;
  if (Message error = c.Run("SELECT to_regclass($1) IS NOT NULL",
                            Params().Text("clan.schema_version"), [&](const PGresult* r, int i) {
                              hasTable = PQgetisnull(r, i, 0) == 0 && PQgetlength(r, i, 0) == 1 &&
                                         PQgetvalue(r, i, 0)[0] != 0;
                            })) {
    return error;
  }
  if (!hasTable) return std::nullopt;
  return c.Run("SELECT version FROM clan.schema_version", Params(), [&](const PGresult* r, int i) {
    std::int64_t v = 0;
    if (GetInt(r, i, 0, v)) version = v;
  });
}

Message CheckVersion(const Connection& c, const std::optional<std::int64_t>& version,
                     bool hasSchema) {
  if (!hasSchema || !version) return c.Failure("not a clan map");
  if (*version != kPgSchemaVersion) {
    return c.Failure("a clan map of schema version " + std::to_string(*version) +
                     "; this program reads version " + std::to_string(kPgSchemaVersion));
  }
  return std::nullopt;
}

// The clan's own roles: they cannot log in. A player's name has no ".", so no player's role
// "<database>_<player>" is ever one of these.
struct ClanRoles {
  std::string owner;
  std::string members;
  std::string relays;
};
ClanRoles RolesOf(const std::string& database) {
  return {database + ".owner", database + ".members", database + ".relays"};
}
constexpr std::size_t kMaxRoleBytes = 63;

Message RoleExists(Connection& c, const std::string& role, bool& exists, std::string* comment) {
  exists = false;
  return c.Run(
      "SELECT coalesce(shobj_description(oid, 'pg_authid'), '') FROM pg_roles WHERE rolname = $1",
      Params().Text(role), [&](const PGresult* r, int i) {
        exists = true;
        if (comment != nullptr) GetBytes(r, i, 0, 1000, *comment, false);
      });
}

// Makes the schema, its roles and its rules in an open transaction.
Message MakeClan(Connection& c) {
  const std::string database = c.Database();
  const ClanRoles roles = RolesOf(database);
  if (roles.members.size() > kMaxRoleBytes) {
    return c.Failure("the database's name is too long for the clan's roles (at most " +
                     std::to_string(kMaxRoleBytes - 8) + " bytes)");
  }
  for (const std::string& role : {roles.owner, roles.members, roles.relays}) {
    bool exists = false;
    if (Message error = RoleExists(c, role, exists, nullptr)) return error;
    if (!exists) {
      if (Message error = c.Exec("CREATE ROLE " + c.Identifier(role) + " NOLOGIN")) return error;
    }
  }
  bool super = false;
  if (Message error = c.Run("SELECT rolsuper FROM pg_roles WHERE rolname = current_user", Params(),
                            [&](const PGresult* r, int i) {
                              super = PQgetlength(r, i, 0) == 1 && PQgetvalue(r, i, 0)[0] != 0;
                            })) {
    return error;
  }
  const std::string owner = c.Identifier(roles.owner);
  // An admin who is no superuser acts as the owner through membership.
  if (!super) {
    if (Message error = c.Exec("GRANT " + owner + " TO CURRENT_USER")) return error;
  }
  const std::string members = c.Identifier(roles.members);
  const std::string db = c.Identifier(database);
  const std::string sql =
      "CREATE SCHEMA clan AUTHORIZATION " + owner + "; SET LOCAL ROLE " + owner + ";" +
      Fill(kSchema, {{"version", std::to_string(kPgSchemaVersion)},
                     {"owner", owner},
                     {"members", members},
                     {"relays", c.Identifier(roles.relays)}}) +
      "RESET ROLE; REVOKE ALL ON DATABASE " + db + " FROM PUBLIC; GRANT CONNECT, TEMPORARY ON " +
      "DATABASE " + db + " TO " + members + ";";
  return c.Exec(sql);
}

class PgStore final : public Store {
 public:
  Message Open(const std::string& db, OpenMode mode);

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
  // One try of an insert. `careful`: the batch may hold one key twice, or another connection
  // may be adding the same keys (an earlier try met a key added meanwhile).
  Message InsertOnce(const std::vector<const Sighting*>& valid, bool careful, InsertCounts& made);
  Message ReadSightings(const std::string& sql, const Params& params, const SightingSink& sink,
                        SkipCount& skipped) {
    return c_.Rows(sql, params, [&](const PGresult* r, int i) {
      Sighting s;
      if (ReadSighting(r, i, 0, s, skipped)) sink(s);
    });
  }
  // Takes in the notifications that came; true when one came from another connection.
  bool TakeNotifications();

  Connection c_;
  bool incomingMade_ = false;
  // Whether the server lets this connection add anyone's sightings; else only ownPlayer_'s.
  bool anyPlayer_ = false;
  std::string ownPlayer_;
};

constexpr const char* kColumns = "player, device, seq, x, y, layer, value, text, seen_at";

Message PgStore::Open(const std::string& db, OpenMode mode) {
  if (Message error = c_.Open(db)) return error;
  std::optional<std::int64_t> version;
  bool hasSchema = false;
  if (Message error = ReadVersion(c_, version, hasSchema)) return error;
  if (mode == OpenMode::kInit && !hasSchema) {
    // One init at a time; another may have made the clan meanwhile.
    Message error = c_.Exec("BEGIN; SELECT pg_advisory_xact_lock(5643484, 1)");
    if (!error) error = ReadVersion(c_, version, hasSchema);
    if (!error && !hasSchema) error = MakeClan(c_);
    if (!error) error = c_.Exec("COMMIT");
    if (error) {
      c_.Exec("ROLLBACK");
      return error;
    }
    if (Message again = ReadVersion(c_, version, hasSchema)) return again;
  }
  if (Message error = CheckVersion(c_, version, hasSchema)) return error;
  // Who this connection is: a player adds only its own sightings (the server refuses the rest),
  // a relay or a superuser anyone's.
  const std::string database = c_.Database();
  if (Message error =
          c_.Run("SELECT session_user::text, r.rolsuper OR EXISTS (SELECT 1 FROM pg_roles g WHERE "
                 "g.rolname = $1 AND pg_has_role(session_user, g.oid, 'MEMBER')) "
                 "FROM pg_roles r WHERE r.rolname = session_user",
                 Params().Text(RolesOf(database).relays), [&](const PGresult* r, int i) {
                   std::string user;
                   anyPlayer_ = PQgetlength(r, i, 1) == 1 && PQgetvalue(r, i, 1)[0] != 0;
                   if (GetBytes(r, i, 0, 1000, user, false) && user.starts_with(database + "_")) {
                     ownPlayer_ = user.substr(database.size() + 1);
                   }
                 })) {
    return error;
  }
  // From here on, every commit of another connection that adds sightings is a change to tell.
  return c_.Exec("LISTEN " + c_.Identifier(kChannel));
}

Message PgStore::InsertOnce(const std::vector<const Sighting*>& valid, bool careful,
                            InsertCounts& made) {
  if (!incomingMade_) {
    // The sightings to add arrive here first, by COPY, and go on to the log set-wise.
    if (Message error =
            c_.Exec("CREATE TEMP TABLE IF NOT EXISTS clan_incoming(player text COLLATE \"C\", "
                    "device text COLLATE \"C\", seq bigint, x integer, y integer, layer integer, "
                    "value integer, text bytea, seen_at bigint) ON COMMIT DELETE ROWS")) {
      return error;
    }
    incomingMade_ = true;
  }
  // A push's sightings are sorted in memory, not on disk.
  if (Message error = c_.Exec("BEGIN; SET LOCAL work_mem = '256MB'")) return error;
  {
    const Result res(PQexec(c_.get(), "COPY pg_temp.clan_incoming FROM STDIN (FORMAT binary)"));
    if (PQresultStatus(res.get()) != PGRES_COPY_IN) {
      return c_.Failure(ResultError(res.get(), c_.get()));
    }
  }
  // Sent a megabyte at a time.
  constexpr std::size_t kChunk = 1 << 20;
  CopyWriter writer;
  bool sent = true;
  for (const Sighting* s : valid) {
    writer.Add(*s);
    if (writer.data().size() >= kChunk) {
      sent = PQputCopyData(c_.get(), writer.data().data(),
                           static_cast<int>(writer.data().size())) == 1;
      writer.data().clear();
      if (!sent) break;
    }
  }
  if (sent) {
    const std::string& rest = writer.Finish();
    sent = PQputCopyData(c_.get(), rest.data(), static_cast<int>(rest.size())) == 1;
  }
  if (PQputCopyEnd(c_.get(), sent ? nullptr : "not sent") != 1) return c_.ConnFailure();
  Message error;
  for (;;) {
    const Result res(PQgetResult(c_.get()));
    if (!res) break;
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && !error) {
      error = c_.Failure(ResultError(res.get(), c_.get()));
    }
  }
  if (error) return error;
  // Every key the log lacks goes in. Carefully: two under one key in the batch give the lesser
  // by SameKeyOrder (clan/log.h), and a key another connection adds meanwhile is waited for and
  // skipped. Else without the sort and the speculative insert, which cost a whole map's push
  // more than half its time.
  std::int64_t added = 0;
  const std::string insert =
      careful ? std::string("INSERT INTO clan.sighting(") + kColumns +
                    ") SELECT DISTINCT ON (player, device, seq) " + kColumns +
                    " FROM pg_temp.clan_incoming ORDER BY player, device, seq, seen_at, x, y, "
                    "layer, value, text ON CONFLICT DO NOTHING"
              : std::string("INSERT INTO clan.sighting(") + kColumns + ") SELECT " + kColumns +
                    " FROM pg_temp.clan_incoming i WHERE NOT EXISTS (SELECT 1 FROM clan.sighting "
                    "s WHERE s.player = i.player AND s.device = i.device AND s.seq = i.seq)";
  if (Message e = c_.Run(insert, Params(), {}, &added)) return e;
  // Every one added: nothing held or refused to tell apart (the common case, and the costly
  // comparison with the log is spared).
  const auto sentCount = static_cast<std::int64_t>(valid.size());
  std::int64_t same = added;
  std::int64_t other = 0;
  if (added != sentCount) {
    if (Message e = c_.Run(
            "SELECT count(*) FILTER (WHERE s.seq IS NOT NULL AND (s.x, s.y, s.layer, s.value, "
            "s.text, s.seen_at) = (i.x, i.y, i.layer, i.value, i.text, i.seen_at)), "
            "count(*) FILTER (WHERE s.seq IS NOT NULL AND (s.x, s.y, s.layer, s.value, s.text, "
            "s.seen_at) <> (i.x, i.y, i.layer, i.value, i.text, i.seen_at)) "
            "FROM pg_temp.clan_incoming i LEFT JOIN clan.sighting s "
            "ON s.player = i.player AND s.device = i.device AND s.seq = i.seq",
            Params(), [&](const PGresult* r, int i) {
              if (!GetInt(r, i, 0, same) || !GetInt(r, i, 1, other)) same = other = -1;
            })) {
      return e;
    }
  }
  if (added < 0 || same < added || other < 0 || same + other > sentCount) {
    return c_.Failure("the server's counts of an insert do not add up");
  }
  if (Message e = c_.Exec("COMMIT")) return e;
  made.added += static_cast<std::size_t>(added);
  made.known += static_cast<std::size_t>(same - added);
  made.conflicting += static_cast<std::size_t>(other);
  // Neither added nor held: dropped by the server, as a sighting from the future is.
  made.refused += static_cast<std::size_t>(sentCount - same - other);
  return std::nullopt;
}

Message PgStore::Insert(const std::vector<Sighting>& sightings, InsertCounts& counts) {
  InsertCounts made;
  std::vector<const Sighting*> valid;
  valid.reserve(sightings.size());
  for (const Sighting& s : sightings) {
    if (IsValid(s) && (anyPlayer_ || s.player == ownPlayer_)) {
      valid.push_back(&s);
    } else {
      ++made.refused;
    }
  }
  if (!valid.empty()) {
    // A key given twice? A list in key order (a push's, a sender's) says no in one pass.
    bool careful = false;
    bool ordered = true;
    for (std::size_t i = 1; i < valid.size() && ordered; ++i) {
      const Sighting& a = *valid[i - 1];
      const Sighting& b = *valid[i];
      ordered = std::tie(a.player, a.device, a.sequence) < std::tie(b.player, b.device, b.sequence);
    }
    if (!ordered) {
      std::set<SightingKey> keys;
      for (const Sighting* s : valid) {
        if (!keys.insert(KeyOf(*s)).second) {
          careful = true;
          break;
        }
      }
    }
    for (int attempt = 1;; ++attempt) {
      InsertCounts tried = made;
      Message error = InsertOnce(valid, careful, tried);
      if (!error) {
        made = tried;
        break;
      }
      if (PQstatus(c_.get()) != CONNECTION_OK) return error;
      c_.Exec("ROLLBACK");
      const std::string& state = c_.sqlState();
      // A key another connection added meanwhile (a sighting, or a cell of the view): tried
      // again, carefully.
      if (attempt == kTries || (state != "40P01" && state != "40001" && state != "23505")) {
        return error;
      }
      if (state == "23505") careful = true;
    }
  }
  counts.added += made.added;
  counts.known += made.known;
  counts.conflicting += made.conflicting;
  counts.refused += made.refused;
  return std::nullopt;
}

Message PgStore::ReadView(ClanView& view, SkipCount& skipped) {
  // One query: both tables as of one moment, read through a cursor a block of rows at a time;
  // one sighting's buffers serve every row.
  Sighting s;
  Sighting first;
  return c_.Rows(
      "SELECT player, device, seq, x, y, layer, value, ''::bytea, seen_at, NULL::text, "
      "NULL::text, NULL::bigint, NULL::bigint FROM clan.view_value UNION ALL "
      "SELECT player, device, seq, x, y, 6, value, text, seen_at, first_player, first_device, "
      "first_seq, first_seen_at FROM clan.view_line",
      Params(), [&](const PGresult* r, int i) {
        if (!ReadSighting(r, i, 0, s, skipped)) return;
        view.Apply(s);
        if (PQnfields(r) < 13 || PQgetisnull(r, i, 11) != 0) return;
        // The sighting that first made the line present, as the row remembers it.
        first = s;
        first.value = 1;
        if (s.layer == Layer::kLine && GetBytes(r, i, 9, kMaxPlayerBytes, first.player, false) &&
            GetBytes(r, i, 10, kDeviceIdBytes, first.device, false) &&
            GetInt(r, i, 11, first.sequence) && GetInt(r, i, 12, first.seenAt) && IsValid(first)) {
          view.Apply(first);
        } else {
          skipped.Add(Fault::kType);
        }
      });
}

Message PgStore::ReadOwn(const std::string& player, ClanView& own, SkipCount& skipped) {
  return ReadSightings(
      std::string("SELECT ") + kColumns + " FROM clan.sighting WHERE player = $1",
      Params().Text(player), [&](const Sighting& s) { own.Apply(s); }, skipped);
}

Message PgStore::HighestSequence(const std::string& player, const std::string& device,
                                 std::int64_t& highest) {
  highest = 0;
  return c_.Run("SELECT highest FROM clan.device_progress WHERE player = $1 AND device = $2",
                Params().Text(player).Text(device), [&](const PGresult* r, int i) {
                  if (!GetInt(r, i, 0, highest) || highest < 0) highest = 0;
                });
}

Message PgStore::Progress(std::vector<DeviceProgress>& out) {
  out.clear();
  return c_.Run(
      "SELECT player, device, complete, highest FROM clan.device_progress ORDER BY player, device",
      Params(), [&](const PGresult* r, int i) {
        DeviceProgress p;
        if (GetBytes(r, i, 0, kMaxPlayerBytes, p.player, false) &&
            GetBytes(r, i, 1, kDeviceIdBytes, p.device, false) && GetInt(r, i, 2, p.complete) &&
            GetInt(r, i, 3, p.highest) && ValidPlayerName(p.player) && ValidDeviceId(p.device) &&
            p.complete >= 0 && p.highest >= p.complete) {
          out.push_back(std::move(p));
        }
      });
}

Message PgStore::ReadMissing(const std::vector<DeviceProgress>& have, const SightingSink& sink,
                             SkipCount& skipped) {
  std::map<std::pair<std::string, std::string>, std::int64_t> complete;
  for (const DeviceProgress& p : have) complete[{p.player, p.device}] = p.complete;
  // One snapshot for the progress and the sightings.
  if (Message error = c_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) return error;
  std::vector<DeviceProgress> mine;
  Message error = Progress(mine);
  for (auto it = mine.begin(); !error && it != mine.end(); ++it) {
    const auto held = complete.find({it->player, it->device});
    const std::int64_t from = held == complete.end() ? 0 : held->second;
    if (from >= it->highest) continue;
    error = ReadSightings(std::string("SELECT ") + kColumns +
                              " FROM clan.sighting WHERE player = $1 AND device = $2 AND "
                              "seq > $3::bigint ORDER BY seq",
                          Params().Text(it->player).Text(it->device).Int(from), sink, skipped);
  }
  c_.Exec("COMMIT");
  return error;
}

Message PgStore::ReadLog(const LogFilter& filter, const SightingSink& sink, SkipCount& skipped) {
  Params params;
  if (filter.at) {
    params.Int(filter.at->first).Int(filter.at->second);
  } else {
    params.Null().Null();
  }
  if (filter.player) {
    params.Text(*filter.player);
  } else {
    params.Null();
  }
  if (filter.since) {
    params.Int(*filter.since);
  } else {
    params.Null();
  }
  return ReadSightings(std::string("SELECT ") + kColumns +
                           " FROM clan.sighting WHERE ($1::integer IS NULL OR "
                           "(x = $1::integer AND y = $2::integer)) AND ($3::text IS NULL OR "
                           "player = $3::text) AND ($4::bigint IS NULL OR seen_at >= $4::bigint) "
                           "ORDER BY seen_at, player, device, seq",
                       params, sink, skipped);
}

bool PgStore::TakeNotifications() {
  bool other = false;
  const int self = PQbackendPID(c_.get());
  while (PGnotify* n = PQnotifies(c_.get())) {
    if (n->be_pid != self) other = true;
    PQfreemem(n);
  }
  return other;
}

Message PgStore::WaitForChange(int timeoutMs, bool& changed) {
  changed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (PQconsumeInput(c_.get()) == 0 || PQstatus(c_.get()) != CONNECTION_OK) {
      return c_.ConnFailure();
    }
    if (TakeNotifications()) {
      changed = true;
      return std::nullopt;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return std::nullopt;
    pollfd fd{PQsocket(c_.get()), POLLIN, 0};
    if (fd.fd < 0) return c_.ConnFailure();
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return c_.Failure(std::strerror(errno));
  }
}

// A connection of the clan's admin to a database that holds a clan map.
Message OpenAdmin(Connection& c, const std::string& db) {
  if (Message error = c.Open(db)) return error;
  std::optional<std::int64_t> version;
  bool hasSchema = false;
  if (Message error = ReadVersion(c, version, hasSchema)) return error;
  return CheckVersion(c, version, hasSchema);
}

std::string PlayerMark(const std::string& database, const std::string& player) {
  return "veldmap clan " + database + " player " + player;
}

}  // namespace

void SetPasswordPrompt(PasswordPrompt prompt) {
  Prompt() = std::move(prompt);
}

std::string ShownAddress(const std::string& db) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) {
    // postgresql://user:secret@host/...?password=secret: both go.
    std::string out = db;
    const std::size_t start = out.find("://") + 3;
    const std::size_t end = out.find_first_of("/?", start);
    const std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    const std::size_t query = out.find('?');
    if (query != std::string::npos) {
      std::string kept;
      std::size_t from = query + 1;
      while (from <= out.size()) {
        std::size_t amp = out.find('&', from);
        if (amp == std::string::npos) amp = out.size();
        const std::string part = out.substr(from, amp - from);
        if (!part.starts_with("password=") && !part.empty()) {
          kept += (kept.empty() ? "" : "&") + part;
        }
        from = amp + 1;
      }
      out.erase(query);
      if (!kept.empty()) out += "?" + kept;
    }
    return out;
  }
  // key=value pairs: the password's pair goes, quoted value and all.
  std::string out;
  std::size_t i = 0;
  while (i < db.size()) {
    while (i < db.size() && (db[i] == ' ' || db[i] == '\t' || db[i] == '\n')) ++i;
    if (i >= db.size()) break;
    const std::size_t start = i;
    while (i < db.size() && db[i] != '=' && db[i] != ' ' && db[i] != '\t') ++i;
    const std::string key = db.substr(start, i - start);
    while (i < db.size() && (db[i] == ' ' || db[i] == '\t')) ++i;
    if (i < db.size() && db[i] == '=') {
      ++i;
      while (i < db.size() && (db[i] == ' ' || db[i] == '\t')) ++i;
      if (i < db.size() && db[i] == '\'') {
        for (++i; i < db.size() && db[i] != '\''; ++i) {
          if (db[i] == '\\') ++i;
        }
        ++i;
      } else {
        while (i < db.size() && db[i] != ' ' && db[i] != '\t' && db[i] != '\n') ++i;
      }
    }
    if (key != "password") {
      if (!out.empty()) out += ' ';
      out += db.substr(start, std::min(i, db.size()) - start);
    }
  }
  return out;
}

std::string PlayerRole(const std::string& database, const std::string& player) {
  return database + "_" + player;
}

std::unique_ptr<Store> OpenPostgresStore(const std::string& db, OpenMode mode, Message& error) {
  auto store = std::make_unique<PgStore>();
  error = store->Open(db, mode);
  if (error) return nullptr;
  return store;
}

Message AddPlayer(const std::string& db, const std::string& name, const std::string& password,
                  bool relay) {
  Connection c;
  if (Message error = OpenAdmin(c, db)) return error;
  if (!ValidPlayerName(name)) return c.Failure("not a player name: " + name);
  const std::string database = c.Database();
  const std::string role = PlayerRole(database, name);
  if (role.size() > kMaxRoleBytes) {
    return c.Failure("the role " + role + " is longer than PostgreSQL's " +
                     std::to_string(kMaxRoleBytes) + " bytes: choose a shorter name");
  }
  if (password.empty()) return c.Failure("an empty password");
  // Only a verifier made here reaches the server, never the password itself.
  char* made = PQencryptPasswordConn(c.get(), password.c_str(), role.c_str(), nullptr);
  if (made == nullptr) return c.ConnFailure();
  const std::string verifier = made;
  PQfreemem(made);
  const ClanRoles roles = RolesOf(database);
  const std::string mark = PlayerMark(database, name);
  if (Message error = c.Exec("BEGIN")) return error;
  Message error;
  bool exists = false;
  std::string comment;
  error = RoleExists(c, role, exists, &comment);
  if (!error && exists && comment != mark) {
    error = c.Failure("the role " + role + " exists already and is no player of this clan");
  }
  const std::string ident = c.Identifier(role);
  if (!error) {
    error = c.Exec((exists ? "ALTER ROLE " : "CREATE ROLE ") + ident + " LOGIN PASSWORD " +
                   c.Literal(verifier));
  }
  if (!error) error = c.Exec("COMMENT ON ROLE " + ident + " IS " + c.Literal(mark));
  if (!error) error = c.Exec("GRANT " + c.Identifier(roles.members) + " TO " + ident);
  if (!error) {
    error = c.Exec((relay ? "GRANT " : "REVOKE ") + c.Identifier(roles.relays) +
                   (relay ? " TO " : " FROM ") + ident);
  }
  if (!error) error = c.Exec("COMMIT");
  if (error) c.Exec("ROLLBACK");
  return error;
}

Message RemovePlayer(const std::string& db, const std::string& name) {
  Connection c;
  if (Message error = OpenAdmin(c, db)) return error;
  const std::string database = c.Database();
  const std::string role = PlayerRole(database, name);
  bool exists = false;
  std::string comment;
  if (Message error = RoleExists(c, role, exists, &comment)) return error;
  if (!exists || comment != PlayerMark(database, name)) {
    return c.Failure("no player " + name + " in this clan");
  }
  const ClanRoles roles = RolesOf(database);
  const std::string ident = c.Identifier(role);
  Message error = c.Exec("BEGIN; REVOKE " + c.Identifier(roles.members) + " FROM " + ident +
                         "; REVOKE " + c.Identifier(roles.relays) + " FROM " + ident +
                         "; ALTER ROLE " + ident + " NOLOGIN PASSWORD NULL; COMMIT");
  if (error) c.Exec("ROLLBACK");
  return error;
}

}  // namespace veldmap::clan
