/*
 * Encodes a map and its later changes as checksummed records in a journal file, and rebuilds the
 * map from such a file. A record is a 4-byte payload length, a kind byte, the payload and a 4-byte
 * CRC; a journal is the magic, a header record, then bases, parts of lines and single locations.
 * The Append functions encode into strings that JournalWriter queues under its mutex; once Create
 * has started its thread, that thread seals, writes and syncs them in batches. StaleJournal finds
 * journals that nobody holds locked, and ReadJournal replays their records in order up to the
 * first bad one.
 */
#include "files/recovery.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/nativeformat.h"
#include "io/fileio.h"
#include "model/descriptionlist.h"

namespace veldmap::recovery {
namespace {

// CRC-32 table for the low-bit-first form, worked out at compile time. Entry 128 shows the steps:
// seven shifts bring it down to 1, and the eighth finds the low bit set and leaves 0xEDB88320.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

// The layers a map file keeps, in the order a base record holds them.
template <typename Map>
auto Layers(Map& map) {
  // The order is part of the file format: AppendWholeOrLayers and AppendLocation write in it,
  // ReadBase and ReadLocation read in it. A const map gives pointers for encoding, a mutable one
  // gives targets for replay.
  return std::array{map.GroundData(),   map.BuildingsData(), map.RadiationData(),
                    map.MonstersData(), map.BarrierData(),   map.RoadLinksData()};
}
// Must equal the number of pointers in Layers: ReadLocation indexes that array up to this count
// and reads this many value bytes.
constexpr std::size_t kLayerCount = 6;

// Shifts fix the byte order whatever the machine's own is: 0x0102 is stored as 02 01 00 00, which
// Cursor::Get32 reverses.
void Put32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}
void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Opens a record of `kind` at the end of `out`; Close fills in its length and checksum.
std::size_t Open(std::string& out, RecordKind kind) {
  // An offset rather than a pointer, since the string may move its storage as the payload grows.
  // The 0 length holds the place that Close overwrites.
  const std::size_t start = out.size();
  Put32(out, 0);
  out.push_back(static_cast<char>(kind));
  return start;
}
// The checksum is left 0 unless `seal`: the journal's thread seals what the window's thread
// encoded (SealRecords), so a large record costs that thread no more than a copy.
void Close(std::string& out, std::size_t start, bool seal) {
  // The 5 bytes taken off are the length field and the kind byte, so the stored length counts the
  // payload alone. The checksum covers the kind as well, hence payload + 1 from start + 4.
  const std::size_t payload = out.size() - start - 5;
  const auto length = static_cast<std::uint32_t>(payload);
  for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (8 * i));
  Put32(out, seal ? Crc32(out.data() + start + 4, payload + 1) : 0);
}

// Reads little-endian values from a payload; every read checks the bounds.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Get32(std::uint32_t& v) {
    // pos_ is at most the size, so this subtraction cannot wrap; adding 4 to pos_ and comparing
    // would be open to overflow for the large lengths that Take gets.
    if (bytes_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    }
    pos_ += 4;
    return true;
  }
  bool Get64(std::uint64_t& v) {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    // If the high half is missing, the low half has already been consumed. That does no harm here
    // because the callers reject the whole record on a failed read.
    if (!Get32(lo) || !Get32(hi)) return false;
    v = lo | (std::uint64_t{hi} << 32);
    return true;
  }
  bool Get8(std::uint8_t& v) {
    if (pos_ == bytes_.size()) return false;
    v = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
  }
  // Hands out a view into the payload without copying, so it is valid only as long as the
  // journal's bytes are.
  bool Take(std::size_t n, std::string_view& out) {
    if (bytes_.size() - pos_ < n) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The byte count goes first because the buffer holds 0 bytes of its own and so cannot be ended by
// one.
void PutLines(std::string& out, const std::string& buffer) {
  Put32(out, static_cast<std::uint32_t>(buffer.size()));
  out.append(buffer);
}

// Refills a description list from its raw buffer (every line followed by a 0 byte).
void SetLines(TMap& map, int index, std::string_view buffer) {
  const std::int32_t x = IndexX(index);
  const std::int32_t y = IndexY(index);
  // Nothing stored and nothing to store, so the list is left alone. An empty buffer for a location
  // that has lines goes on and clears them.
  if (buffer.empty() && map.Descriptions(x, y).empty()) return;
  DescriptionList& list = map.Descriptions(x, y);
  list.Clear();
  while (!buffer.empty()) {
    // The bytes "a", 0, 0 give two lines, "a" and an empty one. A last line without its 0 byte is
    // still added, and then the loop ends.
    const std::size_t end = buffer.find('\0');
    list.Add(buffer.substr(0, end));
    if (end == std::string_view::npos) break;
    buffer.remove_prefix(end + 1);
  }
}

// Reads the fields in the order AppendHeader writes them: 30 fixed bytes, then the path. Bytes
// left over make the record invalid. On failure `header` may be partly filled, and the caller
// drops it.
bool ReadHeader(std::string_view payload, JournalHeader& header) {
  Cursor in(payload);
  std::uint8_t exists = 0;
  std::uint8_t crcKnown = 0;
  std::uint64_t modified = 0;
  std::uint32_t length = 0;
  std::string_view path;
  if (!in.Get32(header.pid) || !in.Get8(exists) || !in.Get64(header.file.size) ||
      !in.Get64(modified) || !in.Get8(crcKnown) || !in.Get32(header.file.crc) ||
      !in.Get32(length) || !in.Take(length, path) || !in.AtEnd()) {
    return false;
  }
  header.file.exists = exists != 0;
  header.file.crcKnown = crcKnown != 0;
  header.file.modifiedNs = static_cast<std::int64_t>(modified);
  header.mapPath = std::string(path);
  return true;
}

// Replaces the whole map, so a later base overrides everything replayed before it. A failure can
// leave the map half filled, which is why ReadJournal then discards it. A base in parts has the
// same layout with a count of 0 described locations.
bool ReadBase(std::string_view payload, TMap& map) {
  Cursor in(payload);
  std::string_view layer;
  map.Clear();
  for (std::uint8_t* target : Layers(map)) {
    std::uint8_t stored = 0;
    // The flag is 0 or 1; any other value means the bytes are not a layer list in the expected
    // form.
    if (!in.Get8(stored) || stored > 1) return false;
    if (stored == 0) continue;  // the cleared map holds 0 there
    if (!in.Take(kLocations, layer)) return false;
    std::memcpy(target, layer.data(), kLocations);
  }
  std::uint32_t described = 0;
  if (!in.Get32(described)) return false;
  for (std::uint32_t k = 0; k < described; ++k) {
    std::uint32_t index = 0;
    std::uint32_t length = 0;
    std::string_view lines;
    if (!in.Get32(index) || index >= kLocations || !in.Get32(length) || !in.Take(length, lines)) {
      return false;
    }
    SetLines(map, static_cast<int>(index), lines);
  }
  return in.AtEnd();
}

// A part of a base's lines: it must begin where the last part ended.
bool ReadLines(std::string_view payload, TMap& map, int& linesUpTo) {
  Cursor in(payload);
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t described = 0;
  if (!in.Get32(from) || !in.Get32(to) || !in.Get32(described)) return false;
  // The parts must join without gap or overlap, and each must advance. After a whole base
  // linesUpTo is kLocations, so no part can pass: `to` would have to lie beyond the grid.
  if (from != static_cast<std::uint32_t>(linesUpTo) || to <= from || to > kLocations) return false;
  for (std::uint32_t k = 0; k < described; ++k) {
    std::uint32_t index = 0;
    std::uint32_t length = 0;
    std::string_view lines;
    // A location outside the part's own range is refused, so a part cannot change lines that
    // another part covers.
    if (!in.Get32(index) || index < from || index >= to || !in.Get32(length) ||
        !in.Take(length, lines)) {
      return false;
    }
    SetLines(map, static_cast<int>(index), lines);
  }
  linesUpTo = static_cast<int>(to);
  return in.AtEnd();
}

// Parses and checks the entire payload before touching the map. ReadJournal keeps the map when
// such a record fails, so a half-applied location would stay in the result.
bool ReadLocation(std::string_view payload, TMap& map) {
  Cursor in(payload);
  std::uint32_t index = 0;
  std::array<std::uint8_t, kLayerCount> values{};
  std::uint32_t length = 0;
  std::string_view lines;
  if (!in.Get32(index) || index >= kLocations) return false;
  for (std::uint8_t& v : values) {
    if (!in.Get8(v)) return false;
  }
  if (!in.Get32(length) || !in.Take(length, lines) || !in.AtEnd()) return false;
  const auto layers = Layers(map);
  for (std::size_t i = 0; i < kLayerCount; ++i) layers[i][index] = values[i];
  SetLines(map, static_cast<int>(index), lines);
  return true;
}

}  // namespace

// Can be chained: the inversion on entry undoes the one on exit, so passing the result for one
// block as `crc` for the next gives the checksum of both together. The first block starts from 0,
// as in ChecksumOf.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// A path that cannot be examined, or that is not a regular file, gives the default identity. The
// checksum is not computed here; ChecksumFile adds it.
FileIdentity StatFile(const std::string& path) {
  FileIdentity identity;
  sys::FileInfo info;
  if (sys::Stat(path, info) || info.type != sys::FileType::kRegular) return identity;
  identity.exists = true;
  identity.size = info.size;
  identity.modifiedNs = info.modifiedNs;
  return identity;
}

// Gives no value if the file cannot be opened, is not regular or fails during reading. `seen`
// receives size and time from the open file, so they belong to the bytes being read even if the
// path is replaced meanwhile.
std::optional<std::uint32_t> ChecksumOf(const std::string& path, FileIdentity* seen) {
  sys::File file;
  if (file.Open(path, sys::File::Access::kRead)) return std::nullopt;
  sys::FileInfo info;
  std::optional<std::uint32_t> result;
  if (!file.Info(info) && info.type == sys::FileType::kRegular) {
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    const sys::Failure failed = file.ReadWhole([&](std::string_view block) {
      crc = Crc32(block.data(), block.size(), crc);
      total += block.size();
    });
    // A total other than the size asked for beforehand means the file grew or shrank during the
    // read, so the checksum would match neither state.
    if (!failed && total == info.size) result = crc;
    if (seen != nullptr) {
      seen->exists = true;
      seen->size = info.size;
      seen->modifiedNs = info.modifiedNs;
    }
  }
  return result;
}

// Adds a checksum to an identity taken earlier, but only if size and time are still the same.
// Otherwise the checksum would describe newer contents than the identity does, and crcKnown stays
// false.
void ChecksumFile(const std::string& path, FileIdentity& identity) {
  identity.crcKnown = false;
  if (!identity.exists) return;
  FileIdentity seen;
  const std::optional<std::uint32_t> crc = ChecksumOf(path, &seen);
  if (!crc || seen.size != identity.size || seen.modifiedNs != identity.modifiedNs) return;
  identity.crc = *crc;
  identity.crcKnown = true;
}

// Compares contents, not times: a file rewritten with the same bytes still matches. A file missing
// then and now matches too, while one whose checksum was never learned does not. The size goes
// first because it spares reading the file.
bool FileStillMatches(const std::string& path, const FileIdentity& identity) {
  const FileIdentity now = StatFile(path);
  if (now.exists != identity.exists) return false;
  if (!now.exists) return true;
  if (now.size != identity.size || !identity.crcKnown) return false;
  const std::optional<std::uint32_t> crc = ChecksumOf(path, nullptr);
  return crc && *crc == identity.crc;
}

// ReadHeader takes these fields in the same order and refuses extra bytes, so both must change
// together.
void AppendHeader(const JournalHeader& header, std::string& out, bool seal) {
  const std::size_t start = Open(out, RecordKind::kHeader);
  Put32(out, header.pid);
  out.push_back(header.file.exists ? 1 : 0);
  Put64(out, header.file.size);
  Put64(out, static_cast<std::uint64_t>(header.file.modifiedNs));
  out.push_back(header.file.crcKnown ? 1 : 0);
  Put32(out, header.file.crc);
  Put32(out, static_cast<std::uint32_t>(header.mapPath.size()));
  out.append(header.mapPath);
  Close(out, start, seal);
}

namespace {

// Shared body of the two base forms. Without lines the loop below starts at kLocations and does
// not run, leaving a count of 0 for AppendLines records to follow up.
void AppendWholeOrLayers(const TMap& map, std::string& out, bool seal, bool withLines) {
  const std::size_t start = Open(out, withLines ? RecordKind::kBase : RecordKind::kBaseInParts);
  for (const std::uint8_t* layer : Layers(map)) {
    // A layer that holds nothing is one byte: a fresh map's base costs next to nothing.
    const bool empty = native::LayerIsEmpty(layer);
    out.push_back(empty ? 0 : 1);
    if (!empty) out.append(reinterpret_cast<const char*>(layer), kLocations);
  }
  // The number of described locations is known only after the loop, so its place is kept here and
  // filled in afterwards.
  const std::size_t countAt = out.size();
  Put32(out, 0);
  std::uint32_t described = 0;
  for (int i = withLines ? map.NextDescribed(0) : kLocations; i < kLocations;
       i = map.NextDescribed(i + 1)) {
    Put32(out, static_cast<std::uint32_t>(i));
    PutLines(out, map.Descriptions(IndexX(i), IndexY(i)).Buffer());
    ++described;
  }
  for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<char>(described >> (8 * i));
  Close(out, start, seal);
}

}  // namespace

void AppendBase(const TMap& map, std::string& out, bool seal) {
  AppendWholeOrLayers(map, out, seal, true);
}

void AppendBaseInParts(const TMap& map, std::string& out, bool seal) {
  AppendWholeOrLayers(map, out, seal, false);
}

// Writes the lines of the described locations from `from` on and returns where the next part must
// start; kLocations means the base is complete. After AppendBaseInParts, call it from 0 and pass
// each result back until then. Do not call it with kLocations: ReadLines refuses a part that does
// not advance.
int AppendLines(const TMap& map, int from, std::size_t budget, std::string& out, bool seal) {
  const std::size_t start = Open(out, RecordKind::kLines);
  Put32(out, static_cast<std::uint32_t>(from));
  const std::size_t toAt = out.size();
  Put32(out, 0);
  Put32(out, 0);
  const std::size_t first = out.size();
  std::uint32_t described = 0;
  int to = kLocations;
  for (int i = map.NextDescribed(from); i < kLocations; i = map.NextDescribed(i + 1)) {
    Put32(out, static_cast<std::uint32_t>(i));
    PutLines(out, map.Descriptions(IndexX(i), IndexY(i)).Buffer());
    ++described;
    // Tested after a location is written, so a part holds at least one if there is one, and may
    // exceed the budget. With a budget of 100 and 60 bytes of lines at locations 5, 9 and 12, each
    // takes 68 bytes: the part ends after 9 and returns 10.
    if (out.size() - first >= budget) {
      to = i + 1;
      break;
    }
  }
  for (int i = 0; i < 4; ++i) {
    out[toAt + i] = static_cast<char>(static_cast<std::uint32_t>(to) >> (8 * i));
    out[toAt + 4 + i] = static_cast<char>(described >> (8 * i));
  }
  Close(out, start, seal);
  return to;
}

// Stores the location's full state rather than a difference, so replay simply overwrites and the
// last record for a location wins. An empty line buffer removes its lines.
void AppendLocation(const TMap& map, std::int32_t x, std::int32_t y, std::string& out, bool seal) {
  const std::size_t start = Open(out, RecordKind::kLocation);
  const int index = Index(x, y);
  Put32(out, static_cast<std::uint32_t>(index));
  for (const std::uint8_t* layer : Layers(map)) out.push_back(static_cast<char>(layer[index]));
  PutLines(out, map.Descriptions(x, y).Buffer());
  Close(out, start, seal);
}

// Fills in the checksums of records encoded without them. `records` must begin at a record
// boundary; an incomplete record at the end is left as it is. Sealing a sealed record writes the
// same value again.
void SealRecords(std::string& records) {
  std::size_t at = 0;
  // 9 is the size of a record without payload: length 4, kind 1, checksum 4. With a length of 10
  // the checksum lies at offset 15 and the next record starts at 19.
  while (records.size() - at >= 9) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(records[at + i])) << (8 * i);
    }
    if (records.size() - at - 9 < length) return;
    const std::uint32_t crc = Crc32(records.data() + at + 4, std::size_t{length} + 1);
    const std::size_t crcAt = at + 5 + length;
    for (int i = 0; i < 4; ++i) records[crcAt + i] = static_cast<char>(crc >> (8 * i));
    at = crcAt + 4;
  }
}

// Returns empty contents if the magic or a valid header is absent. After that, the first record
// that does not hold sets `torn` and ends the replay, and what came before is kept as far as it
// forms a whole map. `records` does not count the header.
JournalContents ReadJournal(std::string_view bytes) {
  JournalContents contents;
  if (bytes.substr(0, kJournalMagic.size()) != kJournalMagic) return contents;
  Cursor in(bytes.substr(kJournalMagic.size()));
  std::unique_ptr<TMap> map;
  // Starts as complete, since only a base in parts opens a gap. Such a base sets it to 0 and
  // ReadLines moves it up to kLocations.
  int linesUpTo = kLocations;  // where the lines of a base in parts go on
  while (!in.AtEnd()) {
    std::uint32_t length = 0;
    std::uint8_t kind = 0;
    std::string_view payload;
    std::uint32_t crc = 0;
    // payload.data() - 1 is the kind byte, which lies directly before the payload in the same
    // buffer and is part of the checksum.
    if (!in.Get32(length) || !in.Get8(kind) || !in.Take(length, payload) || !in.Get32(crc) ||
        Crc32(payload.data() - 1, payload.size() + 1) != crc) {
      contents.torn = true;
      break;
    }
    bool whole = false;
    if (!contents.header) {
      JournalHeader header;
      whole = kind == static_cast<std::uint8_t>(RecordKind::kHeader) && ReadHeader(payload, header);
      if (!whole) return contents;  // no header, no journal
      contents.header = std::move(header);
      continue;
    }
    // Lines and locations need a base before them. Without one, or with an unknown kind, no branch
    // runs, `whole` stays false and the replay ends.
    const auto what = static_cast<RecordKind>(kind);
    if (what == RecordKind::kBase || what == RecordKind::kBaseInParts) {
      if (!map) map = std::make_unique<TMap>();
      whole = ReadBase(payload, *map);
      linesUpTo = what == RecordKind::kBase ? kLocations : 0;
    } else if (what == RecordKind::kLines && map) {
      whole = ReadLines(payload, *map, linesUpTo);
    } else if (what == RecordKind::kLocation && map) {
      whole = ReadLocation(payload, *map);
    }
    if (!whole) {
      // A record whose checksum holds but whose content does not: nothing after it is trusted,
      // and a base it began is no map.
      if (what == RecordKind::kBase || what == RecordKind::kBaseInParts) map.reset();
      contents.torn = true;
      break;
    }
    ++contents.records;
  }
  // A base whose lines have not all come is no map.
  if (linesUpTo != kLocations) map.reset();
  if (map) {
    map->BuildPortalLinks();
    map->Modified = false;
  }
  contents.map = std::move(map);
  return contents;
}

// The path's checksum as exactly eight hex digits and a dash, so FindStale can pick out a map's
// journals by name alone. The path is taken as spelled: another spelling of the same file gives
// another prefix.
std::string JournalPrefix(const std::string& mapPath) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", Crc32(mapPath.data(), mapPath.size()));
  return std::string(text, 8) + "-";
}

// The process id keeps programs that edit the same map from using one file name.
std::string JournalName(const std::string& mapPath, std::uint32_t pid) {
  return JournalPrefix(mapPath) + std::to_string(pid) + std::string(kJournalSuffix);
}

// --- JournalWriter ---

JournalWriter::JournalWriter(std::chrono::milliseconds interval) : interval_(interval) {}

// The thread must be joined before the members it uses go. Records still pending are written
// first, since Run leaves its loop only when the queue is empty or a write has failed; Remove, in
// contrast, drops them.
JournalWriter::~JournalWriter() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
}

// The lock is taken before anything is written, because FindStale tells a live journal from a left
// one by it. The header is left to the thread, which has to read the map file for its checksum.
Message JournalWriter::Create(const std::string& path, JournalHeader header) {
  sys::File file;
  if (sys::Failure f = file.Open(path, sys::File::Access::kCreateNew)) {
    return fileio::FailureText(fileio::FileAction::kCreate, path, *f);
  }
  sys::Failure failed = file.TryLock();
  if (!failed) failed = file.WriteAll(kJournalMagic);
  if (failed) {
    (void)file.Close();
    (void)sys::Remove(path);
    return fileio::FailureText(fileio::FileAction::kCreate, path, *failed);
  }
  // Set before the thread starts, which is why Run may use file_, path_ and header_ without the
  // mutex.
  file_ = std::move(file);
  path_ = path;
  header_ = std::move(header);
  thread_ = std::thread([this] { Run(); });
  return std::nullopt;
}

// Takes whole records, sealed or not: Run seals each batch from its first byte. appended_ counts
// all bytes ever queued, and WaitWritten compares it with onDisk_.
void JournalWriter::Append(std::string_view records) {
  {
    std::lock_guard lock(mutex_);
    pending_.append(records);
    appended_ += records.size();
  }
  wake_.notify_one();
}

// Append the records that replace the old journal before this call. The thread also wakes for a
// taken journal alone, and would remove it after a batch without them. The open file moves along,
// so its lock is held until then.
void JournalWriter::RemoveAfterWrite(StaleJournal taken) {
  {
    std::lock_guard lock(mutex_);
    takenOver_.emplace_back(std::move(taken.path_), std::move(taken.file_));
  }
  wake_.notify_one();
}

void JournalWriter::Remove() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // Clearing the queue spares a last write. Journals in takenOver_ stay queued, and the thread
    // still deals with them before it ends.
    pending_.clear();
  }
  wake_.notify_all();
  // The file goes now. A write already under way ends in the removed file, and the thread after
  // it, joined when the writer goes: the caller never waits for the disk.
  if (file_.IsOpen() && !removed_) {
    (void)sys::Remove(path_);
    removed_ = true;
  }
}

// True once everything queued is synced and the taken journals are removed; false on timeout or
// after a write error. busy_ is needed because Run empties takenOver_ before it has removed those
// files.
bool JournalWriter::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, timeout, [this] {
    return error_.has_value() || (onDisk_ == appended_ && takenOver_.empty() && !busy_);
  }) && !error_;
}

// Also true if Create never started the thread. When it is true, the destructor's join has no
// write left to wait for.
bool JournalWriter::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_ || !thread_.joinable();
}

// Counts appended records only; the magic and the header do not make it true.
bool JournalWriter::WroteAnything() const {
  std::lock_guard lock(mutex_);
  return onDisk_ > 0;
}

Message JournalWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// Holds the mutex except while sealing, writing and syncing, so Append does not wait for the disk.
// Each round takes the whole queue as one batch.
void JournalWriter::Run() {
  std::unique_lock lock(mutex_);
  std::optional<std::chrono::steady_clock::time_point> lastWrite;
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !pending_.empty() || !takenOver_.empty(); });
    // At most one write per interval, except the last one before stopping.
    if (lastWrite && !stop_) {
      // Only a stop ends this wait early; an Append during it just adds to the queue. With an
      // interval of 1000 ms, records arriving 200 and 700 ms after a write go out together at
      // 1000.
      wake_.wait_until(lock, *lastWrite + interval_, [this] { return stop_; });
    }
    if (stop_ && pending_.empty() && takenOver_.empty()) break;
    std::string batch;
    batch.swap(pending_);
    // Read under the same lock as the swap, so it covers exactly the bytes in this batch and those
    // before it. Records appended during the write count as not yet on disk.
    const std::uint64_t upTo = appended_;
    const bool needHeader = !headerWritten_;
    auto takenOver = std::move(takenOver_);
    takenOver_.clear();
    busy_ = true;
    lock.unlock();

    bool ok = error_ == std::nullopt;  // only this thread sets it
    SealRecords(batch);
    if (ok && needHeader) {
      JournalHeader header = header_;
      // Reads the whole map file, so it happens here, unlocked, and on a copy of the header.
      ChecksumFile(header.mapPath, header.file);
      std::string first;
      AppendHeader(header, first);
      // The header goes in front of the first records, because ReadJournal accepts nothing before
      // it.
      batch.insert(0, first);
    }
    sys::Failure failed;
    if (ok) {
      failed = file_.WriteAll(batch);
      // The sync must succeed before the old journals are removed below; otherwise a power cut
      // could lose both the old and the new copy.
      if (!failed) failed = file_.SyncData();
      ok = !failed;
    }
    if (ok) {
      // Each file is removed while still open and locked, so no other program can take it for a
      // stale journal in between.
      for (auto& [path, file] : takenOver) {
        (void)sys::Remove(path);
        (void)file.Close();
      }
    }

    lock.lock();
    busy_ = false;
    if (ok) {
      headerWritten_ = true;
      onDisk_ = upTo;
    } else {
      if (!error_ && failed)
        error_ = fileio::FailureText(fileio::FileAction::kWrite, path_, *failed);
      headerWritten_ = true;
      // Kept: nothing replaced them.
      for (auto& entry : takenOver) takenOver_.push_back(std::move(entry));
    }
    lastWrite = std::chrono::steady_clock::now();
    written_.notify_all();
    if (!ok) {
      // A journal that cannot be written is given up; the program goes on without it.
      pending_.clear();
      // After a failure the thread stays until it is told to stop, so Finished does not turn true
      // before that.
      if (!stop_) {
        wake_.wait(lock, [this] { return stop_; });
      }
      break;
    }
  }
  finished_ = true;  // the lock is held here
}

// --- StaleJournal ---

StaleJournal::StaleJournal(std::string path, sys::File file, std::int64_t modifiedNs)
    : path_(std::move(path)), file_(std::move(file)), modifiedNs_(modifiedNs) {}

namespace {

// The journals in `folder` whose names begin with `prefix` that no running program holds,
// newest first, each locked by this program.
std::vector<StaleJournal> FindStale(const std::string& folder, const std::string& prefix) {
  // A folder that cannot be listed gives an empty result, and a file that cannot be opened, locked
  // or examined is passed over. The lock moves into the result with the file, so another program
  // searching meanwhile skips it.
  std::vector<StaleJournal> found;
  std::vector<std::string> names;
  if (sys::ListFolder(folder, names)) return found;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix) || !name.ends_with(kJournalSuffix)) continue;
    std::string path = folder + "/" + name;
    sys::File file;
    if (file.Open(path, sys::File::Access::kRead)) continue;
    sys::FileInfo info;
    // A running program holds its journal locked.
    if (file.TryLock() || file.Info(info) || info.type != sys::FileType::kRegular) continue;
    found.emplace_back(std::move(path), std::move(file), info.modifiedNs);
  }
  std::sort(found.begin(), found.end(), [](const StaleJournal& a, const StaleJournal& b) {
    return a.modifiedNs() > b.modifiedNs();
  });
  return found;
}

}  // namespace

std::vector<StaleJournal> StaleJournal::Find(const std::string& folder,
                                             const std::string& mapPath) {
  return FindStale(folder, JournalPrefix(mapPath));
}

std::vector<StaleJournal> StaleJournal::FindAll(const std::string& folder) {
  return FindStale(folder, "");
}

// Reads just the start of the file, so many journals can be listed without replaying them. `more`
// tells whether anything follows the header record, that is, whether there may be a map to
// recover.
std::optional<JournalHeader> StaleJournal::Header(bool* more) const {
  if (more != nullptr) *more = false;
  // The magic, then the header record: its length, its kind, its payload and its checksum.
  constexpr std::size_t kLead = kJournalMagic.size() + 5;
  constexpr std::uint32_t kLongestHeader = 1u << 20;
  std::string bytes(kLead, '\0');
  std::size_t got = 0;
  if (file_.ReadAt(0, bytes.data(), kLead, got) || got != kLead) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[kJournalMagic.size() + i]))
              << (8 * i);
  }
  // The length comes from the file and is not yet checked by the checksum; the limit of 1 MiB
  // keeps a damaged one from asking for a huge buffer.
  if (length > kLongestHeader) return std::nullopt;
  // The 4 is the checksum. A 20-byte path makes a payload of 50, so 54 bytes are read after the
  // lead.
  const std::size_t rest = length + 4;
  bytes.resize(kLead + rest);
  if (file_.ReadAt(kLead, bytes.data() + kLead, rest, got) || got != rest) return std::nullopt;
  // These bytes hold the magic and one record, so this checks the checksum and yields a header
  // without a map.
  JournalContents contents = ReadJournal(bytes);
  if (contents.header && more != nullptr) {
    sys::FileInfo info;
    *more = !file_.Info(info) && info.size > bytes.size();
  }
  return std::move(contents.header);
}

JournalContents StaleJournal::Read() const {
  std::string bytes;
  // A read that fails midway leaves what came before it, as a journal cut short there.
  (void)file_.ReadWhole([&bytes](std::string_view block) { bytes.append(block); });
  return ReadJournal(bytes);
}

void StaleJournal::Remove() {
  (void)sys::Remove(path_);
}

Message StaleJournal::MoveTo(const std::string& newPath) {
  if (sys::Failure f = sys::Rename(path_, newPath)) {
    return fileio::FailureText(fileio::FileAction::kRename, path_, *f);
  }
  // Changed only after the rename has worked, so a later Remove or a second MoveTo acts on the
  // name the file really has.
  path_ = newPath;
  return std::nullopt;
}

}  // namespace veldmap::recovery
