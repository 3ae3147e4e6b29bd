#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clan/mapsightings.h"
#include "clan/sighting.h"
#include "model/mapcontent.h"

namespace veldmap::clan {

// The value of a shared value layer (not kLine) in a location's stored bytes, as the map's
// getters read it: the terrain the two low bits of Ground, the roads the eight links with the
// highway bit of Ground as bit 8, the others their own byte. The marker is never shared.
std::int32_t SharedValue(const LocationContent& content, Layer layer);
// Makes the stored bytes hold `value` on that layer, as the map's setters write it: the other
// bits of Ground (the marker among them) stay.
void SetSharedValue(LocationContent& content, Layer layer, std::int32_t value);
// The stored bytes of a location of the grid (`x`, `y` InGrid), without its lines.
LocationContent LayersAt(const TMap& map, std::int32_t x, std::int32_t y);

// The sightings one step of the player gives at a location, all seen at `seenAt` and numbered by
// `recorder`: one per value layer whose value differs between `before` and `after` (markers are
// never shared), then a "present" one for each line of `after` not in `before` and an "absent"
// one for each line of `before` not in `after`, each text once. Lines longer than 1,000 bytes are
// not shared; a location outside -179..179 gives nothing.
std::vector<Sighting> SightingsOfChange(std::int32_t x, std::int32_t y,
                                        const LocationContent& before, const LocationContent& after,
                                        Recorder& recorder, std::int64_t seenAt);
// The same with the lines compared against `baseline` in place of before's: the lines the memo
// showed when the player began typing, so that a line another player added meanwhile (in the
// map's lines, not in what the player saw) is not sent as absent.
std::vector<Sighting> SightingsOfChange(std::int32_t x, std::int32_t y,
                                        const LocationContent& before, const LocationContent& after,
                                        const std::vector<std::string>& baseline,
                                        Recorder& recorder, std::int64_t seenAt);

}  // namespace veldmap::clan
