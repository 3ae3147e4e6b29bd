#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "model/tmap.h"
#include "text/wholenumber.h"

namespace veldmap {

namespace {

// Destination of the next location key of `rest`, and `rest` moved past it; nothing when the rest
// of the line holds no key that parses, which ends the work on the line.
std::optional<std::pair<std::int32_t, std::int32_t>> NextKey(std::string_view& rest) {
  // Most lines hold no key at all: one search settles them.
  const std::size_t open = rest.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t slash = rest.find('/');
  const std::size_t close = rest.find(']');
  if (slash == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  // A "/" before the "[" (or a "]" before the "/") leaves an empty text, which is no number.
  const std::string_view xText = slash > open ? rest.substr(open + 1, slash - open - 1) : "";
  const std::string_view yText = close > slash ? rest.substr(slash + 1, close - slash - 1) : "";
  const auto x = ParseWholeNumber(TrimBlanks(xText));
  const auto y = ParseWholeNumber(TrimBlanks(yText));
  if (!x || !y) return std::nullopt;
  rest.remove_prefix(close + 1);
  return std::pair{*x, *y};
}

}  // namespace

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
        const auto key = NextKey(rest);
        if (!key) break;
        const std::uint64_t packed = (std::uint64_t{static_cast<std::uint32_t>(key->first)} << 32) |
                                     static_cast<std::uint32_t>(key->second);
        if (seen.insert(packed).second) Portals.push_back({x, y, key->first, key->second});
      }
    }
  }
}

}  // namespace veldmap
