#include "clan/newest.h"

#include <algorithm>
#include <tuple>

#include "model/tmap.h"

namespace veldmap::clan {

NewestSightings::NewestSightings() : entries_(kLocations) {}

NewestSightings::NewestSightings(const ClanView& view) : NewestSightings() {
  view.ForEachNewest([this](const Sighting& s) { Note(s); });
}

std::uint32_t NewestSightings::Intern(const std::string& player) {
  // Sightings come in runs of one player: the last one is tried before the table.
  if (!players_.empty() && players_[lastPlayer_] == player) return lastPlayer_;
  const auto [it, made] =
      playerNumbers_.try_emplace(player, static_cast<std::uint32_t>(players_.size()));
  if (made) players_.push_back(player);
  lastPlayer_ = it->second;
  return it->second;
}

bool NewestSightings::Newer(std::int64_t seenAt, std::uint32_t player, const Entry& held) const {
  if (held.seenAt < 0) return true;
  if (seenAt != held.seenAt) return seenAt > held.seenAt;
  return player != held.player && players_[player] > players_[held.player];
}

void NewestSightings::Note(const Sighting& s) {
  if (!InGrid(s.x, s.y) || s.seenAt < 0) return;
  Entry& held = entries_[static_cast<std::size_t>(Index(s.x, s.y))];
  // The player is interned only for a sighting that may win: most of a replay does not.
  if (held.seenAt > s.seenAt) return;
  const std::uint32_t player = Intern(s.player);
  if (Newer(s.seenAt, player, held)) held = {s.seenAt, player};
}

std::optional<NewestSeen> NewestSightings::Seen(std::int32_t x, std::int32_t y) const {
  if (!InGrid(x, y)) return std::nullopt;
  const Entry& held = entries_[static_cast<std::size_t>(Index(x, y))];
  if (held.seenAt < 0) return std::nullopt;
  return NewestSeen{players_[held.player], held.seenAt};
}

std::vector<std::int64_t> NewestSightings::SeenAtGrid() const {
  std::vector<std::int64_t> grid(entries_.size());
  std::transform(entries_.begin(), entries_.end(), grid.begin(),
                 [](const Entry& e) { return e.seenAt; });
  return grid;
}

std::vector<NewsItem> NewestSightings::NewsSince(std::string_view player,
                                                 std::int64_t since) const {
  std::vector<int> found;
  for (int i = 0; i < kLocations; ++i) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.seenAt >= 0 && e.seenAt >= since && players_[e.player] != player) found.push_back(i);
  }
  std::sort(found.begin(), found.end(), [this](int a, int b) {
    const Entry& ea = entries_[static_cast<std::size_t>(a)];
    const Entry& eb = entries_[static_cast<std::size_t>(b)];
    return std::forward_as_tuple(eb.seenAt, players_[eb.player], a) <
           std::forward_as_tuple(ea.seenAt, players_[ea.player], b);
  });
  std::vector<NewsItem> out;
  out.reserve(found.size());
  for (const int i : found) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    out.push_back({IndexX(i), IndexY(i), players_[e.player], e.seenAt});
  }
  return out;
}

}  // namespace veldmap::clan
