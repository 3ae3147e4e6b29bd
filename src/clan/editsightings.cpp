/*
 * Turns the difference between two states of a location into numbered sightings, and converts
 * between the packed bytes of a location and the value of one shared layer. Both forms of
 * SightingsOfChange end in the same helper and differ just in where the earlier lines come from.
 * Value layers are recorded first, then added lines, then removed ones, and the recorder's next
 * number moves on with each sighting kept. Lines are compared as views into the caller's buffers,
 * and their text is copied once a sighting is made.
 */
#include "clan/editsightings.h"

#include <set>
#include <string_view>
#include <utility>

namespace veldmap::clan {

namespace {

// The lines of a list's buffer (each followed by a 0 byte), in order.
std::vector<std::string_view> LinesOf(std::string_view buffer) {
  // "a", 0, "b", 0 gives two lines, and so does the same buffer without its last 0. Two 0 bytes in
  // a row give an empty line. The views are good as long as the buffer is.
  std::vector<std::string_view> lines;
  while (!buffer.empty()) {
    const std::size_t end = buffer.find('\0');
    if (end == std::string_view::npos) {
      lines.push_back(buffer);
      break;
    }
    lines.push_back(buffer.substr(0, end));
    buffer.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<Sighting> Sightings(std::int32_t x, std::int32_t y, const LocationContent& before,
                                const LocationContent& after,
                                const std::vector<std::string_view>& beforeLines,
                                Recorder& recorder, std::int64_t seenAt) {
  std::vector<Sighting> out;
  if (x < kMinSightingCoord || x > kMaxSightingCoord || y < kMinSightingCoord ||
      y > kMaxSightingCoord) {
    return out;
  }
  const auto record = [&](Layer layer, std::int32_t value, std::string_view text) {
    Sighting s{recorder.player, recorder.device, recorder.nextSequence, x,     y,
               layer,           value,           std::string(text),     seenAt};
    // A byte out of its layer's range (a file may bring one) is the map's own, like a long line.
    if (!IsValid(s)) return;
    // Moved on after the validity check, so a rejected sighting uses up no number and leaves no
    // gap.
    ++recorder.nextSequence;
    out.push_back(std::move(s));
  };
  for (const Layer layer : kValueLayers) {
    // Comparing shared values rather than raw bytes keeps a change of Ground's upper five bits
    // from giving a sighting.
    const std::int32_t value = SharedValue(after, layer);
    if (value != SharedValue(before, layer)) record(layer, value, {});
  }
  const std::vector<std::string_view> afterLines = LinesOf(after.Lines);
  // As sets, the two sides ignore order and repeats, so moving a line gives nothing. Before A, B
  // and after B, C, C gives C as present once, then A as absent.
  const std::set<std::string_view> was(beforeLines.begin(), beforeLines.end());
  const std::set<std::string_view> is(afterLines.begin(), afterLines.end());
  std::set<std::string_view> told;
  for (const std::string_view line : afterLines) {
    if (line.size() > kMaxLineBytes || was.contains(line) || !told.insert(line).second) continue;
    record(Layer::kLine, 1, line);
  }
  for (const std::string_view line : beforeLines) {
    if (line.size() > kMaxLineBytes || is.contains(line) || !told.insert(line).second) continue;
    record(Layer::kLine, 0, line);
  }
  return out;
}

}  // namespace

std::int32_t SharedValue(const LocationContent& content, Layer layer) {
  switch (layer) {
    case Layer::kTerrain:
      return content.Ground & 3;
    case Layer::kRoads:
      // Bit 2 of Ground moves up to bit 8, above the eight links: Ground 6 with RoadLinks 17 gives
      // 256 + 17 = 273, while the terrain of the same Ground is 2.
      return ((content.Ground & 4) << 6) | content.RoadLinks;
    case Layer::kBuildings:
      return content.Buildings;
    case Layer::kMonsters:
      return content.Monsters;
    case Layer::kRadiation:
      return content.Radiation;
    case Layer::kBarrier:
      return content.Barrier;
    case Layer::kLine:
      break;
  }
  return 0;
}

void SetSharedValue(LocationContent& content, Layer layer, std::int32_t value) {
  switch (layer) {
    case Layer::kTerrain:
      content.Ground = static_cast<std::uint8_t>((content.Ground & 0xFC) | (value & 3));
      break;
    case Layer::kRoads:
      // The reverse of SharedValue: 273 >> 6 is 4, which sets bit 2 of Ground, and the low byte 17
      // becomes the links.
      content.Ground = static_cast<std::uint8_t>((content.Ground & ~4) | ((value >> 6) & 4));
      content.RoadLinks = static_cast<std::uint8_t>(value & 0xFF);
      break;
    case Layer::kBuildings:
      // The cast here and in the cases below keeps the low eight bits, so 256 would be stored as
      // 0; the range is for the caller to check.
      content.Buildings = static_cast<std::uint8_t>(value);
      break;
    case Layer::kMonsters:
      content.Monsters = static_cast<std::uint8_t>(value);
      break;
    case Layer::kRadiation:
      content.Radiation = static_cast<std::uint8_t>(value);
      break;
    case Layer::kBarrier:
      content.Barrier = static_cast<std::uint8_t>(value);
      break;
    case Layer::kLine:
      break;
  }
}

LocationContent LayersAt(const TMap& map, std::int32_t x, std::int32_t y) {
  // The values are matched to the fields of LocationContent by position. Most are plain bytes, so
  // a changed order there would still compile and swap layers.
  return {map.Ground(x, y),
          map.Buildings(x, y),
          map.Radiation(x, y),
          map.Monsters(x, y),
          map.Barrier(x, y),
          map.RoadLinks(x, y),
          {}};
}

std::vector<Sighting> SightingsOfChange(std::int32_t x, std::int32_t y,
                                        const LocationContent& before, const LocationContent& after,
                                        Recorder& recorder, std::int64_t seenAt) {
  return Sightings(x, y, before, after, LinesOf(before.Lines), recorder, seenAt);
}

std::vector<Sighting> SightingsOfChange(std::int32_t x, std::int32_t y,
                                        const LocationContent& before, const LocationContent& after,
                                        const std::vector<std::string>& baseline,
                                        Recorder& recorder, std::int64_t seenAt) {
  // Builds views onto the strings of `baseline`, which outlive the call; before.Lines is not
  // looked at here.
  return Sightings(x, y, before, after, {baseline.begin(), baseline.end()}, recorder, seenAt);
}

}  // namespace veldmap::clan
