/*
 * Prints a loaded map as JSON, one object per line: first the locations that hold something, then
 * a single object with the portal links. The grid walk filters with StoredSomething and formats
 * with AppendLocation into one buffer, which is written out whenever it grows large.
 */
#include <memory>
#include <string>

#include "cli/common.h"

namespace veldmap::cli {

namespace {

// Must test the same layers that AppendLocation writes: a layer missing here would drop locations
// that hold nothing else.
bool StoredSomething(const TMap& map, int x, int y) {
  return map.Ground(x, y) != 0 || map.Buildings(x, y) != 0 || map.Radiation(x, y) != 0 ||
         map.Monsters(x, y) != 0 || map.Barrier(x, y) != 0 || map.RoadLinks(x, y) != 0 ||
         !map.Descriptions(x, y).empty();
}

// Zero layers are written too, and a location without descriptions gets "desc":[], so every line
// has the same keys.
void AppendLocation(const TMap& map, int x, int y, std::string& out) {
  out += "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
  out += ",\"ground\":" + std::to_string(map.Ground(x, y));
  out += ",\"buildings\":" + std::to_string(map.Buildings(x, y));
  out += ",\"radiation\":" + std::to_string(map.Radiation(x, y));
  out += ",\"monsters\":" + std::to_string(map.Monsters(x, y));
  out += ",\"barrier\":" + std::to_string(map.Barrier(x, y));
  out += ",\"roads\":" + std::to_string(map.RoadLinks(x, y));
  out += ",\"desc\":[";
  bool first = true;
  for (std::string_view line : map.Descriptions(x, y)) {
    if (!first) out += ',';
    first = false;
    out += JsonString(std::string(line));
  }
  out += "]}\n";
}

}  // namespace

// dump FILE... [policies]: every location of the stored grid that holds anything, straight from
// storage (outer ring included), then the portal link table.
int RunDump(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine("dump", words, {}, MapWords::kEveryWord);
  if (!args) return kUsage;

  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  // A failed load does not stop the dump; what the map holds is printed and the failure shows in
  // the exit status.
  const bool clean = LoadMaps(*map, args->positional, args->policies, mapFileName);

  std::string out;
  // Both bounds are inclusive, and lines come out ordered by x, then y.
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      if (!StoredSomething(*map, x, y)) continue;
      AppendLocation(*map, x, y, out);
      // Checked after whole locations, so the buffer may pass 1 MiB by part of one line.
      if (out.size() >= (1u << 20)) {
        WriteOut(out);
        out.clear();
      }
    }
  }
  // Printed even without portals, as {"portals":[]}, and goes out with the last of the buffer.
  out += "{\"portals\":[";
  for (std::size_t i = 0; i < map->Portals.size(); ++i) {
    const PortalLink& p = map->Portals[i];
    if (i != 0) out += ',';
    // Source first, then destination: a link from 10, 20 to 30, 40 is [10,20,30,40].
    out += '[' + std::to_string(p.SrcX) + ',' + std::to_string(p.SrcY) + ',' +
           std::to_string(p.DstX) + ',' + std::to_string(p.DstY) + ']';
  }
  out += "]}\n";
  WriteOut(out);
  return Finish(clean);
}

}  // namespace veldmap::cli
