// Loads a version 2 map file (the input after a "QDM" header with version 2), saves the map,
// loads the saved file into a fresh map and checks that the two maps agree in everything the
// format can hold. Saving the second map must give the same bytes again.
//
// What a version 2 file cannot hold, and so may differ:
// - the outer ring's terrain, monsters, barrier, radiation and markers: the first three sections
//   are written through the getters, which give 0 there, and markers and monsters are read
//   through the setters, which leave the ring alone;
// - radiation and barrier levels of 128 or more, which are written as 127;
// - bit 3 of Ground, which no section carries;
// - the highway bit of a location that does not end a roads record (one without direction bits,
//   unless it closes a skip of 127);
// - empty lines and repeated lines of a description, which loading drops;
// - the route marks and the portal link table, which are never saved (the links are rebuilt
//   from the buildings and lines on both sides and compared).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "fuzzsupport.h"
#include "model/tmap.h"

using namespace veldmap;

namespace {

// Locations whose highway bit the writer stores: those that end a roads record.
std::vector<bool> HighwayKept(const TMap& map) {
  std::vector<bool> kept(kLocations, false);
  int k = 0;
  while (k < kLocations) {
    int count = 0;
    while (count < 127 && k + count < kLocations &&
           map.RoadLinks(kMinCoord + (k + count) % kSide, kMinCoord + (k + count) / kSide) == 0) {
      ++count;
    }
    if (k + count >= kLocations) break;
    kept[k + count] = true;
    k += count + 1;
  }
  return kept;
}

void Compare(const TMap& saved, const TMap& loaded) {
  const std::vector<bool> highway = HighwayKept(saved);
  for (int k = 0; k < kLocations; ++k) {
    const int x = kMinCoord + k % kSide;
    const int y = kMinCoord + k / kSide;
    const bool inner = InRange(x, y);
    const int ground = saved.Ground(x, y);
    const int expectGround = (inner ? (ground & 0xF3) : 0) | (highway[k] ? (ground & 4) : 0);
    if (loaded.Ground(x, y) != expectGround) fuzz::Fail("Ground differs");
    const auto level = [inner](int v) { return inner ? std::min(v, 127) : 0; };
    if (loaded.Radiation(x, y) != level(saved.Radiation(x, y))) fuzz::Fail("radiation differs");
    if (loaded.Barrier(x, y) != level(saved.Barrier(x, y))) fuzz::Fail("barrier differs");
    if (loaded.Monsters(x, y) != (inner ? saved.Monsters(x, y) : 0)) {
      fuzz::Fail("monsters differ");
    }
    if (loaded.Buildings(x, y) != saved.Buildings(x, y)) fuzz::Fail("buildings differ");
    if (loaded.RoadLinks(x, y) != saved.RoadLinks(x, y)) fuzz::Fail("direction bits differ");
    if (loaded.Route(x, y) != 0) fuzz::Fail("a route mark was loaded");
    const DescriptionList& savedLines = saved.Descriptions(x, y);
    const DescriptionList& loadedLines = loaded.Descriptions(x, y);
    if ((!savedLines.empty() || !loadedLines.empty()) &&
        loadedLines.Lines() != fuzz::StorableLines(savedLines)) {
      fuzz::Fail("description lines differ");
    }
  }
  if (loaded.Portals != saved.Portals) fuzz::Fail("portal links differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = fuzz::ScratchPath("roundtrip-in.qdm");
  static const std::string first = fuzz::ScratchPath("roundtrip-1.qdm");
  static const std::string second = fuzz::ScratchPath("roundtrip-2.qdm");
  static TMap& a = *new TMap;
  static TMap& b = *new TMap;

  std::string bytes = "QDM\x02";
  bytes.append(reinterpret_cast<const char*>(data), size);
  fuzz::WriteScratch(input, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

  // A file cut short still leaves what was read before the fault; that map must save too.
  fuzz::ResetToEmpty(a);
  std::string fileName;
  (void)LoadFromFile(a, input, TMergeOptions{}, fileName);
  a.Modified = true;
  if (SaveToFile(a, first, fileName)) fuzz::Fail("saving failed");
  if (a.Modified || fileName != first) fuzz::Fail("a save left the map marked or misnamed");

  fuzz::ResetToEmpty(b);
  if (LoadFromFile(b, first, TMergeOptions{}, fileName)) fuzz::Fail("the saved file does not load");
  a.BuildPortalLinks();
  b.BuildPortalLinks();
  Compare(a, b);

  if (SaveToFile(b, second, fileName)) fuzz::Fail("saving the reloaded map failed");
  if (fuzz::ReadScratch(first) != fuzz::ReadScratch(second)) {
    fuzz::Fail("saving the reloaded map gave other bytes");
  }
  return 0;
}
