#pragma once

#include <cstdint>
#include <vector>

#include "clan/view.h"

namespace veldmap::clan {

// How old the knowledge of a location is, by its newest sighting: 0 none, then 1..5 for younger
// than a day, a week, a month (30 days), three months (90 days), and older. The views tint every
// location of a class 1..5.
inline constexpr int kAgeClassCount = 5;
inline constexpr std::int64_t kMillisPerDay = 24LL * 60 * 60 * 1000;
// The upper bounds of classes 1..4, in days; class 5 is whatever is older.
inline constexpr std::int64_t kAgeClassDays[kAgeClassCount - 1] = {1, 7, 30, 90};

// The class 1..5 of a newest sighting seen at `seenAt` when the time is `now` (both ms since
// 1970). A sighting dated after `now` (another player's clock ahead of ours) counts as fresh.
std::uint8_t AgeClass(std::int64_t seenAt, std::int64_t now);

// The class of every location, indexed as TMap's Index(x, y) (kLocations entries), from the time
// of each location's newest sighting in the same order: a negative time (no sighting) gives 0.
// Entries past the end of a shorter input are 0.
std::vector<std::uint8_t> AgeClasses(const std::vector<std::int64_t>& newestSeenAt,
                                     std::int64_t now);

// The time of the newest sighting of every location over all its layers and lines, indexed as
// TMap's Index(x, y) (kLocations entries), -1 where the view holds none.
std::vector<std::int64_t> NewestSeenAt(const ClanView& view);

}  // namespace veldmap::clan
