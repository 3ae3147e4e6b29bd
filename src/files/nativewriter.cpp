#include <algorithm>
#include <cstring>

#include "files/mapfile.h"
#include "files/nativeformat.h"
#include "io/fileio.h"

namespace veldmap {

namespace native {

namespace {

void WriteBigEndian16(fileio::SafeWriter& out, int value) {
  out.WriteByte(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  out.WriteByte(static_cast<std::uint8_t>(value & 0xFF));
}

// Length of the run of locations from `k` on (at most `limit`, never past the grid) for which
// `same(k)` holds.
template <typename Pred>
int RunLength(int k, int limit, Pred same) {
  int n = 0;
  while (n < limit && k + n < kLocations && same(k + n)) ++n;
  return n;
}

// Terrain through the getter: one byte per run of 1..64 locations.
void WriteTerrain(const TMap& map, fileio::SafeWriter& out) {
  auto terrain = [&map](int k) { return map.GetTerrain(FileX(k), FileY(k)); };
  for (int k = 0; k < kLocations;) {
    const int code = terrain(k);
    const int len = RunLength(k, 64, [&](int i) { return terrain(i) == code; });
    out.WriteByte(static_cast<std::uint8_t>((code << 6) | (len - 1)));
    k += len;
  }
}

// Monsters and barrier through the getters: runs of 1..256 locations. A barrier above what the
// file holds is written as the largest level it does hold, so the file stays decodable.
void WriteMonstersAndBarrier(const TMap& map, fileio::SafeWriter& out) {
  auto monsters = [&map](int k) { return map.GetMonsters(FileX(k), FileY(k)); };
  auto barrier = [&map](int k) {
    return std::min(map.GetBarrier(FileX(k), FileY(k)), kMaxStoredLevel);
  };
  for (int k = 0; k < kLocations;) {
    const int m = monsters(k);
    const int b = barrier(k);
    const int len = RunLength(k, 256, [&](int i) { return monsters(i) == m && barrier(i) == b; });
    out.WriteByte(static_cast<std::uint8_t>(m));
    if (len == 1) {
      out.WriteByte(static_cast<std::uint8_t>(b));
    } else {
      out.WriteByte(static_cast<std::uint8_t>(b + 128));
      out.WriteByte(static_cast<std::uint8_t>(len - 2));
    }
    k += len;
  }
}

// Radiation through the getter: a byte per level, 128 + n for n zero locations. Levels above
// what the file holds are written as the largest it does hold.
void WriteRadiation(const TMap& map, fileio::SafeWriter& out) {
  auto level = [&map](int k) {
    return std::min(map.GetRadiation(FileX(k), FileY(k)), kMaxStoredLevel);
  };
  auto isZero = [&](int i) { return level(i) == 0; };
  for (int k = 0; k < kLocations;) {
    const int v = level(k);
    if (v != 0) {
      out.WriteByte(static_cast<std::uint8_t>(v));
      ++k;
      const int zeros = RunLength(k, 127, isZero);
      if (zeros > 0) out.WriteByte(static_cast<std::uint8_t>(128 + zeros));
      k += zeros;
    } else {
      const int zeros = RunLength(k, 127, isZero);
      out.WriteByte(static_cast<std::uint8_t>(128 + zeros));
      k += zeros;
    }
  }
}

// Buildings from storage: the mask, or 0 and a count of 1..255 empty locations.
void WriteBuildings(const TMap& map, fileio::SafeWriter& out) {
  auto mask = [&map](int k) { return map.Buildings(FileX(k), FileY(k)); };
  for (int k = 0; k < kLocations;) {
    const int b = mask(k);
    if (b != 0) {
      out.WriteByte(static_cast<std::uint8_t>(b));
      ++k;
    } else {
      const int n = RunLength(k, 255, [&](int i) { return mask(i) == 0; });
      out.WriteByte(0);
      out.WriteByte(static_cast<std::uint8_t>(n));
      k += n;
    }
  }
}

// Direction and highway bits from storage: skip up to 127 locations without direction bits,
// then store the next location's highway bit and direction bits. When the skip reaches the end
// of the grid a single byte ends the section; when a record ends on the last location, the
// section is already complete and nothing follows it.
void WriteRoads(const TMap& map, fileio::SafeWriter& out) {
  auto links = [&map](int k) { return map.RoadLinks(FileX(k), FileY(k)); };
  for (int k = 0; k < kLocations;) {
    const int skip = RunLength(k, 127, [&](int i) { return links(i) == 0; });
    k += skip;
    if (k == kLocations) {
      out.WriteByte(static_cast<std::uint8_t>(2 * skip));
      break;
    }
    const int highway = (map.Ground(FileX(k), FileY(k)) >> 2) & 1;
    out.WriteByte(static_cast<std::uint8_t>(2 * skip + highway));
    out.WriteByte(links(k));
    ++k;
  }
}

// Markers from storage: two bytes skip up to 4095 unmarked locations and give the marker of the
// next one. As with the roads, a record ending on the last location ends the section.
void WriteMarkers(const TMap& map, fileio::SafeWriter& out) {
  auto marker = [&map](int k) { return map.Ground(FileX(k), FileY(k)) >> 4; };
  for (int k = 0; k < kLocations;) {
    const int skip = RunLength(k, 4095, [&](int i) { return marker(i) == 0; });
    k += skip;
    if (k == kLocations) {
      WriteBigEndian16(out, skip);
      break;
    }
    out.WriteByte(static_cast<std::uint8_t>((marker(k) << 4) | (skip >> 8)));
    out.WriteByte(static_cast<std::uint8_t>(skip & 0xFF));
    ++k;
  }
}

// Descriptions from storage: skips of 1..32767 locations without lines, and records of one
// location's lines. A record holds at most 32767 lines; further lines of a location cannot be
// stored (writing the count anyway would make the rest of the file unreadable).
void WriteDescriptions(const TMap& map, fileio::SafeWriter& out) {
  int skip = 0;
  for (int k = 0; k < kLocations; ++k) {
    const DescriptionList& list = map.Descriptions(FileX(k), FileY(k));
    if (list.empty()) {
      if (++skip == kMaxRecordLines) {
        WriteBigEndian16(out, skip);
        skip = 0;
      }
      continue;
    }
    if (skip > 0) WriteBigEndian16(out, skip);
    skip = 0;
    const std::string& lines = list.Buffer();  // every line followed by its 0 byte
    if (list.size() <= static_cast<std::size_t>(kMaxRecordLines)) {
      WriteBigEndian16(out, 0x8000 | static_cast<int>(list.size()));
      out.Write(lines);
    } else {
      WriteBigEndian16(out, 0x8000 | kMaxRecordLines);
      std::size_t end = 0;
      for (int i = 0; i < kMaxRecordLines; ++i) end = lines.find('\0', end) + 1;
      out.Write(std::string_view(lines).substr(0, end));
    }
  }
  if (skip > 0) WriteBigEndian16(out, skip);
}

}  // namespace

void WriteVersion2(const TMap& map, fileio::SafeWriter& out) {
  WriteTerrain(map, out);
  WriteMonstersAndBarrier(map, out);
  WriteRadiation(map, out);
  WriteBuildings(map, out);
  WriteRoads(map, out);
  WriteMarkers(map, out);
  WriteDescriptions(map, out);
}

}  // namespace native

Message SaveToFile(TMap& map, const std::string& fileName, std::string& mapFileName) {
  fileio::SafeWriter out;
  if (Message failure = out.Open(fileName)) return failure;
  out.Write(std::string_view("QDM\x02", 4));
  native::WriteVersion2(map, out);
  if (Message failure = out.Commit()) return failure;
  mapFileName = fileName;
  map.Modified = false;
  return std::nullopt;
}

}  // namespace veldmap
