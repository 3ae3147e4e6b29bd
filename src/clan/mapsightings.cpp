#include "clan/mapsightings.h"

#include <optional>
#include <set>

namespace veldmap::clan {

namespace {

int ValueOf(const TMap& map, std::int32_t x, std::int32_t y, Layer layer) {
  switch (layer) {
    case Layer::kTerrain:
      return map.GetTerrain(x, y);
    case Layer::kRoads:
      return map.GetRoads(x, y);
    case Layer::kBuildings:
      return map.HasBuildings(x, y, 0xFF);
    case Layer::kMonsters:
      return map.GetMonsters(x, y);
    case Layer::kRadiation:
      return map.GetRadiation(x, y);
    case Layer::kBarrier:
      return map.GetBarrier(x, y);
    case Layer::kLine:
      break;
  }
  return 0;
}

void SetValue(TMap& map, std::int32_t x, std::int32_t y, Layer layer, int value) {
  switch (layer) {
    case Layer::kTerrain:
      map.SetTerrain(x, y, value);
      break;
    case Layer::kRoads:
      map.SetRoads(x, y, value);
      break;
    case Layer::kBuildings:
      map.SetBuildings(x, y, value);
      break;
    case Layer::kMonsters:
      map.SetMonsters(x, y, value);
      break;
    case Layer::kRadiation:
      map.SetRadiation(x, y, value);
      break;
    case Layer::kBarrier:
      map.SetBarrier(x, y, value);
      break;
    case Layer::kLine:
      break;
  }
}

}  // namespace

std::vector<Sighting> SightingsOfMap(const TMap& map, ClanView& own, Recorder& recorder,
                                     std::int64_t seenAt, MapReport& report) {
  std::vector<Sighting> out;
  const auto record = [&](std::int32_t x, std::int32_t y, Layer layer, int value,
                          std::string text) {
    Sighting s{recorder.player, recorder.device, recorder.nextSequence, x,     y,
               layer,           value,           std::move(text),       seenAt};
    if (!IsValid(s)) return;  // a map never holds such a value; the writer's check stays
    ++recorder.nextSequence;
    own.Apply(s);
    out.push_back(std::move(s));
  };
  for (std::int32_t x = kMinSightingCoord; x <= kMaxSightingCoord; ++x) {
    for (std::int32_t y = kMinSightingCoord; y <= kMaxSightingCoord; ++y) {
      if (map.GetTerrain(x, y) == 0) continue;
      for (const Layer layer : kValueLayers) {
        const int value = ValueOf(map, x, y, layer);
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
          if (!reported) report.longLines.emplace_back(x, y);
          reported = true;
          continue;
        }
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

void LayOver(const ClanView& view, TMap& map) {
  for (const auto& [x, y] : view.Locations()) {
    for (const Layer layer : kValueLayers) {
      if (const std::optional<std::int32_t> value = view.Value(x, y, layer)) {
        SetValue(map, x, y, layer, *value);
      }
    }
    if (!view.HoldsLines(x, y)) continue;
    std::vector<std::string> lines = view.Lines(x, y);
    for (const std::string_view line : map.Descriptions(x, y)) {
      if (line.size() > kMaxLineBytes) lines.emplace_back(line);
    }
    map.Descriptions(x, y).Assign(lines);
    map.Modified = true;
  }
  map.BuildPortalLinks();
}

}  // namespace veldmap::clan
