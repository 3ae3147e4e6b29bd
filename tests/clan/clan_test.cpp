/*
 * Tests the clan's shared sightings from single records up to whole maps. Sightings are checked
 * field by field, ordered by age and applied to a view that keeps the newest per place and layer
 * or line; logs of them are merged by union, and maps are turned into sightings and laid back over
 * other maps. The view is also compared with a plain model built on ordered maps, using random
 * input from fixed seeds so that a failure repeats. The last tests cover the device id and the
 * sequence numbers kept on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clan/deviceid.h"
#include "clan/log.h"
#include "clan/mapsightings.h"
#include "clan/sighting.h"
#include "clan/view.h"
#include "model/tmap.h"
#include "support/testfiles.h"

namespace veldmap::clan {
namespace {

// Both ids have the valid form of 32 lower-case characters, and B sorts after A, which the tests
// of the age order depend on.
const std::string kDeviceA(32, 'a');
const std::string kDeviceB(32, 'b');

// The values are listed in the order of the Sighting fields, so a change to that struct's order
// must be followed here. Nothing is checked, which lets tests build invalid sightings too.
Sighting Make(std::string player, std::int64_t seq, std::int32_t x, std::int32_t y, Layer layer,
              int value, std::int64_t seenAt, std::string text = {},
              const std::string& device = kDeviceA) {
  return {std::move(player), device, seq, x, y, layer, value, std::move(text), seenAt};
}

// ---- Sightings and their checks ----

TEST(SightingTest, PlayerNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The name with a 0 byte is given its length, since a plain literal would end at that byte. The
  // zero-width space stands in a literal of its own because a hex escape would otherwise take the
  // following a as another digit.
  const Case cases[] = {
      {"anna", true},
      {"A_b-9", true},
      {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", true},  // Анна
      {"\xD0\x81\xD0\xB6", true},                  // Ёж
      {"\xD2\x90", true},                          // Ґ, in the code page
      {std::string(40, 'x'), true},
      {std::string(41, 'x'), false},
      {"", false},
      {"an na", false},
      {"anna.", false},
      {"\xC3\xA9t\xC3\xA9", false},  // été: Latin letters outside A-Z are not in the code page
      {"\xD3\x98", false},           // Ә: Cyrillic, but not in the code page
      {"\xD9\xA3", false},           // an Arabic-Indic digit
      {"\xD0", false},               // a cut sequence
      {"\xC0\x80", false},           // an overlong form
      {"\xE2\x80\x8B"
       "a",
       false},  // a zero-width space
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidPlayerName(c.name), c.valid) << c.name;
}

TEST(SightingTest, RangesOfEveryField) {
  // The starting point sits on two limits itself, the largest roads value and the earliest time,
  // so those limits are shown to be allowed before the cases step past them.
  const Sighting good = Make("anna", 1, 0, 0, Layer::kRoads, 511, 0);
  ASSERT_EQ(CheckSighting(good), Fault::kNone);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each changes only
    // what brings about the one expected fault.
    void (*spoil)(Sighting&);
    Fault fault;
  };
  const Case cases[] = {
      {"player", [](Sighting& s) { s.player = "a b"; }, Fault::kPlayer},
      {"device short", [](Sighting& s) { s.device = "abc"; }, Fault::kDevice},
      {"device upper", [](Sighting& s) { s.device = std::string(32, 'A'); }, Fault::kDevice},
      {"sequence 0", [](Sighting& s) { s.sequence = 0; }, Fault::kSequence},
      {"x 180", [](Sighting& s) { s.x = 180; }, Fault::kLocation},
      {"y -180", [](Sighting& s) { s.y = -180; }, Fault::kLocation},
      {"layer 7", [](Sighting& s) { s.layer = static_cast<Layer>(7); }, Fault::kLayer},
      {"roads 512", [](Sighting& s) { s.value = 512; }, Fault::kValue},
      {"roads -1", [](Sighting& s) { s.value = -1; }, Fault::kValue},
      {"terrain 4",
       [](Sighting& s) {
         // The layer changes together with the value, since the limit belongs to the layer: 4
         // would be a good value for the roads of the starting sighting.
         s.layer = Layer::kTerrain;
         s.value = 4;
       },
       Fault::kValue},
      {"radiation 128",
       [](Sighting& s) {
         s.layer = Layer::kRadiation;
         s.value = 128;
       },
       Fault::kValue},
      {"barrier 128",
       [](Sighting& s) {
         s.layer = Layer::kBarrier;
         s.value = 128;
       },
       Fault::kValue},
      {"buildings 256",
       [](Sighting& s) {
         s.layer = Layer::kBuildings;
         s.value = 256;
       },
       Fault::kValue},
      {"line 2",
       [](Sighting& s) {
         s.layer = Layer::kLine;
         s.value = 2;
       },
       Fault::kValue},
      {"line too long",
       [](Sighting& s) {
         s.layer = Layer::kLine;
         // A line's value may be 0 or 1, so the 511 taken over from the roads has to go; otherwise
         // the value would be at fault as well as the text.
         s.value = 1;
         s.text = std::string(1001, 'x');
       },
       Fault::kText},
      {"line with a 0 byte",
       [](Sighting& s) {
         s.layer = Layer::kLine;
         s.value = 1;
         // The length of 3 keeps the 0 byte and the b after it; without it the string would be
         // just "a" and valid.
         s.text = std::string("a\0b", 3);
       },
       Fault::kText},
      {"text on a value layer", [](Sighting& s) { s.text = "x"; }, Fault::kText},
      {"before 1970", [](Sighting& s) { s.seenAt = -1; }, Fault::kSeenAt},
      {"after 9999", [](Sighting& s) { s.seenAt = kMaxSeenAt + 1; }, Fault::kSeenAt},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy, so faults do not pile up from one case to the next.
    Sighting s = good;
    c.spoil(s);
    EXPECT_EQ(CheckSighting(s), c.fault) << c.what;
  }
  // The far limits taken together: both ends of the coordinates, the last time and 1000 bytes of
  // text. The bytes 0xFF are not valid UTF-8, so this also shows that line text is not held to
  // that encoding.
  Sighting longest = Make("anna", 1, -179, 179, Layer::kLine, 0, kMaxSeenAt);
  longest.text = std::string(1000, '\xFF');
  EXPECT_EQ(CheckSighting(longest), Fault::kNone);
}

TEST(SightingTest, TimeTextBothWays) {
  struct Case {
    const char* text;
    std::int64_t millis;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"2026-12-01T10:00:00.000Z", 1796119200000},
      {"2000-02-29T23:59:59.999Z", 951868799999},
      {"9999-12-31T23:59:59.999Z", kMaxSeenAt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTime(c.millis), c.text);
    EXPECT_EQ(ParseTime(c.text), c.millis) << c.text;
  }
  // Whole seconds are accepted when reading, but FormatTime writes milliseconds, so this form
  // cannot stand among the two-way cases above.
  EXPECT_EQ(ParseTime("2026-12-01T10:00:00Z"), 1796119200000);
  // The dates include 29 February 1900, which did not exist because a century year is a leap year
  // only when 400 divides it, unlike 2000 above. The last two put a sign where a digit belongs,
  // which a general number parser could let through.
  for (const char* bad :
       {"", "2026-12-01", "2026-12-01T10:00:00.000", "2026-12-01 10:00:00.000Z",
        "2026-02-29T00:00:00.000Z", "1900-02-29T00:00:00.000Z", "2026-13-01T00:00:00.000Z",
        "2026-12-01T24:00:00.000Z", "2026-12-01T10:60:00.000Z", "2026-12-01T10:00:60.000Z",
        "1969-12-31T23:59:59.999Z", "2026-12-01T10:00:00.0Z", "2026-12-01T10:00:00+01:00",
        "+026-12-01T10:00:00.000Z", "2026-12-01T10:00:00.-00Z"}) {
    EXPECT_FALSE(ParseTime(bad)) << bad;
  }
  // Every day of a leap-year span round-trips.
  for (std::int64_t day = 0; day < 3 * 366; ++day) {
    // Day 10957 after 1970-01-01 is 2000-01-01 (30 years of 365 days and 7 leap days). The added
    // 12345678 ms is 03:25:45.678, so the hours, minutes, seconds and milliseconds are all
    // non-zero.
    const std::int64_t t = (10957 + day) * 86400000 + 12345678;
    ASSERT_EQ(ParseTime(FormatTime(t)), t);
  }
}

// The order compares time, then player, device and sequence. Each step below leaves the earlier
// fields equal so that the next one has to decide.
TEST(SightingTest, NewestOrderFallsThroughEveryField) {
  const Sighting base = Make("anna", 5, 0, 0, Layer::kTerrain, 1, 1000);
  Sighting later = base;
  later.seenAt = 1001;
  // "a" sorts before "anna", so if the name were compared first, this sighting would lose.
  later.player = "a";  // the time decides before the name
  EXPECT_TRUE(Newer(later, base));
  Sighting byName = base;
  byName.player = "annb";
  EXPECT_TRUE(Newer(byName, base));
  Sighting byBytes = base;
  byBytes.player = "\xD0\x90";  // a byte above 0x7F is greater, not a negative char
  EXPECT_TRUE(Newer(byBytes, base));
  Sighting byDevice = base;
  byDevice.device = kDeviceB;
  EXPECT_TRUE(Newer(byDevice, base));
  Sighting bySequence = base;
  bySequence.sequence = 6;
  EXPECT_TRUE(Newer(bySequence, base));
  // A lower number turns the answer round, so the result does not come merely from the numbers
  // being different.
  bySequence.sequence = 4;
  EXPECT_TRUE(Newer(base, bySequence));
  EXPECT_EQ(CompareAge(base, base), 0);
}

// ---- The view ----

TEST(ClanViewTest, NewestWinsWhateverTheOrder) {
  // The value 20 must win: it ties with 10 on time and "boris" sorts after "anna", while 30 has
  // the higher number but was seen a millisecond earlier.
  const std::vector<Sighting> all = {
      Make("anna", 1, 3, 4, Layer::kRadiation, 10, 1000),
      Make("boris", 1, 3, 4, Layer::kRadiation, 20, 1000, {}, kDeviceB),  // same time: name
      Make("anna", 2, 3, 4, Layer::kRadiation, 30, 999),
  };
  // Starts sorted because next_permutation returns false on coming back to sorted order; with
  // do-while the loop then runs all 6 orders, the first included.
  std::vector<std::size_t> order = {0, 1, 2};
  do {
    ClanView view;
    for (const std::size_t i : order) view.Apply(all[i]);
    const std::optional<Sighting> newest = view.Newest(3, 4, Layer::kRadiation);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->value, 20);
    EXPECT_FALSE(view.Newest(3, 4, Layer::kBarrier));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ClanViewTest, LinesInTheOrderFirstMadePresent) {
  // "b" was made present first, then "a"; "a" was taken away and put back later, which does
  // not move it; "c" was made present and then absent.
  const std::vector<Sighting> all = {
      Make("anna", 1, 0, 0, Layer::kLine, 1, 200, "a"),
      Make("anna", 2, 0, 0, Layer::kLine, 1, 100, "b"),
      Make("anna", 3, 0, 0, Layer::kLine, 0, 300, "a"),
      Make("anna", 4, 0, 0, Layer::kLine, 1, 400, "a"),
      Make("anna", 5, 0, 0, Layer::kLine, 1, 150, "c"),
      Make("boris", 1, 0, 0, Layer::kLine, 0, 500, "c", kDeviceB),
      Make("boris", 2, 1, 0, Layer::kLine, 0, 500, "d", kDeviceB),
  };
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A fixed seed draws 50 of the 5040 possible orders.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    ClanView view;
    for (const std::size_t i : order) view.Apply(all[i]);
    // First made present at 100 and 200, so "b" comes before "a", although the newest sighting of
    // "a" is from 400. The absence of "c" at 500 outdoes its presence at 150.
    EXPECT_EQ(view.Lines(0, 0), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(view.Lines(1, 0).empty());
    // The only sighting at (1, 0) says that "d" is absent: there is no line to show, yet the view
    // does hold knowledge about lines there.
    EXPECT_TRUE(view.HoldsLines(1, 0));
    EXPECT_FALSE(view.HoldsLines(0, 1));
  }
}

TEST(ClanViewTest, InvalidSightingsAreSkippedAndCounted) {
  ClanView view;
  // One fault in each: a radiation above 127, an x off the map and an empty player name.
  view.Apply(Make("anna", 1, 0, 0, Layer::kRadiation, 128, 0));
  view.Apply(Make("anna", 1, 200, 0, Layer::kTerrain, 1, 0));
  view.Apply(Make("", 1, 0, 0, Layer::kTerrain, 1, 0));
  EXPECT_EQ(view.Skipped(), 3u);
  EXPECT_TRUE(view.Empty());
}

TEST(ClanViewTest, AViewMovedFromIsEmptyAndTakesSightingsAgain) {
  ClanView view;
  view.Apply(Make("anna", 1, 0, 0, Layer::kTerrain, 1, 10));
  view.Apply(Make("anna", 2, 0, 0, Layer::kLine, 1, 10, "gate"));
  // Invalid on purpose, so that the count of skipped sightings has something to carry over in the
  // move.
  view.Apply(Make("", 3, 0, 0, Layer::kTerrain, 1, 10));
  ClanView moved = std::move(view);
  EXPECT_EQ(moved.Size(), 2u);
  EXPECT_EQ(moved.Skipped(), 1u);
  // The standard promises only a valid but unspecified state for most moved-from library types;
  // here an empty view is required, and it must stay usable.
  EXPECT_TRUE(view.Empty());
  EXPECT_EQ(view.Skipped(), 0u);
  EXPECT_TRUE(view == ClanView());
  view.Apply(Make("boris", 1, 1, 1, Layer::kRoads, 3, 10, {}, kDeviceB));
  EXPECT_EQ(view.Newest(1, 1, Layer::kRoads)->player, "boris");
  EXPECT_EQ(view.Locations(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));
  // Move assignment replaces the two sightings already in the target, so the size is 1 and not 3.
  moved = std::move(view);
  EXPECT_TRUE(view.Empty());
  EXPECT_EQ(moved.Size(), 1u);
}

// The view as plainly as it can be kept: whole sightings in ordered maps.
struct PlainView {
  // The newest sighting says whether the line is there now; the oldest one with value 1 fixes its
  // place among the lines.
  struct Line {
    Sighting newest;
    std::optional<Sighting> firstPresent;
  };
  // Sorted by x, then y, then layer, and the lines below by x, y and text. ForEachNewest is
  // compared against these orders, so the keys are part of the expectation.
  std::map<std::tuple<std::int32_t, std::int32_t, Layer>, Sighting> values;
  std::map<std::tuple<std::int32_t, std::int32_t, std::string>, Line> lines;

  void Apply(const Sighting& s) {
    if (!IsValid(s)) return;
    if (s.layer != Layer::kLine) {
      // When the key is new, the sighting is already stored and needs no comparison. Otherwise it
      // must be strictly newer, so an equal age leaves the stored one.
      auto [it, added] = values.try_emplace({s.x, s.y, s.layer}, s);
      if (!added && Newer(s, it->second)) it->second = s;
      return;
    }
    auto [it, added] = lines.try_emplace({s.x, s.y, s.text}, Line{s, std::nullopt});
    if (!added && Newer(s, it->second.newest)) it->second.newest = s;
    // The reverse of the rule for newest: an older presence replaces the stored one. Presences at
    // 200, 100 and 400 end with 100, whichever comes first, and absences do not touch it.
    if (s.value == 1 && (!it->second.firstPresent || Newer(*it->second.firstPresent, s))) {
      it->second.firstPresent = s;
    }
  }
  std::vector<std::string> LinesAt(std::int32_t x, std::int32_t y) const {
    std::vector<const Line*> present;
    for (const auto& [key, line] : lines) {
      // A line whose newest value is 1 has had at least one presence applied, so firstPresent is
      // set and may be dereferenced in the sort below.
      if (std::get<0>(key) == x && std::get<1>(key) == y && line.newest.value == 1) {
        present.push_back(&line);
      }
    }
    // Oldest first presence goes first. Repeated numbers can give two texts the same age, and the
    // stable sort then leaves them in the map's text order.
    std::stable_sort(present.begin(), present.end(), [](const Line* a, const Line* b) {
      return Newer(*b->firstPresent, *a->firstPresent);
    });
    std::vector<std::string> out;
    for (const Line* line : present) out.push_back(line->newest.text);
    return out;
  }
};

// Sightings crowded into a few places and moments: many share seen_at, so the names (one a
// prefix of another, one with bytes above 0x7F), the devices and the numbers decide; numbers
// repeat, so a key now and then holds other content; lines come and go again and again. The
// places sit at the world's corners and on both sides of the view's tile edges.
Sighting RandomCrowdedSighting(std::mt19937& random) {
  static const std::string kPlayers[] = {"anna", "annab", "Anna",
                                         "\xD0\x92\xD0\xB5\xD1\x80\xD0\xB0"};
  static const std::string kDevices[] = {kDeviceA, kDeviceB, std::string(31, 'a') + "b"};
  static const std::int32_t kCoords[] = {-179, -178, -172, -171, 0, 4, 5, 178, 179};
  // The empty text is a line like any other here, and the bytes above 0x7F make text order depend
  // on unsigned comparison.
  static const std::string kTexts[] = {"a", "b", "", "\xC0\xE1\xE2", std::string(40, 'L')};
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  Sighting s;
  s.player = kPlayers[pick(random) % 4];
  s.device = kDevices[pick(random) % 3];
  s.sequence = 1 + pick(random) % 4;
  s.x = kCoords[pick(random) % 9];
  s.y = kCoords[pick(random) % 9];
  s.layer = static_cast<Layer>(pick(random) % kLayerCount);
  if (s.layer == Layer::kLine) {
    s.value = pick(random) % 2;
    s.text = kTexts[pick(random) % 5];
  } else {
    // Values 0 to 3 suit the narrowest layer, terrain, so they are valid whichever value layer was
    // drawn.
    s.value = pick(random) % 4;
  }
  // Only three moments for up to 300 sightings in a round, which makes ties on time common.
  s.seenAt = 1000 + pick(random) % 3;
  // Comes after the other fields are drawn, so about one sighting in fifty is spoiled by its
  // location alone.
  if (pick(random) % 50 == 0) s.x = 180;  // not valid: skipped
  return s;
}

// Applies the same random sightings to the view and to PlainView and compares each query. Then it
// checks that the result does not depend on the order of arrival, and that a copy is independent.
TEST(ClanViewTest, AgreesWithThePlainView) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + pick(random) % 300;
    std::vector<Sighting> all;
    for (int i = 0; i < count; ++i) all.push_back(RandomCrowdedSighting(random));
    // Odd rounds keep the random numbers 1 to 4, so that repeated keys are tested as well.
    if (round % 2 == 0) {
      // A sound log: each device numbers its sightings once, now and then skipping a number.
      std::map<std::pair<std::string, std::string>, std::int64_t> numbers;
      // The sum is stored in the map and then copied to the sighting, so numbers rise by 1 or 2
      // for each pair of player and device, in list order, and no key occurs twice.
      for (Sighting& s : all) s.sequence = numbers[{s.player, s.device}] += 1 + pick(random) % 2;
    }
    ClanView view;
    PlainView plain;
    std::size_t invalid = 0;
    for (const Sighting& s : all) {
      view.Apply(s);
      plain.Apply(s);
      invalid += IsValid(s) ? 0 : 1;
    }
    ASSERT_EQ(view.Skipped(), invalid);
    // The size counts one entry per place and layer and one per place and text, absent lines
    // included.
    ASSERT_EQ(view.Size(), plain.values.size() + plain.lines.size()) << round;

    // A set of pairs is sorted by x and then y and drops repeats, which is exactly the list that
    // Locations must give.
    std::set<std::pair<std::int32_t, std::int32_t>> places;
    for (const auto& [key, s] : plain.values) {
      places.insert({std::get<0>(key), std::get<1>(key)});
      const std::optional<Sighting> got = view.Newest(s.x, s.y, s.layer);
      ASSERT_TRUE(got.has_value()) << round;
      ASSERT_EQ(*got, s) << round;
      ASSERT_EQ(view.Value(s.x, s.y, s.layer), s.value);
    }
    for (const auto& [key, line] : plain.lines) {
      const auto [x, y, text] = key;
      places.insert({x, y});
      const std::optional<Sighting> got = view.NewestLine(x, y, text);
      ASSERT_TRUE(got.has_value()) << round;
      ASSERT_EQ(*got, line.newest) << round;
      ASSERT_EQ(view.LineValue(x, y, text), line.newest.value);
    }
    ASSERT_EQ(view.Locations(),
              (std::vector<std::pair<std::int32_t, std::int32_t>>(places.begin(), places.end())));
    // The same coordinates as the generator's, in all 81 pairs, so places that received nothing
    // are asked about too.
    for (const std::int32_t x : {-179, -178, -172, -171, 0, 4, 5, 178, 179}) {
      for (const std::int32_t y : {-179, -178, -172, -171, 0, 4, 5, 178, 179}) {
        ASSERT_EQ(view.Lines(x, y), plain.LinesAt(x, y)) << round << " " << x << " " << y;
        const bool holds = std::any_of(plain.lines.begin(), plain.lines.end(), [&](const auto& l) {
          return std::get<0>(l.first) == x && std::get<1>(l.first) == y;
        });
        ASSERT_EQ(view.HoldsLines(x, y), holds);
        for (const Layer layer : kValueLayers) {
          ASSERT_EQ(view.Newest(x, y, layer).has_value(), plain.values.count({x, y, layer}) == 1);
        }
        // No generated line has this text, so a view that matched on the place alone would fail
        // here.
        ASSERT_FALSE(view.NewestLine(x, y, "never"));
      }
    }
    // Every newest sighting, values first, each part in the plain maps' order.
    std::vector<Sighting> expected;
    for (const auto& [key, s] : plain.values) expected.push_back(s);
    for (const auto& [key, line] : plain.lines) expected.push_back(line.newest);
    std::vector<Sighting> visited;
    view.ForEachNewest([&](const Sighting& s) { visited.push_back(s); });
    ASSERT_EQ(visited, expected) << round;

    // Whatever order the same sightings came in, the views are equal, though each numbered the
    // players and devices in the order it met them; a copy is equal and then goes its own way.
    const bool duplicateKeys = [&] {
      // Finds out whether a key occurs with two different contents. An exact repeat of a sighting
      // is harmless and does not count.
      std::map<SightingKey, Sighting> byKey;
      for (const Sighting& s : all) {
        if (!IsValid(s)) continue;
        const auto [it, added] = byKey.try_emplace(KeyOf(s), s);
        if (!added && !(it->second == s)) return true;
      }
      return false;
    }();
    std::vector<Sighting> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    ClanView again;
    for (const Sighting& s : shuffled) again.Apply(s);
    // One key with two contents is a broken log: which content a view keeps may then depend on
    // the order, exactly as it always did.
    if (!duplicateKeys) {
      ASSERT_TRUE(again == view) << round;
    }
    ClanView copy = view;
    ASSERT_TRUE(copy == view);
    // Time 5000 is later than any generated time, so this sighting is sure to change the copy.
    copy.Apply(Make("zz", 1, 0, 0, Layer::kLine, 1, 5000, "new"));
    ASSERT_FALSE(copy == view);
    // Had the copy shared storage with the original, the line "new" would now show up in the
    // original as well.
    ASSERT_TRUE(view.Lines(0, 0) == plain.LinesAt(0, 0));
  }
}

TEST(ClanViewTest, ViewsDifferingInAnyPartOfASightingAreNotEqual) {
  // The cases below each differ from this sighting in a single respect, or add one more sighting
  // to it.
  const Sighting base = Make("anna", 3, 5, -5, Layer::kLine, 1, 100, "gate");
  ClanView reference;
  reference.Apply(base);
  struct Case {
    const char* what;
    std::vector<Sighting> apply;
  };
  const Case cases[] = {
      {"player", {Make("annb", 3, 5, -5, Layer::kLine, 1, 100, "gate")}},
      {"device", {Make("anna", 3, 5, -5, Layer::kLine, 1, 100, "gate", kDeviceB)}},
      {"sequence", {Make("anna", 4, 5, -5, Layer::kLine, 1, 100, "gate")}},
      {"seen at", {Make("anna", 3, 5, -5, Layer::kLine, 1, 101, "gate")}},
      {"value", {Make("anna", 3, 5, -5, Layer::kLine, 0, 100, "gate")}},
      {"text", {Make("anna", 3, 5, -5, Layer::kLine, 1, 100, "gatf")}},
      {"place", {Make("anna", 3, -5, 5, Layer::kLine, 1, 100, "gate")}},
      // The newest sighting is the same, but the line was made present before it.
      {"first present", {base, Make("boris", 1, 5, -5, Layer::kLine, 1, 50, "gate")}},
      {"a value layer as well", {base, Make("anna", 4, 5, -5, Layer::kTerrain, 1, 100)}},
  };
  for (const Case& c : cases) {
    ClanView other;
    for (const Sighting& s : c.apply) other.Apply(s);
    // Asked both ways round, since a comparison that walks only one side's contents would miss
    // what the other has in addition.
    EXPECT_FALSE(other == reference) << c.what;
    EXPECT_FALSE(reference == other) << c.what;
  }
  // Equal, though "carl" (met first, then overwritten) took the first number in one of them.
  ClanView same;
  // The sighting of "carl" at time 0 is replaced by that of "boris" at time 1, so nothing of
  // "carl" is left among the newest sightings.
  same.Apply(Make("carl", 1, 0, 0, Layer::kTerrain, 1, 0));
  same.Apply(Make("boris", 2, 0, 0, Layer::kTerrain, 1, 1));
  ClanView apart;
  apart.Apply(Make("boris", 2, 0, 0, Layer::kTerrain, 1, 1));
  same.Apply(base);
  apart.Apply(base);
  EXPECT_TRUE(same == apart);
  // Same values in cells of two views that differ in who saw them.
  ClanView anna;
  anna.Apply(Make("anna", 1, 0, 0, Layer::kTerrain, 1, 1));
  ClanView annaOnB;
  annaOnB.Apply(Make("anna", 1, 0, 0, Layer::kTerrain, 1, 1, {}, kDeviceB));
  // In each view the device is the first one met, so comparing only the order in which devices
  // were met would wrongly call these equal.
  EXPECT_FALSE(anna == annaOnB);
}

// ---- The log: a set under union ----

// A random log drawn from a small space of players, devices, numbers and values, so that logs
// drawn apart share keys, and now and then a key holds other content (a device that numbered
// twice).
SightingLog RandomLog(std::mt19937& random) {
  const std::string players[] = {"anna", "boris", "\xD0\x92\xD0\xB5\xD1\x80\xD0\xB0"};
  const std::string devices[] = {kDeviceA, kDeviceB};
  std::uniform_int_distribution<int> pick(0, 1000);
  SightingLog log;
  // From 0 to 39 sightings, so the union is tested with empty logs too.
  const int count = pick(random) % 40;
  for (int i = 0; i < count; ++i) {
    Sighting s;
    s.player = players[pick(random) % 3];
    s.device = devices[pick(random) % 2];
    // 3 players, 2 devices and 12 numbers make just 72 keys, which is why separate logs overlap.
    s.sequence = 1 + pick(random) % 12;
    s.x = pick(random) % 3 - 1;
    s.y = 0;
    s.layer = pick(random) % 5 == 0 ? Layer::kLine : Layer::kBarrier;
    s.value = s.layer == Layer::kLine ? pick(random) % 2 : pick(random) % 128;
    // Only a line may carry text; on a value layer it would be a fault, and a view would skip the
    // sighting.
    if (s.layer == Layer::kLine) s.text = std::string(1, static_cast<char>('a' + pick(random) % 3));
    s.seenAt = pick(random) % 5;
    log.Add(s);
  }
  return log;
}

// Applies the sightings in the log's own order, so two equal logs are fed to their views in the
// same way.
ClanView ViewOf(const SightingLog& log) {
  ClanView view;
  for (const auto& [key, s] : log) view.Apply(s);
  return view;
}

// These laws let logs be merged in whatever order and however often they meet, and still end up
// the same. Random logs with clashing keys make the choice between two contents part of the test.
TEST(SightingLogTest, UnionIsCommutativeAssociativeAndIdempotent) {
  std::mt19937 random(20261201);
  for (int round = 0; round < 500; ++round) {
    const SightingLog a = RandomLog(random);
    const SightingLog b = RandomLog(random);
    const SightingLog c = RandomLog(random);
    const SightingLog ab = SightingLog::Union(a, b);
    ASSERT_EQ(ab, SightingLog::Union(b, a)) << round;
    ASSERT_EQ(SightingLog::Union(ab, c), SightingLog::Union(a, SightingLog::Union(b, c))) << round;
    ASSERT_EQ(SightingLog::Union(a, a), a) << round;
    // Merging in a log that is already included must change nothing.
    ASSERT_EQ(SightingLog::Union(ab, b), ab) << round;
    // The same sightings give the same view, whichever way they met.
    ASSERT_TRUE(ViewOf(ab) == ViewOf(SightingLog::Union(b, a))) << round;
    ASSERT_EQ(ViewOf(ab).Lines(0, 0), ViewOf(SightingLog::Union(b, a)).Lines(0, 0));
  }
}

// Only the value differs, so the two share a key. The test does not fix which content wins, only
// that the choice ignores the argument order and that a single entry remains.
TEST(SightingLogTest, OneKeyTwoContentsKeepsTheSameOneEitherWay) {
  const Sighting first = Make("anna", 1, 0, 0, Layer::kBarrier, 5, 10);
  Sighting other = first;
  other.value = 6;
  SightingLog a;
  a.Add(first);
  SightingLog b;
  b.Add(other);
  EXPECT_EQ(SightingLog::Union(a, b), SightingLog::Union(b, a));
  EXPECT_EQ(SightingLog::Union(a, b).size(), 1u);
}

// ---- Maps into sightings and back ----

class MapSightingsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  // googletest builds a new fixture for each test, so the numbering starts at 1 every time. The
  // recorder is changed by SightingsOfMap, which takes the next number for each sighting it makes.
  Recorder anna{"anna", kDeviceA, 1};
};

TEST_F(MapSightingsTest, ExploredLocationsGiveEveryLayerZerosIncluded) {
  map->SetTerrain(2, 3, kTerrainGrass);
  map->SetRoads(2, 3, kHighwayBit | 16);
  map->SetRadiation(2, 3, 7);
  map->Descriptions(2, 3).Add("one");
  map->Descriptions(2, 3).Add("two");
  map->Descriptions(2, 3).Add("one");  // a repeated line is one sighting
  map->SetRadiation(5, 5, 9);          // not explored: no sightings
  map->Descriptions(5, 5).Add("unseen");
  ClanView own;
  MapReport report;
  const std::vector<Sighting> out = SightingsOfMap(*map, own, anna, 1234, report);
  // Six value layers and two different lines. Location (5, 5) adds nothing, because it has
  // radiation and a line but no terrain.
  ASSERT_EQ(out.size(), 8u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].sequence, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(out[i].seenAt, 1234);
    EXPECT_EQ(out[i].x, 2);
    EXPECT_EQ(out[i].y, 3);
    EXPECT_TRUE(IsValid(out[i]));
  }
  // Eight numbers were used, 1 to 8, so the recorder is ready with 9.
  EXPECT_EQ(anna.nextSequence, 9);
  EXPECT_EQ(out[0].layer, Layer::kTerrain);
  EXPECT_EQ(out[1].value, kHighwayBit | 16);
  EXPECT_EQ(out[2].layer, Layer::kBuildings);
  // Nothing was set for buildings, yet the 0 is sent: having seen that there are none is news too.
  EXPECT_EQ(out[2].value, 0);
  EXPECT_EQ(out[4].value, 7);
  EXPECT_EQ(out[6].text, "one");
  EXPECT_EQ(out[7].text, "two");
  EXPECT_EQ(out[7].value, 1);
}

TEST_F(MapSightingsTest, PushingTwiceSendsNothingNewButAnotherPlayerSends) {
  map->SetTerrain(0, 0, kTerrainSand);
  map->Descriptions(0, 0).Add("line");
  ClanView annaOwn;
  MapReport report;
  const std::vector<Sighting> first = SightingsOfMap(*map, annaOwn, anna, 1, report);
  ASSERT_EQ(first.size(), 7u);
  // The first call has entered its sightings in annaOwn, so the unchanged map now yields nothing,
  // even at a later time.
  EXPECT_TRUE(SightingsOfMap(*map, annaOwn, anna, 2, report).empty());
  EXPECT_EQ(report.unchanged, 7u);
  // A change sends only what changed.
  map->SetBarrier(0, 0, 5);
  const std::vector<Sighting> change = SightingsOfMap(*map, annaOwn, anna, 3, report);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].layer, Layer::kBarrier);
  // The numbering goes on after the first 7, which shows that the push without news used up no
  // numbers.
  EXPECT_EQ(change[0].sequence, 8);
  // Boris saw the same place: that is news, though the view holds every value already.
  Recorder boris{"boris", kDeviceB, 1};
  // What counts as news is judged against the player's own view, and this one is still empty, so
  // all 7 are made again under another name.
  ClanView borisOwn;
  EXPECT_EQ(SightingsOfMap(*map, borisOwn, boris, 4, report).size(), 7u);
}

TEST_F(MapSightingsTest, LongLinesStayAndAreReported) {
  map->SetTerrain(1, 1, kTerrainRocks);
  map->Descriptions(1, 1).Add(std::string(1000, 'x'));
  map->Descriptions(1, 1).Add(std::string(1001, 'y'));
  ClanView own;
  MapReport report;
  const std::vector<Sighting> out = SightingsOfMap(*map, own, anna, 1, report);
  // Six value layers and the line of exactly 1000 bytes. The one with 1001 bytes is left out, and
  // its location goes into the report instead.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out.back().text.size(), 1000u);
  EXPECT_EQ(report.longLines, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));
}

TEST_F(MapSightingsTest, ViewLaidOverKeepsWhatTheClanLacks) {
  map->SetTerrain(0, 0, kTerrainGrass);
  map->SetBuildings(0, 0, kPortal);
  map->Descriptions(0, 0).Add("[0/1]");
  ClanView own;
  MapReport report;
  ClanView clan;
  for (const Sighting& s : SightingsOfMap(*map, own, anna, 1, report)) clan.Apply(s);
  // Time 2 is later than the map's sightings at time 1, so 40 replaces the radiation of 0 recorded
  // there.
  clan.Apply(Make("boris", 1, 0, 0, Layer::kRadiation, 40, 2, {}, kDeviceB));
  clan.Apply(Make("boris", 2, 0, 0, Layer::kLine, 1, 2, "new", kDeviceB));

  auto base = std::make_unique<TMap>();
  base->SetTerrain(0, 0, kTerrainRocks);
  base->SetMarker(0, 0, 3);
  base->Descriptions(0, 0).Add("mine only");
  // Longer than a sighting may be, so the clan could not know this line, and its absence from the
  // view proves nothing.
  base->Descriptions(0, 0).Add(std::string(1200, 'L'));
  base->SetTerrain(9, 9, kTerrainSand);  // the clan knows nothing here
  base->SetRadiation(9, 9, 100);
  LayOver(clan, *base);
  EXPECT_EQ(base->GetTerrain(0, 0), kTerrainGrass);
  EXPECT_EQ(base->HasBuildings(0, 0, 0xFF), kPortal);
  EXPECT_EQ(base->GetRadiation(0, 0), 40);
  // Markers are not among the layers that sightings carry, so the base map's own must survive.
  EXPECT_EQ(base->GetMarker(0, 0), 3);
  // The clan's lines come first, in the order they were made present. "mine only" is gone, since
  // the clan's lines take the place of those it could have held, and the overlong line is kept at
  // the end.
  EXPECT_EQ(base->Descriptions(0, 0).Lines(),
            (std::vector<std::string>{"[0/1]", "new", std::string(1200, 'L')}));
  EXPECT_EQ(base->GetTerrain(9, 9), kTerrainSand);
  EXPECT_EQ(base->GetRadiation(9, 9), 100);
  // The base map had no portal before, so its count has to follow the buildings laid over it.
  EXPECT_EQ(base->PortalCount(), 1);
}

TEST_F(MapSightingsTest, MapThroughTheViewComesBackTheSame) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int i = 0; i < 300; ++i) {
    // The remainder 0 to 358 becomes -179 to 179, the whole width of the map.
    const std::int32_t x = pick(random) % 359 - 179;
    const std::int32_t y = pick(random) % 359 - 179;
    // Terrain is set at each place drawn, since a location without it gives no sightings and could
    // not come back. The other layers run up to the largest values allowed, such as 511 for roads
    // and 127 for radiation.
    map->SetTerrain(x, y, 1 + pick(random) % 3);
    map->SetRoads(x, y, pick(random) % 512);
    map->SetBuildings(x, y, pick(random) % 256);
    map->SetMonsters(x, y, pick(random) % 256);
    map->SetRadiation(x, y, pick(random) % 128);
    map->SetBarrier(x, y, pick(random) % 128);
    if (pick(random) % 3 == 0) {
      // A place can be drawn twice in 300 tries; clearing first leaves it with the two lines of
      // the last pass that gave it any.
      map->Descriptions(x, y).Clear();
      map->Descriptions(x, y).Add("l" + std::to_string(i));
      map->Descriptions(x, y).Add("m" + std::to_string(i));
    }
  }
  ClanView own;
  MapReport report;
  ClanView clan;
  for (const Sighting& s : SightingsOfMap(*map, own, anna, 1, report)) clan.Apply(s);
  auto back = std::make_unique<TMap>();
  LayOver(clan, *back);
  // Compares all 359 x 359 locations, so something written to a place that was not drawn is
  // noticed as well.
  for (std::int32_t x = -179; x <= 179; ++x) {
    for (std::int32_t y = -179; y <= 179; ++y) {
      ASSERT_EQ(back->Ground(x, y), map->Ground(x, y)) << x << ' ' << y;
      ASSERT_EQ(back->RoadLinks(x, y), map->RoadLinks(x, y));
      ASSERT_EQ(back->Buildings(x, y), map->Buildings(x, y));
      ASSERT_EQ(back->Monsters(x, y), map->Monsters(x, y));
      ASSERT_EQ(back->Radiation(x, y), map->Radiation(x, y));
      ASSERT_EQ(back->Barrier(x, y), map->Barrier(x, y));
      ASSERT_EQ(back->Descriptions(x, y).Lines(), map->Descriptions(x, y).Lines());
    }
  }
}

// ---- The device id ----

TEST(DeviceIdTest, MadeOnceKeptAndRemadeWhenDamaged) {
  const test::TempDir temp;
  // Neither folder exists yet, so the first call has to create both.
  const std::filesystem::path folder = temp.path() / "data" / "veldmap";
  std::string first;
  // The result converts to true on an error, so ASSERT_FALSE means that the call succeeded.
  ASSERT_FALSE(DeviceId(folder.string(), first));
  EXPECT_TRUE(ValidDeviceId(first));
  std::string again;
  ASSERT_FALSE(DeviceId(folder.string(), again));
  EXPECT_EQ(again, first);
  {
    // The inner block closes the stream, so the damaged text is on disk before the id is read
    // again.
    std::ofstream damage(folder / kDeviceIdFile, std::ios::binary | std::ios::trunc);
    damage << "not an id\n";
  }
  std::string remade;
  ASSERT_FALSE(DeviceId(folder.string(), remade));
  EXPECT_TRUE(ValidDeviceId(remade));
  // A new id has to be made; returning the old one would mean that the damaged file was not what
  // counted.
  EXPECT_NE(remade, first);
  EXPECT_NE(MakeDeviceId(), MakeDeviceId());
}

}  // namespace
}  // namespace veldmap::clan

namespace veldmap::clan {
namespace {

TEST(DeviceIdTest, SequencesKeptPerPlayerAndDamagedLinesSkipped) {
  const test::TempDir temp;
  const std::string folder = (temp.path() / "veldmap").string();
  // The folder does not exist yet, which reads as no sequences and not as an error.
  EXPECT_TRUE(ReadSequences(folder).empty());
  ASSERT_FALSE(WriteSequences(folder, {{"anna", 12}, {"\xD0\x91\xD0\xBE\xD1\x80", 3}}));
  EXPECT_EQ(ReadSequences(folder),
            (std::map<std::string, std::int64_t>{{"anna", 12}, {"\xD0\x91\xD0\xBE\xD1\x80", 3}}));
  // Rejected are a number that is not one, the 0 below the first valid sequence and a name with a
  // space. The later "7 anna" does not lower the 12, and the bad line for vera does not stop her
  // good one from being read.
  test::WriteBytes((temp.path() / "veldmap" / kSequencesFile).string(),
                   "12 anna\nx boris\n0 vera\n5 a b\n7 anna\n9 vera\n");
  EXPECT_EQ(ReadSequences(folder),
            (std::map<std::string, std::int64_t>{{"anna", 12}, {"vera", 9}}));
}

}  // namespace
}  // namespace veldmap::clan
