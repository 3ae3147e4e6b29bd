/*
 * Picks the backend for a clan map from the form of its name alone: a PostgreSQL address goes to
 * the server store, anything else to SQLite as a path.
 */
#include "clan/store.h"

#include "clan/pgstore.h"
#include "clan/sqlitestore.h"

namespace veldmap::clan {

std::string MessageLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // become spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

bool IsPostgresAddress(std::string_view db) {
  for (const std::string_view prefix : {"postgresql://", "postgres://"}) {
    if (db.starts_with(prefix)) return true;
  }
  for (const std::string_view key :
       {"host=", "hostaddr=", "dbname=", "service=", "user=", "port="}) {
    if (db.starts_with(key)) return true;
  }
  return false;
}

std::string ShownStoreName(const std::string& db) {
  return IsPostgresAddress(db) ? ShownAddress(db) : db;
}

std::unique_ptr<Store> OpenStore(const std::string& db, OpenMode mode, Message& error) {
  if (IsPostgresAddress(db)) return OpenPostgresStore(db, mode, error);
  return OpenSqliteStore(db, mode, error);
}

}  // namespace veldmap::clan
