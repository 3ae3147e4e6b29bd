#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// One layer in file order: the sections below then run over contiguous bytes.
class FileOrderLayer {
 public:
  // Copies `layer` into file order, each value passed through `keep(value, inner)`. A layer with
  // nothing in it is not walked.
  template <typename Keep>
  void Fill(const std::uint8_t* layer, Keep keep) {
    if (LayerIsEmpty(layer)) {
      data_ = Zeros();
      return;
    }
    // Kept from save to save: a fresh buffer each time would cost more than the copy.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kLocations);
    std::memset(buffer_.get(), 0, kLocations);  // keep(0, ...) is 0 for every layer
    // Storage row by storage row (one x each), eight locations at a time, so that the empty
    // stretches of a sparse map cost little; a storage row is a column of the file.
    std::uint8_t* out = buffer_.get();
    for (int row = 0; row < kSide; ++row) {
      const std::uint8_t* from = layer + static_cast<std::size_t>(row) * kSide;
      const bool innerRow = row != 0 && row != kSide - 1;
      for (int col = 0; col < kSide; col += 8) {
        const int end = std::min(col + 8, kSide);
        // Whole words are read with a fixed-size copy, which the checked build keeps inline.
        std::uint64_t w = from[col];
        if (end - col == 8) std::memcpy(&w, from + col, 8);
        if (w == 0) continue;
        for (int c = col; c < end; ++c) {
          const bool inner = innerRow && c != 0 && c != kSide - 1;
          out[static_cast<std::size_t>(c) * kSide + row] = keep(from[c], inner);
        }
      }
    }
    data_ = buffer_.get();
  }
  const std::uint8_t* data() const { return data_; }

 private:
  static const std::uint8_t* Zeros() {
    static const auto* zeros = new std::uint8_t[kLocations]();
    return zeros;
  }
  std::unique_ptr<std::uint8_t[]> buffer_;
  const std::uint8_t* data_ = nullptr;
};

// The layers as the file holds them: terrain, monsters, barrier and radiation through the
// getters (nothing on the ring; levels above what the file holds become the largest it does
// hold), buildings, direction bits and markers from storage.
struct FileLayers {
  FileOrderLayer terrain, monsters, barrier, radiation, buildings, links, markers;

  void Fill(const TMap& map) {
    const auto level = [](std::uint8_t v, bool inner) {
      return static_cast<std::uint8_t>(inner ? std::min<int>(v, kMaxStoredLevel) : 0);
    };
    const auto getter = [](std::uint8_t v, bool inner) {
      return static_cast<std::uint8_t>(inner ? v : 0);
    };
    const auto stored = [](std::uint8_t v, bool) { return v; };
    terrain.Fill(map.GroundData(), [](std::uint8_t v, bool inner) {
      return static_cast<std::uint8_t>(inner ? v & 3 : 0);
    });
    monsters.Fill(map.MonstersData(), getter);
    barrier.Fill(map.BarrierData(), level);
    radiation.Fill(map.RadiationData(), level);
    buildings.Fill(map.BuildingsData(), stored);
    links.Fill(map.RoadLinksData(), stored);
    markers.Fill(map.GroundData(),
                 [](std::uint8_t v, bool) { return static_cast<std::uint8_t>(v >> 4); });
  }
};

// Length of the run of bytes equal to `v[k]` from `k` on, at most `limit`, never past the grid.
int SameRun(const std::uint8_t* v, int k, int limit) {
  const int end = std::min(kLocations, k + limit);
  const std::uint8_t value = v[k];
  const std::uint64_t wide = 0x0101010101010101ULL * value;
  int i = k + 1;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, v + i, 8);
    if (w != wide) break;
  }
  while (i < end && v[i] == value) ++i;
  return i - k;
}

// Length of the run of zeros from `k` on, at most `limit`, never past the grid.
int ZeroRun(const std::uint8_t* v, int k, int limit) {
  return k < kLocations && limit > 0 && v[k] == 0 ? SameRun(v, k, limit) : 0;
}

// The run-length sections are put together in memory and handed to the writer whole: in checked
// builds a call per byte costs more than the rest of the save. No section takes more than two
// bytes a location and two more.
constexpr std::size_t kSectionCapacity = 2 * static_cast<std::size_t>(kLocations) + 16;

std::string_view Bytes(const std::uint8_t* begin, const std::uint8_t* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

// Terrain: one byte per run of 1..64 locations.
std::uint8_t* WriteTerrain(const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* terrain = layers.terrain.data();
  for (int k = 0; k < kLocations;) {
    const int code = terrain[k];
    const int len = SameRun(terrain, k, 64);
    *out++ = static_cast<std::uint8_t>((code << 6) | (len - 1));
    k += len;
  }
  return out;
}

// Monsters and barrier: runs of 1..256 locations.
std::uint8_t* WriteMonstersAndBarrier(const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* monsters = layers.monsters.data();
  const std::uint8_t* barrier = layers.barrier.data();
  for (int k = 0; k < kLocations;) {
    const int m = monsters[k];
    const int b = barrier[k];
    const int len = std::min(SameRun(monsters, k, 256), SameRun(barrier, k, 256));
    *out++ = static_cast<std::uint8_t>(m);
    if (len == 1) {
      *out++ = static_cast<std::uint8_t>(b);
    } else {
      *out++ = static_cast<std::uint8_t>(b + 128);
      *out++ = static_cast<std::uint8_t>(len - 2);
    }
    k += len;
  }
  return out;
}

// Radiation: a byte per level, 128 + n for n zero locations.
std::uint8_t* WriteRadiation(const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* level = layers.radiation.data();
  for (int k = 0; k < kLocations;) {
    const int v = level[k];
    if (v != 0) {
      *out++ = static_cast<std::uint8_t>(v);
      ++k;
      const int zeros = ZeroRun(level, k, 127);
      if (zeros > 0) *out++ = static_cast<std::uint8_t>(128 + zeros);
      k += zeros;
    } else {
      const int zeros = ZeroRun(level, k, 127);
      *out++ = static_cast<std::uint8_t>(128 + zeros);
      k += zeros;
    }
  }
  return out;
}

// Buildings: the mask, or 0 and a count of 1..255 empty locations.
std::uint8_t* WriteBuildings(const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* mask = layers.buildings.data();
  for (int k = 0; k < kLocations;) {
    const int b = mask[k];
    if (b != 0) {
      *out++ = static_cast<std::uint8_t>(b);
      ++k;
    } else {
      const int n = ZeroRun(mask, k, 255);
      *out++ = 0;
      *out++ = static_cast<std::uint8_t>(n);
      k += n;
    }
  }
  return out;
}

// Direction and highway bits from storage: skip up to 127 locations without direction bits,
// then store the next location's highway bit and direction bits. When the skip reaches the end
// of the grid a single byte ends the section; when a record ends on the last location, the
// section is already complete and nothing follows it.
std::uint8_t* WriteRoads(const TMap& map, const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* links = layers.links.data();
  const std::uint8_t* ground = map.GroundData();
  for (int k = 0; k < kLocations;) {
    const int skip = ZeroRun(links, k, 127);
    k += skip;
    if (k == kLocations) {
      *out++ = static_cast<std::uint8_t>(2 * skip);
      break;
    }
    const int highway = (ground[Index(FileX(k), FileY(k))] >> 2) & 1;
    *out++ = static_cast<std::uint8_t>(2 * skip + highway);
    *out++ = links[k];
    ++k;
  }
  return out;
}

// Markers: two bytes skip up to 4095 unmarked locations and give the marker of the next one. As
// with the roads, a record ending on the last location ends the section.
std::uint8_t* WriteMarkers(const FileLayers& layers, std::uint8_t* out) {
  const std::uint8_t* markers = layers.markers.data();
  for (int k = 0; k < kLocations;) {
    const int skip = ZeroRun(markers, k, 4095);
    k += skip;
    if (k == kLocations) {
      *out++ = static_cast<std::uint8_t>((skip >> 8) & 0xFF);
      *out++ = static_cast<std::uint8_t>(skip & 0xFF);
      break;
    }
    *out++ = static_cast<std::uint8_t>((markers[k] << 4) | (skip >> 8));
    *out++ = static_cast<std::uint8_t>(skip & 0xFF);
    ++k;
  }
  return out;
}

// Skips of `count` locations without lines, 1..32767 each.
void WriteSkips(fileio::SafeWriter& out, int count) {
  for (; count >= kMaxRecordLines; count -= kMaxRecordLines) {
    WriteBigEndian16(out, kMaxRecordLines);
  }
  if (count > 0) WriteBigEndian16(out, count);
}

// Descriptions from storage: skips of 1..32767 locations without lines, and records of one
// location's lines. A record holds at most 32767 lines; further lines of a location cannot be
// stored (writing the count anyway would make the rest of the file unreadable).
void WriteDescriptions(const TMap& map, fileio::SafeWriter& out) {
  // The described locations, marked in file order.
  std::vector<std::uint64_t> described((kLocations + 63) / 64, 0);
  for (int i = map.NextDescribed(0); i < kLocations; i = map.NextDescribed(i + 1)) {
    const int k = (IndexY(i) - kMinCoord) * kSide + (IndexX(i) - kMinCoord);
    described[static_cast<std::size_t>(k) / 64] |= std::uint64_t{1} << (k % 64);
  }
  int next = 0;  // the first location not yet written
  for (std::size_t w = 0; w < described.size(); ++w) {
    for (std::uint64_t bits = described[w]; bits != 0; bits &= bits - 1) {
      const int k = static_cast<int>(w * 64) + std::countr_zero(bits);
      WriteSkips(out, k - next);
      next = k + 1;
      const DescriptionList& list = map.Descriptions(FileX(k), FileY(k));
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
  }
  WriteSkips(out, kLocations - next);
}

}  // namespace

void WriteVersion2(const TMap& map, fileio::SafeWriter& out) {
  // Each thread that saves keeps its own copies, from one save to the next.
  thread_local FileLayers layers;
  layers.Fill(map);
  thread_local const auto section =
      std::make_unique_for_overwrite<std::uint8_t[]>(kSectionCapacity);
  std::uint8_t* const buffer = section.get();
  out.Write(Bytes(buffer, WriteTerrain(layers, buffer)));
  out.Write(Bytes(buffer, WriteMonstersAndBarrier(layers, buffer)));
  out.Write(Bytes(buffer, WriteRadiation(layers, buffer)));
  out.Write(Bytes(buffer, WriteBuildings(layers, buffer)));
  out.Write(Bytes(buffer, WriteRoads(map, layers, buffer)));
  out.Write(Bytes(buffer, WriteMarkers(layers, buffer)));
  WriteDescriptions(map, out);
}

}  // namespace native

Message SaveToFile(TMap& map, const std::string& fileName, std::string& mapFileName) {
  fileio::SafeWriter out;
  if (Message failure = out.Open(fileName, fileio::Backup::kKeep)) return failure;
  out.Write(std::string_view("QDM\x02", 4));
  native::WriteVersion2(map, out);
  if (Message failure = out.Commit()) return failure;
  mapFileName = fileName;
  map.Modified = false;
  return std::nullopt;
}

}  // namespace veldmap
