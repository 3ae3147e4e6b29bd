#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/locationkey.h"
#include "model/tmap.h"
#include "text/wholenumber.h"

namespace veldmap {

void TMap::BuildPortalLinks() {
  Portals.clear();
  // Destinations already taken from the portal being read. Entries of different portals never
  // coincide, so one set per portal keeps the table free of duplicates without a linear search.
  std::unordered_set<std::uint64_t> seen;
  // Only a portal with lines names destinations, so the walk goes over the described locations,
  // in storage order: x outer, y inner, as the scan order of the table asks.
  for (int i = NextDescribed(0); i < kLocations; i = NextDescribed(i + 1)) {
    if ((buildings_[i] & kPortal) == 0) continue;
    // Every key opens with a "[": one search of the whole list settles most portals.
    const std::string& lines = ListAt(i).Buffer();
    if (std::memchr(lines.data(), '[', lines.size()) == nullptr) continue;
    const std::int32_t x = IndexX(i);
    const std::int32_t y = IndexY(i);
    seen.clear();
    for (std::string_view line : ListAt(i)) {
      std::string_view rest = line;
      while (!rest.empty()) {
        const auto key = NextLocationKey(rest);
        if (!key) break;
        const std::uint64_t packed = (std::uint64_t{static_cast<std::uint32_t>(key->first)} << 32) |
                                     static_cast<std::uint32_t>(key->second);
        if (seen.insert(packed).second) Portals.push_back({x, y, key->first, key->second});
      }
    }
  }
}

}  // namespace veldmap
