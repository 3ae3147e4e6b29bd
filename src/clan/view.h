#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clan/sighting.h"

namespace veldmap::clan {

// The clan's view: for each location and value layer its newest sighting, and for each location
// and line text the newest sighting of that text with the oldest that ever made it present.
// Every replica that applied the same sightings, in any order and as often as it liked, holds the
// same view. Built from one player's sightings alone, it is that player's own latest word.
//
// A view of the whole world holds about 900,000 sightings, so it keeps no Sighting: each
// (player, device) is kept once in a table and named by its number there, the value layers are
// fixed-size cells in tiles of the grid made as they are first written, and a line's text is
// kept once, as its key. The sightings are made again when asked for.
class ClanView {
 public:
  ClanView() = default;
  ClanView(const ClanView&) = default;
  ClanView& operator=(const ClanView&) = default;
  // A view moved from is empty.
  ClanView(ClanView&& other) noexcept;
  ClanView& operator=(ClanView&& other) noexcept;
  ~ClanView() = default;

  // Takes in a sighting; one that is not valid is skipped and counted.
  void Apply(const Sighting& s);
  std::size_t Skipped() const { return skipped_; }

  // The newest sighting of a value layer at a location, or nothing when there is none.
  std::optional<Sighting> Newest(std::int32_t x, std::int32_t y, Layer layer) const;
  // Its value alone (no sighting made).
  std::optional<std::int32_t> Value(std::int32_t x, std::int32_t y, Layer layer) const;
  // The newest sighting of one line's text at a location, or nothing.
  std::optional<Sighting> NewestLine(std::int32_t x, std::int32_t y, std::string_view text) const;
  // Its value alone: 1 present, 0 absent.
  std::optional<std::int32_t> LineValue(std::int32_t x, std::int32_t y,
                                        std::string_view text) const;
  // The texts of a location whose newest sighting says "present", in the order in which each was
  // first made present.
  std::vector<std::string> Lines(std::int32_t x, std::int32_t y) const;
  // True when any sighting of a line of the location is held, present or absent.
  bool HoldsLines(std::int32_t x, std::int32_t y) const;

  // Every location with any sighting, in order of x, then y.
  std::vector<std::pair<std::int32_t, std::int32_t>> Locations() const;
  // Every newest sighting, each made for the call: one per location and value layer in order of
  // x, y and layer, then one per location and line text in order of x, y and text.
  void ForEachNewest(const std::function<void(const Sighting& s)>& visit) const;
  // How many newest sightings ForEachNewest gives.
  std::size_t Size() const { return cells_ + lines_.size(); }

  bool Empty() const { return Size() == 0; }
  // Equal views: the same newest sightings and the same orders of lines.
  bool operator==(const ClanView& other) const;

 private:
  // A sighting without its location, layer and text (the key it is kept under says them) and
  // with its player and device as a number in who_.
  struct Stamp {
    std::int64_t seenAt = 0;
    std::int64_t sequence = 0;
    std::uint32_t who = 0;  // 1 + the index in who_; 0 for none
    std::int32_t value = 0;
  };
  struct Who {
    std::string player;
    std::string device;
  };
  // Tiles of kTileSide × kTileSide locations, six value layers each.
  static constexpr int kTileSide = 8;
  static constexpr int kGridSide = kMaxSightingCoord - kMinSightingCoord + 1;
  static constexpr int kTilesPerSide = (kGridSide + kTileSide - 1) / kTileSide;
  static constexpr int kValueLayerCount = 6;
  using Tile = std::array<Stamp, static_cast<std::size_t>(kTileSide* kTileSide* kValueLayerCount)>;
  // A location as one number, in order of x, then y.
  using Spot = std::uint32_t;
  struct LineKey {
    Spot spot = 0;
    std::string text;
  };
  struct LineRef {
    Spot spot = 0;
    std::string_view text;
  };
  struct LineLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return a.spot != b.spot ? a.spot < b.spot
                              : std::string_view(a.text) < std::string_view(b.text);
    }
  };
  struct LineState {
    Stamp newest;
    Stamp first;  // the oldest sighting that said "present"; `who` 0 when none did
  };

  static Spot SpotOf(std::int32_t x, std::int32_t y);
  const Stamp* Cell(std::int32_t x, std::int32_t y, Layer layer) const;
  std::uint32_t Intern(const Sighting& s);
  Stamp StampOf(const Sighting& s);
  // CompareAge of a sighting against a kept one.
  int Compare(const Sighting& s, const Stamp& t) const;
  // CompareAge of two kept ones.
  int Compare(const Stamp& a, const Stamp& b) const;
  // The same sighting in both views (their who_ tables differ).
  bool Same(const Stamp& a, const ClanView& other, const Stamp& b) const;
  Sighting SightingOf(const Stamp& t, Spot spot, Layer layer, std::string_view text) const;

  std::vector<Who> who_;
  std::unordered_map<std::string, std::uint32_t> whoNumbers_;  // player "\n" device -> who
  std::uint32_t lastWho_ = 0;                                  // the last one interned
  std::string whoKey_;                                         // kept for its buffer

  std::vector<std::uint16_t> tileOf_;  // 1 + the index in tiles_ of each tile; 0 for none yet
  std::deque<Tile> tiles_;
  std::size_t cells_ = 0;
  std::map<LineKey, LineState, LineLess> lines_;
  std::size_t skipped_ = 0;
};

}  // namespace veldmap::clan
