#include "support/samplemap.h"

#include <string>

namespace veldmap::test {

void FillSampleMap(TMap& map) {
  map.Clear();
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const unsigned h = static_cast<unsigned>((x + 180) * 7919 + (y + 180) * 104729) * 2654435761u;
      const unsigned k = h >> 8;
      // About a third of the world is known; the rest stays empty so that both merge paths run.
      if (k % 3 != 0) continue;
      // Bit 3 of Ground stays clear, as every writer of it keeps it.
      map.Ground(x, y) = static_cast<std::uint8_t>((k & 0xF7u));
      map.Buildings(x, y) = static_cast<std::uint8_t>((k >> 3) % 5 == 0 ? (k >> 11) & 0xFF : 0);
      map.Radiation(x, y) = static_cast<std::uint8_t>((k >> 5) % 4 == 0 ? (k >> 13) & 0xFF : 0);
      map.Barrier(x, y) = static_cast<std::uint8_t>((k >> 7) % 3 == 0 ? (k >> 15) & 0xFF : 0);
      map.Monsters(x, y) = static_cast<std::uint8_t>((k >> 9) % 4 == 0 ? (k >> 17) & 0xFF : 0);
      map.RoadLinks(x, y) = static_cast<std::uint8_t>((k >> 2) % 4 == 0 ? (k >> 19) & 0xFF : 0);
      if ((k >> 4) % 41 == 0) {
        DescriptionList& lines = map.Descriptions(x, y);
        lines.Add("\xCF\xEE\xF0\xF2\xE0\xEB \xE2 Home [" + std::to_string(x / 2) + "/" +
                  std::to_string(-y) + "] \xF6\xE5\xED\xE0 5");
        lines.Add("note " + std::to_string(k % 1000));
        if (k % 2 == 0) lines.Add("[1/2] [ 3 / 4 ] Lab \xD8\xEE\xF1\xF1\xE5");
      }
    }
  }
  // A few portals for the link table, one on the outer ring.
  map.Buildings(0, 0) = kPortal | kDome;
  map.Descriptions(0, 0).Add("\xCF\xEE\xF0\xF2\xE0\xEB \xE2 Far [500/20] \xF6\xE5\xED\xE0 1");
  map.Buildings(-180, 7) = kPortal;
  map.Descriptions(-180, 7).Add("[-3/4]");
  map.Modified = false;
}

}  // namespace veldmap::test
