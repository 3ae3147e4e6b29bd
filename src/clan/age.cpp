#include "clan/age.h"

#include <algorithm>
#include <cstddef>

#include "model/tmap.h"

namespace veldmap::clan {

std::uint8_t AgeClass(std::int64_t seenAt, std::int64_t now) {
  // Compared as a count of whole days would round; the age in milliseconds is compared with each
  // bound instead. A sighting from the future is no older than one of now.
  const std::int64_t age = seenAt >= now ? 0 : now - seenAt;
  std::uint8_t ageClass = 1;
  for (const std::int64_t days : kAgeClassDays) {
    if (age < days * kMillisPerDay) return ageClass;
    ++ageClass;
  }
  return ageClass;
}

std::vector<std::uint8_t> AgeClasses(const std::vector<std::int64_t>& newestSeenAt,
                                     std::int64_t now) {
  std::vector<std::uint8_t> classes(kLocations, 0);
  const std::size_t n = std::min<std::size_t>(newestSeenAt.size(), kLocations);
  for (std::size_t i = 0; i < n; ++i) {
    if (newestSeenAt[i] >= 0) classes[i] = AgeClass(newestSeenAt[i], now);
  }
  return classes;
}

std::vector<std::int64_t> NewestSeenAt(const ClanView& view) {
  std::vector<std::int64_t> newest(kLocations, -1);
  // The view holds valid sightings only: every location lies inside the grid, and every time is
  // at least 0.
  view.ForEachNewest([&](const Sighting& s) {
    std::int64_t& at = newest[static_cast<std::size_t>(Index(s.x, s.y))];
    at = std::max(at, s.seenAt);
  });
  return newest;
}

}  // namespace veldmap::clan
