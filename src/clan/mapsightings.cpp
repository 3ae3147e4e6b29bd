/*
 * Turns a map into sightings of what differs from the player's own view, and lays a view over a
 * map. Each sighting made is applied to `own` at once, so later comparisons in the same pass see
 * it.
 */
#include "clan/mapsightings.h"

#include <optional>
#include <set>

#include "clan/editsightings.h"
#include "clan/overlay.h"
#include "model/mapcontent.h"

namespace veldmap::clan {

std::vector<Sighting> SightingsOfMap(const TMap& map, ClanView& own, Recorder& recorder,
                                     std::int64_t seenAt, MapReport& report) {
  std::vector<Sighting> out;
  const auto record = [&](std::int32_t x, std::int32_t y, Layer layer, int value,
                          std::string text) {
    Sighting s{recorder.player, recorder.device, recorder.nextSequence, x,     y,
               layer,           value,           std::move(text),       seenAt};
    if (!IsValid(s)) return;  // a map never holds such a value; the writer's check stays
    // Advanced only after the check, so a rejected value leaves no gap in the numbers.
    ++recorder.nextSequence;
    own.Apply(s);
    out.push_back(std::move(s));
  };
  for (std::int32_t x = kMinSightingCoord; x <= kMaxSightingCoord; ++x) {
    for (std::int32_t y = kMinSightingCoord; y <= kMaxSightingCoord; ++y) {
      if (map.GetTerrain(x, y) == 0) continue;
      const LocationContent layers = LayersAt(map, x, y);
      for (const Layer layer : kValueLayers) {
        const int value = SharedValue(layers, layer);
        // A layer the view already holds with this value is only counted: 5 against 5 is
        // unchanged, 5 against 3 records 5.
        if (own.Value(x, y, layer) == value) {
          ++report.unchanged;
          continue;
        }
        record(x, y, layer, value, {});
      }
      std::set<std::string_view> seen;
      bool reported = false;
      for (const std::string_view line : map.Descriptions(x, y)) {
        if (line.size() > kMaxLineBytes) {
          // A location is reported once, however many of its lines are too long.
          if (!reported) report.longLines.emplace_back(x, y);
          reported = true;
          continue;
        }
        // A line repeated at one location is handled once.
        if (!seen.insert(line).second) continue;
        if (own.LineValue(x, y, line) == 1) {
          ++report.unchanged;
          continue;
        }
        record(x, y, Layer::kLine, 1, std::string(line));
      }
    }
  }
  return out;
}

// Every location of the view marks the map modified, even where its content comes out the same.
// Portal links are rebuilt once, after the last location is set.
void LayOver(const ClanView& view, TMap& map) {
  for (const auto& [x, y] : view.Locations()) {
    // The lines are copied only where the view changes them.
    if (view.HoldsLines(x, y)) {
      SetContent(map, x, y, ContentWithView(view, x, y, ContentAt(map, x, y)));
    } else {
      SetLayers(map, x, y, ContentWithView(view, x, y, LayersAt(map, x, y)));
    }
    map.Modified = true;
  }
  map.BuildPortalLinks();
}

}  // namespace veldmap::clan
