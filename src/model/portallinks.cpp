#include <cstdint>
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
  const std::size_t open = rest.find('[');
  const std::size_t slash = rest.find('/');
  const std::size_t close = rest.find(']');
  if (open == std::string_view::npos || slash == std::string_view::npos ||
      close == std::string_view::npos) {
    return std::nullopt;
  }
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
  for (std::int32_t x = kMinCoord; x <= kMaxCoord; ++x) {
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      if (HasBuildings(x, y, kPortal) == 0) continue;
      seen.clear();
      for (std::string_view line : Descriptions(x, y)) {
        std::string_view rest = line;
        while (!rest.empty()) {
          const auto key = NextKey(rest);
          if (!key) break;
          const std::uint64_t packed =
              (std::uint64_t{static_cast<std::uint32_t>(key->first)} << 32) |
              static_cast<std::uint32_t>(key->second);
          if (seen.insert(packed).second) Portals.push_back({x, y, key->first, key->second});
        }
      }
    }
  }
}

}  // namespace veldmap
