#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clan/sighting.h"
#include "clan/view.h"

namespace veldmap::clan {

// Who saw a location last, and when. The player's name is the table's own: good as long as the
// table lives.
struct NewestSeen {
  std::string_view player;
  std::int64_t seenAt = 0;
  bool operator==(const NewestSeen&) const = default;
};

// A location whose newest sighting is another player's, for "what is new".
struct NewsItem {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string_view player;
  std::int64_t seenAt = 0;
  bool operator==(const NewsItem&) const = default;
};

// For every location of the grid (indexed as the map stores them, Index(x, y)), its newest
// sighting over all layers, lines included, by the order "newest" (CompareAge): only its time and
// its player are kept, each player's name once. Two sightings of one time and one player are the
// same to it, whatever their devices and numbers, so the order's later keys need not be kept.
class NewestSightings {
 public:
  NewestSightings();
  // The newest of every sighting the view holds.
  explicit NewestSightings(const ClanView& view);

  // Takes in one sighting: it becomes its location's newest when it is newer than the one held.
  // A sighting outside the grid is passed over.
  void Note(const Sighting& s);

  std::optional<NewestSeen> Seen(std::int32_t x, std::int32_t y) const;
  // The time of every location's newest sighting, kLocations of them in storage order; -1 where
  // there is none.
  std::vector<std::int64_t> SeenAtGrid() const;
  // The locations whose newest sighting is a player's other than `player` and was seen at or
  // after `since`, newest first (by time, then player; one location after another on a tie).
  std::vector<NewsItem> NewsSince(std::string_view player, std::int64_t since) const;

 private:
  struct Entry {
    std::int64_t seenAt = -1;  // -1: none
    std::uint32_t player = 0;  // the index in players_
  };
  std::uint32_t Intern(const std::string& player);
  // True when (seenAt, player) comes after what `held` holds in the order "newest".
  bool Newer(std::int64_t seenAt, std::uint32_t player, const Entry& held) const;

  std::vector<Entry> entries_;
  std::deque<std::string> players_;  // a deque: the names handed out stay where they are
  std::unordered_map<std::string, std::uint32_t> playerNumbers_;
  std::uint32_t lastPlayer_ = 0;  // the one interned last, tried first
};

}  // namespace veldmap::clan
