/*
 * Checks sightings, maps layers to names and numbers, and converts times between milliseconds and
 * UTC text. CheckSighting runs the single-field validators in a fixed order and returns the first
 * fault it meets. FormatTime and ParseTime rest on a pair of inverse day-count conversions, so
 * neither depends on the system's time zone or locale. The functions keep no state between calls:
 * results depend on the arguments and constant tables alone.
 */
#include "clan/sighting.h"

#include <array>
#include <compare>
#include <tuple>

#include "text/cp1251.h"

namespace veldmap::clan {

namespace {

// Indexed by the layer's number, so the order must match the enumerators of Layer.
constexpr std::array<const char*, kLayerCount> kLayerNames = {
    "terrain", "roads", "buildings", "monsters", "radiation", "barrier", "line"};

bool IsNameLetter(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  // The Cyrillic letters of the code page; it holds nothing else of U+0400..U+04FF.
  return c >= 0x0400 && c <= 0x04FF && UnicodeToCp1251(c, 0) != 0;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023
  // here.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero; subtracting 399 first makes it round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. The 153/5 term gives the days before each month: 0 for
  // March, 31 for April, 61 for May.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year, month, day;
};
// The inverse of DaysFromCivil. Day 0 becomes 719468: era 4, year 369 of it, day 306, which is
// January 1; the January correction then gives 1970.
Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the era's final day,
  // 146096, which would otherwise give year 400 instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1..12, as it indexes the table.
int DaysInMonth(std::int64_t y, std::int64_t m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The digits text[pos..pos+count) as a number, or -1 when any is not a digit.
std::int64_t Digits(std::string_view text, std::size_t pos, std::size_t count) {
  std::int64_t n = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// Fills from the right, padding with zeros: 7 at width 3 gives "007". `n` must not be negative,
// and digits beyond `width` are dropped.
void AppendDigits(std::string& out, std::int64_t n, int width) {
  std::string digits(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  out += digits;
}

}  // namespace

const char* LayerName(Layer layer) {
  // A negative number turns into a huge index here, so the one comparison catches both ends.
  const auto i = static_cast<std::size_t>(layer);
  return i < kLayerNames.size() ? kLayerNames[i] : "?";
}

std::optional<Layer> LayerOfName(std::string_view name) {
  for (std::size_t i = 0; i < kLayerNames.size(); ++i) {
    if (name == kLayerNames[i]) return static_cast<Layer>(i);
  }
  return std::nullopt;
}

std::optional<Layer> LayerOfNumber(std::int64_t number) {
  if (number < 0 || number >= kLayerCount) return std::nullopt;
  return static_cast<Layer>(number);
}

bool ValidPlayerName(std::string_view name) {
  // The limit counts bytes, not letters: 40 bytes hold only 20 Cyrillic letters.
  if (name.empty() || name.size() > kMaxPlayerBytes) return false;
  while (!name.empty()) {
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(name, c);
    if (n == 0) return false;
    if (!IsNameLetter(c) && !(c >= U'0' && c <= U'9') && c != U'_' && c != U'-') return false;
    name.remove_prefix(n);
  }
  return true;
}

bool ValidDeviceId(std::string_view id) {
  if (id.size() != kDeviceIdBytes) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Takes 64 bits so that a wide number can be checked before it is narrowed to a sighting's value.
bool ValidValue(Layer layer, std::int64_t value) {
  switch (layer) {
    case Layer::kTerrain:
      return value >= 0 && value <= 3;
    case Layer::kRoads:
      return value >= 0 && value <= 511;
    case Layer::kBuildings:
    case Layer::kMonsters:
      return value >= 0 && value <= 255;
    case Layer::kRadiation:
    case Layer::kBarrier:
      return value >= 0 && value <= 127;
    case Layer::kLine:
      return value == 0 || value == 1;
  }
  return false;
}

Fault CheckSighting(const Sighting& s) {
  if (!ValidPlayerName(s.player)) return Fault::kPlayer;
  if (!ValidDeviceId(s.device)) return Fault::kDevice;
  if (s.sequence < 1) return Fault::kSequence;
  if (s.x < kMinSightingCoord || s.x > kMaxSightingCoord || s.y < kMinSightingCoord ||
      s.y > kMaxSightingCoord) {
    return Fault::kLocation;
  }
  // Comes before the value check, which would report an unknown layer as kValue.
  if (!LayerOfNumber(static_cast<std::int64_t>(s.layer))) return Fault::kLayer;
  if (!ValidValue(s.layer, s.value)) return Fault::kValue;
  if (s.layer == Layer::kLine) {
    if (s.text.size() > kMaxLineBytes || s.text.find('\0') != std::string::npos) {
      return Fault::kText;
    }
  } else if (!s.text.empty()) {
    return Fault::kText;
  }
  if (s.seenAt < 0 || s.seenAt > kMaxSeenAt) return Fault::kSeenAt;
  return Fault::kNone;
}

std::string FormatTime(std::int64_t millis) {
  // Clamping keeps the year within four digits and every part non-negative, as AppendDigits needs.
  if (millis < 0) millis = 0;
  if (millis > kMaxSeenAt) millis = kMaxSeenAt;
  const std::int64_t days = millis / 86400000;
  std::int64_t rest = millis % 86400000;
  const Civil c = CivilFromDays(days);
  std::string out;
  out.reserve(24);
  AppendDigits(out, c.year, 4);
  out += '-';
  AppendDigits(out, c.month, 2);
  out += '-';
  AppendDigits(out, c.day, 2);
  out += 'T';
  AppendDigits(out, rest / 3600000, 2);
  rest %= 3600000;
  out += ':';
  AppendDigits(out, rest / 60000, 2);
  rest %= 60000;
  out += ':';
  AppendDigits(out, rest / 1000, 2);
  out += '.';
  AppendDigits(out, rest % 1000, 3);
  out += 'Z';
  return out;
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.mmm]Z
  if (text.size() != 20 && text.size() != 24) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text.back() != 'Z') {
    return std::nullopt;
  }
  const std::int64_t year = Digits(text, 0, 4);
  const std::int64_t month = Digits(text, 5, 2);
  const std::int64_t day = Digits(text, 8, 2);
  const std::int64_t hour = Digits(text, 11, 2);
  const std::int64_t minute = Digits(text, 14, 2);
  const std::int64_t second = Digits(text, 17, 2);
  std::int64_t millis = 0;
  if (text.size() == 24) {
    if (text[19] != '.') return std::nullopt;
    millis = Digits(text, 20, 3);
  }
  // The -1 that Digits returns for a non-digit fails these bounds too.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || millis < 0) {
    return std::nullopt;
  }
  // Needs the month already checked. 2023-02-29 is refused here, as that February has 28 days.
  if (day > DaysInMonth(year, month)) return std::nullopt;
  // 1970-01-02T00:00:01Z gives 1 day, so 1440 minutes, times 60000 plus 1000: 86401000.
  return ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 +
         millis;
}

int CompareAge(const Sighting& a, const Sighting& b) {
  // Value and text take no part, so sightings differing only in those compare as 0.
  const auto order = std::tie(a.seenAt, a.player, a.device, a.sequence) <=>
                     std::tie(b.seenAt, b.player, b.device, b.sequence);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace veldmap::clan
