#include "fuzzsupport.h"

#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/mapfile.h"
#include "support/samplemap.h"

namespace veldmap::fuzz {

namespace {
std::vector<std::string>& ScratchFiles() {
  static auto* files = new std::vector<std::string>;
  return *files;
}
void RemoveScratchFiles() {
  for (const auto& path : ScratchFiles()) std::remove(path.c_str());
}
}  // namespace

std::string ScratchPath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path shm("/dev/shm");
  const std::filesystem::path dir =
      std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
  if (ScratchFiles().empty()) std::atexit(RemoveScratchFiles);
  std::string path = (dir / ("veldmap-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
  ScratchFiles().push_back(path);
  ScratchFiles().push_back(path + ".bak");  // a save over the file keeps the previous one there
  return path;
}

void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) Fail("cannot write the scratch file");
}

std::string ReadScratch(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::uint32_t InputHash(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t* Layer(TMap& map, int which) {
  switch (which) {
    case 0:
      return &map.Ground(kMinCoord, kMinCoord);
    case 1:
      return &map.Buildings(kMinCoord, kMinCoord);
    case 2:
      return &map.Radiation(kMinCoord, kMinCoord);
    case 3:
      return &map.Monsters(kMinCoord, kMinCoord);
    case 4:
      return &map.Barrier(kMinCoord, kMinCoord);
    default:
      return &map.RoadLinks(kMinCoord, kMinCoord);
  }
}
constexpr int kGround = 0, kBuildings = 1, kRadiation = 2, kMonsters = 3, kBarrier = 4,
              kRoadLinks = 5, kLayers = 6;

bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return std::memcmp(a, b, n) == 0;
}

const DescriptionList& LinesAt(const TMap& map, int index) {
  return map.Descriptions(IndexX(index), IndexY(index));
}

// The sample map's layers and lines, taken once.
struct Snapshot {
  Bytes layers[kLayers];
  std::vector<std::pair<int, std::vector<std::string>>> lines;  // in storage order
};

// Where the inputs meet old values: the first rows of file order (y from -180 on, which a small
// native file covers), the middle of the world (where XML files and most portal keys point) and
// the outer ring's first column, with its portal. Elsewhere the sample is empty, so that saving
// and comparing it costs what it holds.
bool InSampleRegion(int x, int y) {
  return y <= -160 || (std::abs(x) <= 24 && std::abs(y) <= 24) || x == kMinCoord;
}

const Snapshot& Sample() {
  static const Snapshot* snapshot = [] {
    auto* s = new Snapshot;
    auto map = std::make_unique<TMap>();
    test::FillSampleMap(*map);
    for (int i = 0; i < kLocations; ++i) {
      if (InSampleRegion(IndexX(i), IndexY(i))) continue;
      for (int layer = 0; layer < kLayers; ++layer) Layer(*map, layer)[i] = 0;
      map->Descriptions(IndexX(i), IndexY(i)).Clear();
    }
    for (int i = 0; i < kLayers; ++i) {
      s->layers[i].assign(Layer(*map, i), Layer(*map, i) + kLocations);
    }
    for (int k = map->NextDescribed(0); k < kLocations; k = map->NextDescribed(k + 1)) {
      s->lines.emplace_back(k, LinesAt(*map, k).Lines());
    }
    return s;
  }();
  return *snapshot;
}

bool SameLines(const DescriptionList& list, const std::vector<std::string>& lines) {
  if (list.size() != lines.size()) return false;
  auto line = lines.begin();
  for (std::string_view l : list) {
    if (l != *line++) return false;
  }
  return true;
}

}  // namespace

bool EqualsSample(TMap& map) {
  const Snapshot& sample = Sample();
  for (int i = 0; i < kLayers; ++i) {
    if (!SameBytes(sample.layers[i].data(), Layer(map, i), kLocations)) return false;
  }
  // The described locations, walked side by side with the sample's.
  int k = map.NextDescribed(0);
  for (const auto& [index, lines] : sample.lines) {
    if (k != index || !SameLines(LinesAt(map, k), lines)) return false;
    k = map.NextDescribed(k + 1);
  }
  return k == kLocations;
}

void ResetToSample(TMap& map) {
  const Snapshot& sample = Sample();
  for (int i = 0; i < kLayers; ++i) {
    std::memcpy(Layer(map, i), sample.layers[i].data(), kLocations);
  }
  std::memset(map.RouteData(), 0, kLocations * sizeof(std::int32_t));
  // Only lists that differ from the sample's are rewritten: a load that touched few locations
  // costs few rewrites.
  auto next = sample.lines.begin();
  for (int k = map.NextDescribed(0); k < kLocations || next != sample.lines.end();) {
    const int want = next != sample.lines.end() ? next->first : kLocations;
    if (k < want) {
      map.Descriptions(IndexX(k), IndexY(k)).Release();
      k = map.NextDescribed(k + 1);
      continue;
    }
    if (k != want || !SameLines(LinesAt(map, k), next->second)) {
      DescriptionList& list = map.Descriptions(IndexX(want), IndexY(want));
      list.Clear();
      for (const auto& line : next->second) list.Add(line);
    }
    if (k == want) k = map.NextDescribed(k + 1);
    ++next;
  }
  map.Portals.clear();
  map.Modified = false;
}

TMap& NewSampleMap() {
  auto* map = new TMap;
  ResetToSample(*map);
  return *map;
}

void ResetToEmpty(TMap& map) {
  map.Clear();
  map.Portals.clear();
  map.Modified = false;
}

std::vector<std::string> StorableLines(const DescriptionList& list) {
  std::vector<std::string> lines;
  std::unordered_set<std::string_view> seen;
  for (std::string_view line : list) {
    if (line.empty() || !seen.insert(line).second) continue;
    lines.emplace_back(line);
    if (lines.size() == 32767) break;
  }
  return lines;
}

namespace {

// True when `after` holds the storable lines of `before`. The lines `after` has matched so far
// are the ones kept, so a repeat is looked for among them; a long list takes the set instead.
bool HoldsStorableLines(const DescriptionList& before, const DescriptionList& after) {
  if (before.size() > 64) return after.Lines() == StorableLines(before);
  auto next = after.begin();
  for (std::string_view line : before) {
    if (line.empty() || std::find(after.begin(), next, line) != next) continue;
    if (next == after.end() || *next != line) return false;
    ++next;
  }
  return next == after.end();
}

// Calls `differ(index)` for every location where the lines `after` holds are not the storable
// lines of `before`; only the locations described in either map are looked at.
template <typename OnDiffer>
void CompareLines(const TMap& before, const TMap& after, OnDiffer differ) {
  int a = before.NextDescribed(0);
  int b = after.NextDescribed(0);
  while (a < kLocations || b < kLocations) {
    const int k = std::min(a, b);
    // A list of nothing but empty lines stores as no record at all.
    if (!HoldsStorableLines(LinesAt(before, k), LinesAt(after, k))) differ(k);
    if (a == k) a = before.NextDescribed(k + 1);
    if (b == k) b = after.NextDescribed(k + 1);
  }
}

}  // namespace

void CheckSaveAndReload(TMap& map) {
  static const std::string path = ScratchPath("resave.qdm");
  static TMap& reloaded = *new TMap;
  std::string fileName;
  if (SaveToFile(map, path, fileName)) Fail("saving failed");
  // `reloaded` is put back after every check, so it starts empty.
  if (LoadFromFile(reloaded, path, TMergeOptions{}, fileName)) {
    Fail("the saved file does not load");
  }
  if (!SameBytes(Layer(reloaded, kBuildings), Layer(map, kBuildings), kLocations)) {
    Fail("buildings differ after a save");
  }
  if (!SameBytes(Layer(reloaded, kRoadLinks), Layer(map, kRoadLinks), kLocations)) {
    Fail("direction bits differ after a save");
  }
  CompareLines(map, reloaded, [](int) { Fail("description lines differ after a save"); });
  ResetToEmpty(reloaded);
}

namespace {

// ---- the round trip of a version 2 file

// Storage rows are the locations of one x; the ring is x = ±180 and the ends of every row.
constexpr int kRowStart = -179;
constexpr std::size_t kInnerRow = 359;

// True when the inner locations of two layers agree.
bool SameInner(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = kRowStart; x <= 179; ++x) {
    if (!SameBytes(a + Index(x, kRowStart), b + Index(x, kRowStart), kInnerRow)) return false;
  }
  return true;
}

// True when every ring location of the layer holds 0.
bool RingIsZero(const std::uint8_t* layer) {
  static const std::uint8_t zeros[kSide] = {};
  if (!SameBytes(layer + Index(kMinCoord, kMinCoord), zeros, kSide) ||
      !SameBytes(layer + Index(kMaxCoord, kMinCoord), zeros, kSide)) {
    return false;
  }
  for (int x = kRowStart; x <= 179; ++x) {
    if (layer[Index(x, kMinCoord)] != 0 || layer[Index(x, kMaxCoord)] != 0) return false;
  }
  return true;
}

// True when some byte of the layer is `mask`-bit set, looked at eight bytes at a time.
bool AnyBits(const std::uint8_t* layer, std::uint8_t mask) {
  const std::uint64_t wide = 0x0101010101010101ULL * mask;
  std::size_t i = 0;
  for (; i + 8 <= kLocations; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, layer + i, 8);
    if ((w & wide) != 0) return true;
  }
  for (; i < kLocations; ++i) {
    if ((layer[i] & mask) != 0) return true;
  }
  return false;
}

// A file stores what the getters give: nothing on the ring, and levels of at most 127.
bool LevelsKept(const std::uint8_t* saved, const std::uint8_t* loaded) {
  if (!RingIsZero(loaded)) return false;
  if (!AnyBits(saved, 0x80)) return SameInner(saved, loaded);
  for (int x = kRowStart; x <= 179; ++x) {
    for (int y = kRowStart; y <= 179; ++y) {
      const int i = Index(x, y);
      if (loaded[i] != std::min<int>(saved[i], 127)) return false;
    }
  }
  return true;
}

// File position of a storage index: y is the outer loop of the file, x the inner.
int FilePosition(int index) {
  return (IndexY(index) - kMinCoord) * kSide + (IndexX(index) - kMinCoord);
}
int StorageIndex(int position) {
  return Index(kMinCoord + position % kSide, kMinCoord + position / kSide);
}

// Storage indices of the locations whose highway bit the writer stores: those that end a roads
// record, which skips at most 127 locations without direction bits.
std::vector<int> HighwayKept(TMap& map) {
  const std::uint8_t* links = Layer(map, kRoadLinks);
  std::vector<int> roads;  // file positions of locations with direction bits
  for (int i = 0; i < kLocations; ++i) {
    if (i % 8 == 0 && i + 8 <= kLocations) {
      std::uint64_t w;
      std::memcpy(&w, links + i, 8);
      if (w == 0) {
        i += 7;
        continue;
      }
    }
    if (links[i] != 0) roads.push_back(FilePosition(i));
  }
  std::sort(roads.begin(), roads.end());
  std::vector<int> kept;
  auto next = roads.begin();
  for (int k = 0; k < kLocations;) {
    const int road = next != roads.end() ? *next : kLocations;
    const int end = road - k < 127 ? road : k + 127;
    if (end >= kLocations) break;
    kept.push_back(StorageIndex(end));
    if (end == road) ++next;
    k = end + 1;
  }
  return kept;
}

}  // namespace

void CheckRoundTrip(TMap& saved, TMap& loaded) {
  // Ground: markers and terrain inside the ring, the highway bit where a record ends; bit 3 is
  // carried by no section.
  {
    const std::uint8_t* from = Layer(saved, kGround);
    static Bytes& expect = *new Bytes(kLocations);
    std::memcpy(expect.data(), from, kLocations);
    for (std::size_t i = 0; i + 8 <= kLocations; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, &expect[i], 8);
      w &= 0xF3F3F3F3F3F3F3F3ULL;
      std::memcpy(&expect[i], &w, 8);
    }
    for (std::size_t i = kLocations / 8 * 8; i < kLocations; ++i) expect[i] &= 0xF3;
    for (int i = 0; i < kSide; ++i) {
      expect[Index(kMinCoord, kMinCoord + i)] = 0;
      expect[Index(kMaxCoord, kMinCoord + i)] = 0;
      expect[Index(kMinCoord + i, kMinCoord)] = 0;
      expect[Index(kMinCoord + i, kMaxCoord)] = 0;
    }
    for (int i : HighwayKept(saved)) expect[i] |= from[i] & 4;
    if (!SameBytes(expect.data(), Layer(loaded, kGround), kLocations)) Fail("Ground differs");
  }
  if (!LevelsKept(Layer(saved, kRadiation), Layer(loaded, kRadiation))) {
    Fail("radiation differs");
  }
  if (!LevelsKept(Layer(saved, kBarrier), Layer(loaded, kBarrier))) Fail("barrier differs");
  if (!RingIsZero(Layer(loaded, kMonsters)) ||
      !SameInner(Layer(saved, kMonsters), Layer(loaded, kMonsters))) {
    Fail("monsters differ");
  }
  if (!SameBytes(Layer(saved, kBuildings), Layer(loaded, kBuildings), kLocations)) {
    Fail("buildings differ");
  }
  if (!SameBytes(Layer(saved, kRoadLinks), Layer(loaded, kRoadLinks), kLocations)) {
    Fail("direction bits differ");
  }
  {
    static const std::vector<std::int32_t> noRoute(kLocations, 0);
    if (!SameBytes(reinterpret_cast<const std::uint8_t*>(loaded.RouteData()),
                   reinterpret_cast<const std::uint8_t*>(noRoute.data()),
                   kLocations * sizeof(std::int32_t))) {
      Fail("a route mark was loaded");
    }
  }
  CompareLines(saved, loaded, [](int) { Fail("description lines differ"); });
  if (loaded.Portals != saved.Portals) Fail("portal links differ");
}

bool RingIsEmpty(TMap& map) {
  for (int i = 0; i < kLayers; ++i) {
    if (!RingIsZero(Layer(map, i))) return false;
  }
  return true;
}

void Fail(const char* what) {
  std::fprintf(stderr, "veldmap fuzz property broken: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace veldmap::fuzz
