/*
 * Turns one stored row of nine columns into a checked sighting, in two steps. SqliteSightingRow
 * collects the columns of the statement's current row with their storage types, and DecodeSighting
 * then tests types, lengths, layer and the whole, in that order. A row that fails adds one fault
 * to the caller's count, that of the first test it fails.
 */
#include "clan/sightingrow.h"

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>

namespace veldmap::clan {

namespace {

bool Integer(const ColumnValue& v, std::int64_t& out) {
  if (v.type != ColumnValue::Type::kInteger) return false;
  out = v.integer;
  return true;
}

// The range is tested while the number is still 64 bits wide: 4294967297 is refused here, where a
// bare cast would make it 1.
bool Integer32(const ColumnValue& v, std::int32_t& out) {
  std::int64_t wide = 0;
  if (!Integer(v, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  out = static_cast<std::int32_t>(wide);
  return true;
}

bool IsBytes(const ColumnValue& v, bool blobToo) {
  return v.type == ColumnValue::Type::kText || (blobToo && v.type == ColumnValue::Type::kBlob);
}

}  // namespace

bool DecodeSighting(const SightingRow& row, Sighting& s, SkipCount& skipped) {
  const ColumnValue& player = row[0];
  const ColumnValue& device = row[1];
  const ColumnValue& text = row[7];
  std::int64_t layer = 0;
  // The chain stops at the first mismatch, so a refused row may leave some fields of `s` already
  // overwritten.
  const bool typed = IsBytes(player, false) && IsBytes(device, false) &&
                     Integer(row[2], s.sequence) && Integer32(row[3], s.x) &&
                     Integer32(row[4], s.y) && Integer(row[5], layer) &&
                     Integer32(row[6], s.value) && IsBytes(text, true) && Integer(row[8], s.seenAt);
  if (!typed) {
    skipped.Add(Fault::kType);
    return false;
  }
  // The lengths before any copy: a text of a megabyte is refused as it stands.
  if (player.bytes.size() > kMaxPlayerBytes) {
    skipped.Add(Fault::kPlayer);
    return false;
  }
  // An exact length, unlike the two upper limits: a shorter id is refused too.
  if (device.bytes.size() != kDeviceIdBytes) {
    skipped.Add(Fault::kDevice);
    return false;
  }
  if (text.bytes.size() > kMaxLineBytes) {
    skipped.Add(Fault::kText);
    return false;
  }
  const std::optional<Layer> known = LayerOfNumber(layer);
  if (!known) {
    skipped.Add(Fault::kLayer);
    return false;
  }
  s.layer = *known;
  // Copies the borrowed bytes, so the sighting outlives the statement's next step.
  s.player.assign(player.bytes);
  s.device.assign(device.bytes);
  s.text.assign(text.bytes);
  const Fault fault = CheckSighting(s);
  if (fault != Fault::kNone) {
    skipped.Add(fault);
    return false;
  }
  return true;
}

ColumnValue SqliteColumn(sqlite3_stmt* st, int i) {
  ColumnValue v;
  // The type first: the accessors below read the value as it is, with no conversion.
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      v.type = ColumnValue::Type::kInteger;
      v.integer = sqlite3_column_int64(st, i);
      break;
    case SQLITE_FLOAT:
      // No number is kept, so 3.0 in an integer column is refused, not rounded.
      v.type = ColumnValue::Type::kReal;
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool isText = sqlite3_column_type(st, i) == SQLITE_TEXT;
      const void* data = isText ? static_cast<const void*>(sqlite3_column_text(st, i))
                                : sqlite3_column_blob(st, i);
      // Asked after the pointer, since fetching text may convert it to UTF-8 and change its
      // length.
      const int size = sqlite3_column_bytes(st, i);
      if (data == nullptr && size != 0) break;  // out of memory: as good as NULL
      v.type = isText ? ColumnValue::Type::kText : ColumnValue::Type::kBlob;
      // An empty blob has a null pointer and size 0: it keeps its type with empty bytes, and so
      // stays distinct from NULL.
      if (size > 0) v.bytes = {static_cast<const char*>(data), static_cast<std::size_t>(size)};
      break;
    }
    default:
      break;
  }
  return v;
}

SightingRow SqliteSightingRow(sqlite3_stmt* st, int first) {
  SightingRow row;
  for (int i = 0; i < kSightingColumnCount; ++i)
    row[static_cast<std::size_t>(i)] = SqliteColumn(st, first + i);
  return row;
}

}  // namespace veldmap::clan
