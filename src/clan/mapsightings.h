#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clan/sighting.h"
#include "clan/view.h"
#include "model/tmap.h"

namespace veldmap::clan {

// What turning a map into sightings left out.
struct MapReport {
  std::size_t unchanged = 0;  // equal to the player's own newest word: not sent again
  // Lines longer than 1,000 bytes: they stay in the player's map and are not shared.
  std::vector<std::pair<std::int32_t, std::int32_t>> longLines;
};

// Who records the sightings and from where: the next sequence number is taken and advanced.
struct Recorder {
  std::string player;
  std::string device;
  std::int64_t nextSequence = 1;
};

// The sightings a map gives: every location the map has explored (terrain not 0) gives one of
// each value layer with its value, zeros included, and one "present" sighting per distinct line
// of at most 1,000 bytes; an unexplored location gives none. A sighting whose value equals the
// player's own newest one for that location and layer (`own`, built from the player's sightings
// alone) is left out, so a map pushed twice sends nothing new; what another player saw counts
// for nothing here. The sightings made are applied to `own`, so that several maps can follow.
std::vector<Sighting> SightingsOfMap(const TMap& map, ClanView& own, Recorder& recorder,
                                     std::int64_t seenAt, MapReport& report);

// Lays the view over the shared layers of `map` at every location the view holds: each value
// layer it holds takes the view's value; where it holds lines, the location's lines become the
// view's present lines followed by the map's lines longer than 1,000 bytes. Markers, the other
// locations and everything else of the map stay. The portal link table is rebuilt.
void LayOver(const ClanView& view, TMap& map);

}  // namespace veldmap::clan
