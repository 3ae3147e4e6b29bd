/*
 * Folds sightings into the newest one per key, so that arrival order does not matter. Apply checks
 * a sighting, compares it with the stamp held under its key and stores a new stamp only if it
 * wins. The readers find a stamp through Cell or lines_ and join it with its key to make a
 * Sighting again. A stamp's `who` has meaning only with the who_ table of its own view. Table
 * numbers are kept one higher than the index, so 0 means none and must be ruled out before any
 * lookup.
 */
#include "clan/view.h"

#include <algorithm>
#include <utility>

namespace veldmap::clan {

namespace {

// Gives an ordering as an int, so that a comparison can return on the first field that differs and
// fall through on 0.
int Sign(std::strong_ordering order) {
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

ClanView::ClanView(ClanView&& other) noexcept {
  *this = std::move(other);
}

// The counters are reset along with the containers: a lastWho_ left behind in `other` would make
// its next Intern read past the end of the emptied who_. The clear calls are needed because a
// moved-from container has no promised content. whoKey_ stays, as Intern overwrites it before use.
ClanView& ClanView::operator=(ClanView&& other) noexcept {
  if (this == &other) return *this;
  who_ = std::move(other.who_);
  whoNumbers_ = std::move(other.whoNumbers_);
  lastWho_ = std::exchange(other.lastWho_, 0);
  tileOf_ = std::move(other.tileOf_);
  tiles_ = std::move(other.tiles_);
  cells_ = std::exchange(other.cells_, 0);
  lines_ = std::move(other.lines_);
  skipped_ = std::exchange(other.skipped_, 0);
  other.who_.clear();
  other.whoNumbers_.clear();
  other.tileOf_.clear();
  other.tiles_.clear();
  other.lines_.clear();
  return *this;
}

// The location must be in range. With x and y at 2 and 5 above the minimum, the result is 2 *
// kGridSide + 5; SightingOf undoes this by division and remainder.
ClanView::Spot ClanView::SpotOf(std::int32_t x, std::int32_t y) {
  return static_cast<Spot>((x - kMinSightingCoord) * kGridSide + (y - kMinSightingCoord));
}

// Finds the stamp in two steps, tile then cell. Column 10 and row 3 lie in tile slot 1 *
// kTilesPerSide + 0, and inside that tile at (2 * 8 + 3) * 6 = 114 plus the layer number. Apply
// computes the same indexes, so the two must change together.
const ClanView::Stamp* ClanView::Cell(std::int32_t x, std::int32_t y, Layer layer) const {
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord || layer == Layer::kLine || tileOf_.empty()) {
    return nullptr;
  }
  const int layerNumber = static_cast<int>(layer);
  if (layerNumber < 0 || layerNumber >= kValueLayerCount) return nullptr;
  const int col = x - kMinSightingCoord;
  const int row = y - kMinSightingCoord;
  const std::uint16_t tile =
      tileOf_[static_cast<std::size_t>(col / kTileSide * kTilesPerSide + row / kTileSide)];
  if (tile == 0) return nullptr;
  const Stamp& cell = tiles_[tile - 1][static_cast<std::size_t>(
      ((col % kTileSide) * kTileSide + row % kTileSide) * kValueLayerCount + layerNumber)];
  // A tile is made whole, so it also has cells that nothing has been written to.
  return cell.who == 0 ? nullptr : &cell;
}

// Gives the number of the sighting's player and device, adding the pair when it is new. Numbers
// follow first arrival and entries are not removed, so stamps stay good while who_ grows.
std::uint32_t ClanView::Intern(const Sighting& s) {
  // Rows mostly come in long runs of one device.
  if (lastWho_ != 0) {
    const Who& last = who_[lastWho_ - 1];
    if (last.player == s.player && last.device == s.device) return lastWho_;
  }
  whoKey_.assign(s.player);
  // The separator keeps the pair "ab", "c" apart from "a", "bc".
  whoKey_.push_back('\n');
  whoKey_.append(s.device);
  const auto [it, added] =
      whoNumbers_.try_emplace(whoKey_, static_cast<std::uint32_t>(who_.size() + 1));
  if (added) who_.push_back({s.player, s.device});
  lastWho_ = it->second;
  return lastWho_;
}

// May add to who_, so Apply calls it just for a sighting it is about to store.
ClanView::Stamp ClanView::StampOf(const Sighting& s) {
  return {s.seenAt, s.sequence, Intern(s), s.value};
}

// Orders by time, player, device and then sequence, so at equal times player "b" with sequence 2
// is newer than player "a" with sequence 9. The value takes no part: a repeated sighting gives 0
// and Apply leaves the held stamp alone. `t` must not be empty.
int ClanView::Compare(const Sighting& s, const Stamp& t) const {
  if (s.seenAt != t.seenAt) return s.seenAt < t.seenAt ? -1 : 1;
  const Who& who = who_[t.who - 1];
  if (const int c = Sign(std::string_view(s.player) <=> std::string_view(who.player))) return c;
  if (const int c = Sign(std::string_view(s.device) <=> std::string_view(who.device))) return c;
  return Sign(s.sequence <=> t.sequence);
}

int ClanView::Compare(const Stamp& a, const Stamp& b) const {
  if (a.seenAt != b.seenAt) return a.seenAt < b.seenAt ? -1 : 1;
  // Equal numbers mean equal names, which saves the string comparisons. Unequal numbers say
  // nothing about age order, since they depend on which pair arrived first.
  if (a.who != b.who) {
    const Who& first = who_[a.who - 1];
    const Who& second = who_[b.who - 1];
    if (const int c = Sign(std::string_view(first.player) <=> std::string_view(second.player))) {
      return c;
    }
    if (const int c = Sign(std::string_view(first.device) <=> std::string_view(second.device))) {
      return c;
    }
  }
  return Sign(a.sequence <=> b.sequence);
}

bool ClanView::Same(const Stamp& a, const ClanView& other, const Stamp& b) const {
  // Two empty stamps are equal and an empty one differs from a filled one; past these checks both
  // have a who_ entry to look up.
  if ((a.who == 0) != (b.who == 0)) return false;
  if (a.who == 0) return true;
  if (a.seenAt != b.seenAt || a.sequence != b.sequence || a.value != b.value) return false;
  const Who& mine = who_[a.who - 1];
  const Who& theirs = other.who_[b.who - 1];
  return mine.player == theirs.player && mine.device == theirs.device;
}

Sighting ClanView::SightingOf(const Stamp& t, Spot spot, Layer layer, std::string_view text) const {
  const Who& who = who_[t.who - 1];
  return {who.player,
          who.device,
          t.sequence,
          static_cast<std::int32_t>(spot / kGridSide) + kMinSightingCoord,
          static_cast<std::int32_t>(spot % kGridSide) + kMinSightingCoord,
          layer,
          t.value,
          std::string(text),
          t.seenAt};
}

void ClanView::Apply(const Sighting& s) {
  // This must come before the indexing below, which checks neither the coordinates nor the layer
  // again.
  if (!IsValid(s)) {
    ++skipped_;
    return;
  }
  if (s.layer != Layer::kLine) {
    // The table of tiles is made at the first value-layer sighting, so a view of lines alone does
    // without it.
    if (tileOf_.empty()) tileOf_.assign(static_cast<std::size_t>(kTilesPerSide * kTilesPerSide), 0);
    const int col = s.x - kMinSightingCoord;
    const int row = s.y - kMinSightingCoord;
    std::uint16_t& tile =
        tileOf_[static_cast<std::size_t>(col / kTileSide * kTilesPerSide + row / kTileSide)];
    if (tile == 0) {
      tiles_.emplace_back();
      // The size after the insertion is the new index plus one. It fits the 16-bit number only
      // while kTilesPerSide squared stays below 65536.
      tile = static_cast<std::uint16_t>(tiles_.size());
    }
    Stamp& cell = tiles_[tile - 1][static_cast<std::size_t>(
        ((col % kTileSide) * kTileSide + row % kTileSide) * kValueLayerCount +
        static_cast<int>(s.layer))];
    // The empty case goes first because Compare needs a filled stamp. Only this case raises
    // cells_; a newer sighting replaces a stamp without changing the count.
    if (cell.who == 0) {
      ++cells_;
      cell = StampOf(s);
    } else if (Compare(s, cell) > 0) {
      cell = StampOf(s);
    }
    return;
  }
  const Spot spot = SpotOf(s.x, s.y);
  // Looking up by LineRef avoids copying the text when the line is already held.
  auto it = lines_.find(LineRef{spot, s.text});
  if (it == lines_.end()) {
    it = lines_.emplace(LineKey{spot, s.text}, LineState{StampOf(s), {}}).first;
  } else if (Compare(s, it->second.newest) > 0) {
    it->second.newest = StampOf(s);
  }
  LineState& state = it->second;
  // `first` moves towards older sightings, independently of `newest`. If "present" at time 10 and
  // "absent" at 20 are followed by a late "present" from time 5, `newest` stays at 20 and `first`
  // goes back to 5.
  if (s.value == 1 && (state.first.who == 0 || Compare(s, state.first) < 0)) {
    state.first = StampOf(s);
  }
}

std::optional<Sighting> ClanView::Newest(std::int32_t x, std::int32_t y, Layer layer) const {
  const Stamp* cell = Cell(x, y, layer);
  if (cell == nullptr) return std::nullopt;
  return SightingOf(*cell, SpotOf(x, y), layer, {});
}

std::optional<std::int32_t> ClanView::Value(std::int32_t x, std::int32_t y, Layer layer) const {
  const Stamp* cell = Cell(x, y, layer);
  if (cell == nullptr) return std::nullopt;
  return cell->value;
}

std::optional<Sighting> ClanView::NewestLine(std::int32_t x, std::int32_t y,
                                             std::string_view text) const {
  // SpotOf would turn a location out of range into another one's number: the lowest x with y one
  // above the maximum gives the spot of the next x at the lowest y.
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord) {
    return std::nullopt;
  }
  const auto it = lines_.find(LineRef{SpotOf(x, y), text});
  if (it == lines_.end()) return std::nullopt;
  return SightingOf(it->second.newest, it->first.spot, Layer::kLine, it->first.text);
}

std::optional<std::int32_t> ClanView::LineValue(std::int32_t x, std::int32_t y,
                                                std::string_view text) const {
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord) {
    return std::nullopt;
  }
  const auto it = lines_.find(LineRef{SpotOf(x, y), text});
  if (it == lines_.end()) return std::nullopt;
  return it->second.newest.value;
}

std::vector<std::string> ClanView::Lines(std::int32_t x, std::int32_t y) const {
  std::vector<std::string> out;
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord) {
    return out;
  }
  const Spot spot = SpotOf(x, y);
  std::vector<const std::pair<const LineKey, LineState>*> present;
  // An empty text sorts before any other, so the walk starts at the location's first line and ends
  // where the spot changes.
  for (auto it = lines_.lower_bound(LineRef{spot, {}});
       it != lines_.end() && it->first.spot == spot; ++it) {
    // A line made absent stays in lines_ with value 0, so it has to be filtered out here.
    if (it->second.newest.value == 1) present.push_back(&*it);
  }
  if (present.size() > 1) {
    // A line present now was made present at least once, so `first` is held.
    std::sort(present.begin(), present.end(), [&](const auto* a, const auto* b) {
      const int c = Compare(a->second.first, b->second.first);
      // Lines whose first stamps compare equal are ordered by text, which gives replicas the same
      // list.
      return c != 0 ? c < 0 : a->first.text < b->first.text;
    });
  }
  out.reserve(present.size());
  for (const auto* line : present) out.push_back(line->first.text);
  return out;
}

bool ClanView::HoldsLines(std::int32_t x, std::int32_t y) const {
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord) {
    return false;
  }
  const Spot spot = SpotOf(x, y);
  const auto it = lines_.lower_bound(LineRef{spot, {}});
  return it != lines_.end() && it->first.spot == spot;
}

// Walks the grid and lines_ side by side in one pass, which works because the loops visit spots in
// the rising order that the map is sorted by.
std::vector<std::pair<std::int32_t, std::int32_t>> ClanView::Locations() const {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  auto line = lines_.begin();
  for (std::int32_t x = kMinSightingCoord; x <= kMaxSightingCoord; ++x) {
    for (std::int32_t y = kMinSightingCoord; y <= kMaxSightingCoord; ++y) {
      bool held = false;
      for (int layer = 0; layer < kValueLayerCount && !held; ++layer) {
        held = Cell(x, y, static_cast<Layer>(layer)) != nullptr;
      }
      const Spot spot = SpotOf(x, y);
      // Runs even when a value layer has already settled `held`. An iterator left on this spot
      // would match no later location, and their lines would be missed.
      if (line != lines_.end() && line->first.spot == spot) {
        held = true;
        while (line != lines_.end() && line->first.spot == spot) ++line;
      }
      if (held) out.emplace_back(x, y);
    }
  }
  return out;
}

void ClanView::ForEachNewest(const std::function<void(const Sighting& s)>& visit) const {
  // Without value cells the walk over the whole grid is skipped.
  if (cells_ != 0) {
    for (std::int32_t x = kMinSightingCoord; x <= kMaxSightingCoord; ++x) {
      for (std::int32_t y = kMinSightingCoord; y <= kMaxSightingCoord; ++y) {
        for (const Layer layer : kValueLayers) {
          if (const Stamp* cell = Cell(x, y, layer))
            visit(SightingOf(*cell, SpotOf(x, y), layer, {}));
        }
      }
    }
  }
  for (const auto& [key, state] : lines_) {
    visit(SightingOf(state.newest, key.spot, Layer::kLine, key.text));
  }
}

// Compares what the views hold, not how they store it: tile and `who` numbers depend on arrival
// order and may differ between equal views. Skipped sightings do not count.
bool ClanView::operator==(const ClanView& other) const {
  if (cells_ != other.cells_ || lines_.size() != other.lines_.size()) return false;
  if (cells_ != 0) {
    static const Tile kEmpty{};
    // Both views have the same nonzero cells_ here, so both tile tables exist and have the same
    // length.
    for (std::size_t t = 0; t < tileOf_.size(); ++t) {
      const Tile& mine = tileOf_[t] == 0 ? kEmpty : tiles_[tileOf_[t] - 1];
      const Tile& theirs = other.tileOf_[t] == 0 ? kEmpty : other.tiles_[other.tileOf_[t] - 1];
      // Both are kEmpty, so neither view has written to this tile.
      if (&mine == &theirs) continue;
      for (std::size_t i = 0; i < mine.size(); ++i) {
        if (!Same(mine[i], other, theirs[i])) return false;
      }
    }
  }
  // Both maps have the same size and sort order, so equal views match entry by entry and `theirs`
  // cannot run past the end.
  auto theirs = other.lines_.begin();
  for (const auto& [key, state] : lines_) {
    if (key.spot != theirs->first.spot || key.text != theirs->first.text ||
        !Same(state.newest, other, theirs->second.newest) ||
        !Same(state.first, other, theirs->second.first)) {
      return false;
    }
    ++theirs;
  }
  return true;
}

}  // namespace veldmap::clan
