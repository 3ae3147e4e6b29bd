#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "clan/sighting.h"

namespace veldmap::clan {

// The clan's view: for each location and value layer its newest sighting, and for each location
// and line text the newest sighting of that text with the oldest that ever made it present.
// Every replica that applied the same sightings, in any order and as often as it liked, holds the
// same view. Built from one player's sightings alone, it is that player's own latest word.
class ClanView {
 public:
  // Takes in a sighting; one that is not valid is skipped and counted.
  void Apply(const Sighting& s);
  std::size_t Skipped() const { return skipped_; }

  // The newest sighting of a value layer at a location, or null when there is none.
  const Sighting* Newest(std::int32_t x, std::int32_t y, Layer layer) const;
  // The newest sighting of one line's text at a location, or null.
  const Sighting* NewestLine(std::int32_t x, std::int32_t y, const std::string& text) const;
  // The texts of a location whose newest sighting says "present", in the order in which each was
  // first made present.
  std::vector<std::string> Lines(std::int32_t x, std::int32_t y) const;
  // True when any sighting of a line of the location is held, present or absent.
  bool HoldsLines(std::int32_t x, std::int32_t y) const;

  // Every location with any sighting, in order of x, then y.
  std::vector<std::pair<std::int32_t, std::int32_t>> Locations() const;
  // Every newest sighting: one per location and value layer, one per location and line text.
  std::vector<const Sighting*> NewestAll() const;

  bool Empty() const { return values_.empty() && lines_.empty(); }
  // Equal views: the same newest sightings and the same orders of lines.
  bool operator==(const ClanView& other) const;

 private:
  struct LineState {
    Sighting newest;
    std::optional<Sighting> firstPresent;  // the oldest sighting that said "present"
    bool operator==(const LineState&) const = default;
  };
  std::map<std::tuple<std::int32_t, std::int32_t, Layer>, Sighting> values_;
  std::map<std::tuple<std::int32_t, std::int32_t, std::string>, LineState> lines_;
  std::size_t skipped_ = 0;
};

}  // namespace veldmap::clan
