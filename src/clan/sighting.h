#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldmap::clan {

// The layers a clan shares. The numbers are those the stores keep: never renumber them.
enum class Layer : std::int32_t {
  kTerrain = 0,    // 0..3
  kRoads = 1,      // the 9-bit value: eight direction bits and the highway bit
  kBuildings = 2,  // the buildings mask, 0..255
  kMonsters = 3,   // the monsters mask, 0..255
  kRadiation = 4,  // 0..127
  kBarrier = 5,    // 0..127
  kLine = 6,       // one description line: value 1 "present", 0 "absent", with its text
};
inline constexpr int kLayerCount = 7;
// The layers with one value per location (every layer but the lines), in their order.
inline constexpr Layer kValueLayers[] = {Layer::kTerrain,  Layer::kRoads,     Layer::kBuildings,
                                         Layer::kMonsters, Layer::kRadiation, Layer::kBarrier};

// The name of a layer as the command line and the JSON output write it ("terrain", "line", ...).
const char* LayerName(Layer layer);
std::optional<Layer> LayerOfName(std::string_view name);
std::optional<Layer> LayerOfNumber(std::int64_t number);

inline constexpr std::size_t kMaxPlayerBytes = 40;
inline constexpr std::size_t kMaxLineBytes = 1000;
inline constexpr std::int32_t kMinSightingCoord = -179;
inline constexpr std::int32_t kMaxSightingCoord = 179;
// Whole milliseconds since 1970-01-01T00:00:00.000Z, up to the last one of the year 9999: what
// the time text can write.
inline constexpr std::int64_t kMaxSeenAt = 253402300799999;
// A device id: 32 lower-case hexadecimal digits (128 random bits).
inline constexpr std::size_t kDeviceIdBytes = 32;

// One fact a player recorded: who (player and device, with the device's own sequence number),
// where, which layer, what value and when it was seen (by the player's clock).
struct Sighting {
  std::string player;         // UTF-8, see ValidPlayerName
  std::string device;         // see ValidDeviceId
  std::int64_t sequence = 0;  // 1, 2, 3, ... per device
  std::int32_t x = 0;
  std::int32_t y = 0;
  Layer layer = Layer::kTerrain;
  std::int32_t value = 0;  // for a line: 1 present, 0 absent
  std::string text;        // a line's Windows-1251 text; empty on every other layer
  std::int64_t seenAt = 0;

  bool operator==(const Sighting&) const = default;
};

// What makes a sighting unfit, or kNone.
enum class Fault {
  kNone,
  kPlayer,    // not a valid player name
  kDevice,    // not a valid device id
  kSequence,  // below 1
  kLocation,  // x or y outside -179..179
  kLayer,     // no such layer
  kValue,     // outside the layer's range
  kText,      // a line's text longer than 1,000 bytes or holding a 0 byte; or text on a layer
              // without lines
  kSeenAt,    // before 1970 or after 9999
  kType,      // a stored field of the wrong type or past its type's range (a reader's fault)
};
inline constexpr int kFaultCount = 11;
Fault CheckSighting(const Sighting& s);
inline bool IsValid(const Sighting& s) {
  return CheckSighting(s) == Fault::kNone;
}

// A player name is 1..40 bytes of UTF-8 made of letters, digits, "_" and "-". A letter is a
// Latin letter (A-Z, a-z) or a Cyrillic letter that the Windows-1251 code page holds (А-я, Ё, ё
// and the Ukrainian, Belarusian, Serbian and Macedonian letters of the code page, Ґ and ґ
// included): every name can then be shown and typed in the program's own code page, and no
// two names look alike through invisible or combining characters. Digits are 0-9 only.
bool ValidPlayerName(std::string_view name);
// A device id: exactly 32 characters 0-9 and a-f.
bool ValidDeviceId(std::string_view id);
// The range of a value layer's values (lines: 0..1).
bool ValidValue(Layer layer, std::int64_t value);

// A count of what a reader skipped, by fault: what came from a store, a packet or a map and was
// not fit to keep.
struct SkipCount {
  std::size_t total = 0;
  std::size_t byFault[kFaultCount] = {};
  void Add(Fault fault) {
    ++total;
    ++byFault[static_cast<int>(fault)];
  }
};

// "2026-12-01T10:00:00.000Z" of a time in whole milliseconds since 1970 (0..kMaxSeenAt).
std::string FormatTime(std::int64_t millis);
// The time of such a text: exactly that form, "Z" and all, the milliseconds optional
// ("2026-12-01T10:00:00Z"); nothing for any other text or an impossible date.
std::optional<std::int64_t> ParseTime(std::string_view text);

// The key of a sighting in a log: no two sightings of a log share it.
struct SightingKey {
  std::string player;
  std::string device;
  std::int64_t sequence = 0;
  auto operator<=>(const SightingKey&) const = default;
};
inline SightingKey KeyOf(const Sighting& s) {
  return {s.player, s.device, s.sequence};
}

// The total order "newest": by seen_at, then the player name as bytes, then the device, then the
// sequence number. Negative when a is older than b, 0 for the same key and time, positive when
// newer.
int CompareAge(const Sighting& a, const Sighting& b);
inline bool Newer(const Sighting& a, const Sighting& b) {
  return CompareAge(a, b) > 0;
}

}  // namespace veldmap::clan
