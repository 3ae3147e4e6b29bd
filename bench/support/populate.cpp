/*
 * Overwrites the whole grid with varied but repeatable values: the generator starts from a fixed
 * seed, so each call writes the same data.
 */
#include "support/populate.h"

#include <cstdint>
#include <string>

namespace veldmap::bench {

void FillFullyPopulated(TMap& map) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // The low eight bits are dropped below because, modulo a power of two, they repeat within 256
    // steps.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      const std::uint32_t r = next();
      // For r = 100 the low bits give 4 and the high half 12 % 15 + 1 = 13, so 212.
      map.Ground(x, y) =
          static_cast<std::uint8_t>(((r & 3) | (r & 4)) | (((r >> 3) % 15 + 1) << 4));
      map.RoadLinks(x, y) = static_cast<std::uint8_t>(next() | 1);
      map.Barrier(x, y) = static_cast<std::uint8_t>(next() % 126);
      map.Radiation(x, y) = static_cast<std::uint8_t>(next() % 126 + 1);
      map.Buildings(x, y) = static_cast<std::uint8_t>(next() % 255 + 1);
      map.Monsters(x, y) = static_cast<std::uint8_t>(next() % 255 + 1);
      DescriptionList& d = map.Descriptions(x, y);
      d.Clear();
      for (int k = 0; k < 3; ++k) {
        d.Add("Location " + std::to_string(x) + "/" + std::to_string(y) + " line " +
              std::to_string(k) + " about forty characters");
      }
    }
  }
}

}  // namespace veldmap::bench
