#include "fuzzsupport.h"

#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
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

// The sample map's layers and lines, taken once.
struct Snapshot {
  std::vector<std::uint8_t> layers[6];
  std::vector<std::pair<int, std::vector<std::string>>> lines;
};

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

const Snapshot& Sample() {
  static const Snapshot* snapshot = [] {
    auto* s = new Snapshot;
    auto map = std::make_unique<TMap>();
    test::FillSampleMap(*map);
    for (int i = 0; i < 6; ++i) s->layers[i].assign(Layer(*map, i), Layer(*map, i) + kLocations);
    DescriptionList* lists = &map->Descriptions(kMinCoord, kMinCoord);
    for (int k = 0; k < kLocations; ++k) {
      if (!lists[k].empty()) s->lines.emplace_back(k, lists[k].Lines());
    }
    return s;
  }();
  return *snapshot;
}

void Reset(TMap& map, const Snapshot* sample) {
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* layer = Layer(map, i);
    if (sample) {
      std::copy(sample->layers[i].begin(), sample->layers[i].end(), layer);
    } else {
      std::fill(layer, layer + kLocations, std::uint8_t{0});
    }
  }
  std::fill(map.RouteData(), map.RouteData() + kLocations, 0);
  DescriptionList* lists = &map.Descriptions(kMinCoord, kMinCoord);
  for (int k = 0; k < kLocations; ++k) {
    if (!lists[k].empty()) lists[k].Clear();
  }
  if (sample) {
    for (const auto& [k, lines] : sample->lines) {
      for (const auto& line : lines) lists[k].Add(line);
    }
  }
  map.Portals.clear();
  map.Modified = false;
}

}  // namespace

bool EqualsSample(TMap& map) {
  const Snapshot& sample = Sample();
  for (int i = 0; i < 6; ++i) {
    if (!std::equal(sample.layers[i].begin(), sample.layers[i].end(), Layer(map, i))) {
      return false;
    }
  }
  DescriptionList* lists = &map.Descriptions(kMinCoord, kMinCoord);
  std::size_t described = 0;
  for (int k = 0; k < kLocations; ++k) described += lists[k].empty() ? 0 : 1;
  if (described != sample.lines.size()) return false;
  for (const auto& [k, lines] : sample.lines) {
    if (lists[k].Lines() != lines) return false;
  }
  return true;
}

void ResetToSample(TMap& map) {
  Reset(map, &Sample());
}

void ResetToEmpty(TMap& map) {
  Reset(map, nullptr);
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

void CheckSaveAndReload(TMap& map) {
  static const std::string path = ScratchPath("resave.qdm");
  static TMap& reloaded = *new TMap;
  std::string fileName;
  if (SaveToFile(map, path, fileName)) Fail("saving failed");
  ResetToEmpty(reloaded);
  if (LoadFromFile(reloaded, path, TMergeOptions{}, fileName)) {
    Fail("the saved file does not load");
  }
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      if (reloaded.Buildings(x, y) != map.Buildings(x, y)) Fail("buildings differ after a save");
      if (reloaded.RoadLinks(x, y) != map.RoadLinks(x, y)) {
        Fail("direction bits differ after a save");
      }
      const DescriptionList& before = map.Descriptions(x, y);
      const DescriptionList& after = reloaded.Descriptions(x, y);
      if ((!before.empty() || !after.empty()) && after.Lines() != StorableLines(before)) {
        Fail("description lines differ after a save");
      }
    }
  }
}

void Fail(const char* what) {
  std::fprintf(stderr, "veldmap fuzz property broken: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace veldmap::fuzz
