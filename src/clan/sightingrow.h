#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "clan/sighting.h"

// sqlite3.h names its statement type so too.
struct sqlite3_stmt;

namespace veldmap::clan {

// One column value of a row as a store or a packet gave it: its type and what it holds. Bytes are
// borrowed from the reader and good only until its next row.
struct ColumnValue {
  enum class Type { kNull, kInteger, kReal, kText, kBlob };
  Type type = Type::kNull;
  std::int64_t integer = 0;  // kInteger
  std::string_view bytes;    // kText, kBlob
};

// The columns of a sighting row, in this order, in every table that keeps sightings.
inline constexpr int kSightingColumnCount = 9;
inline constexpr const char* kSightingColumns =
    "player, device, seq, x, y, layer, value, text, seen_at";
using SightingRow = std::array<ColumnValue, kSightingColumnCount>;

// Makes a sighting of a row: player and device must be text, the numbers integers in their
// types' ranges, a line's text text or a blob, and the whole a valid sighting (CheckSighting).
// Otherwise counts the fault in `skipped` and returns false; `s` is then of no use. Nothing is
// copied of a text longer than a sighting can hold.
bool DecodeSighting(const SightingRow& row, Sighting& s, SkipCount& skipped);

// The column `i` of the row a SQLite statement stands on.
ColumnValue SqliteColumn(sqlite3_stmt* st, int i);
// The columns first..first+8 of that row.
SightingRow SqliteSightingRow(sqlite3_stmt* st, int first);

}  // namespace veldmap::clan
