// The age classes of the clan map: how old each location's newest sighting is.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clan/age.h"
#include "clan/sighting.h"
#include "clan/view.h"
#include "model/tmap.h"

namespace veldmap::clan {
namespace {

constexpr std::int64_t kHour = 60 * 60 * 1000;
constexpr std::int64_t kDay = 24 * kHour;

std::int64_t Time(const char* text) {
  const std::optional<std::int64_t> t = ParseTime(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(0);
}

TEST(AgeClassTest, EachBoundBelongsToTheOlderClass) {
  const std::int64_t now = Time("2026-12-01T10:00:00Z");
  struct Case {
    const char* name;
    std::int64_t age;
    int expected;
  };
  const Case cases[] = {
      {"just seen", 0, 1},
      {"a millisecond less than a day", kDay - 1, 1},
      {"a day", kDay, 2},
      {"a millisecond less than a week", 7 * kDay - 1, 2},
      {"a week", 7 * kDay, 3},
      {"29 days 23 hours", 30 * kDay - kHour, 3},
      {"30 days", 30 * kDay, 4},
      {"a millisecond less than 90 days", 90 * kDay - 1, 4},
      {"90 days", 90 * kDay, 5},
      {"ten years", 3653 * kDay, 5},
      // Another player's clock ahead of ours: no older than now.
      {"an hour ahead", -kHour, 1},
      {"a year ahead", -365 * kDay, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgeClass(now - c.age, now), c.expected) << c.name;
  }
  // The ends of the times a sighting can have.
  EXPECT_EQ(AgeClass(0, kMaxSeenAt), 5);
  EXPECT_EQ(AgeClass(kMaxSeenAt, 0), 1);
}

TEST(AgeClassTest, ClassesFollowTheGridAndSkipLocationsWithoutSightings) {
  const std::int64_t now = Time("2026-12-01T10:00:00Z");
  std::vector<std::int64_t> newest(kLocations, -1);
  // (3, -7) and (-7, 3) apart, so that x and y swapped shows.
  newest[Index(3, -7)] = now - 2 * kDay;
  newest[Index(-7, 3)] = now - 100 * kDay;
  newest[Index(-179, -179)] = now;
  newest[Index(179, 179)] = 0;  // 1970: the oldest there is, still a sighting
  const std::vector<std::uint8_t> classes = AgeClasses(newest, now);
  ASSERT_EQ(classes.size(), static_cast<std::size_t>(kLocations));
  EXPECT_EQ(classes[Index(3, -7)], 2);
  EXPECT_EQ(classes[Index(-7, 3)], 5);
  EXPECT_EQ(classes[Index(-179, -179)], 1);
  EXPECT_EQ(classes[Index(179, 179)], 5);
  int tinted = 0;
  for (const std::uint8_t c : classes) tinted += c != 0 ? 1 : 0;
  EXPECT_EQ(tinted, 4);

  // A shorter input gives the whole grid all the same, 0 past its end.
  const std::vector<std::int64_t> part(Index(0, 0), now);
  const std::vector<std::uint8_t> cut = AgeClasses(part, now);
  ASSERT_EQ(cut.size(), static_cast<std::size_t>(kLocations));
  EXPECT_EQ(cut[Index(0, 0) - 1], 1);
  EXPECT_EQ(cut[Index(0, 0)], 0);
}

TEST(AgeClassTest, NewestSeenAtTakesTheNewestOfEveryLayerAndLine) {
  const std::string device(32, 'a');
  std::int64_t sequence = 0;
  auto make = [&](std::int32_t x, std::int32_t y, Layer layer, int value, std::int64_t seenAt,
                  std::string text = {}) {
    return Sighting{"anna", device, ++sequence, x, y, layer, value, std::move(text), seenAt};
  };
  ClanView view;
  // (3, -7): the terrain old, the radiation newer, a line newest of all; each layer's older
  // sightings replaced by newer ones do not count.
  view.Apply(make(3, -7, Layer::kTerrain, 1, 1000));
  view.Apply(make(3, -7, Layer::kRadiation, 5, 5000));
  view.Apply(make(3, -7, Layer::kRadiation, 6, 6000));
  view.Apply(make(3, -7, Layer::kLine, 1, 9000, "\xCF\xF0\xE8\xE2\xE5\xF2"));
  // (-7, 3): a line seen absent is a sighting too.
  view.Apply(make(-7, 3, Layer::kTerrain, 2, 7000));
  view.Apply(make(-7, 3, Layer::kLine, 0, 8000, "x"));
  // (0, 0): an older sighting applied after a newer one leaves the newer.
  view.Apply(make(0, 0, Layer::kBarrier, 10, 4000));
  view.Apply(make(0, 0, Layer::kBarrier, 11, 3000));
  const std::vector<std::int64_t> newest = NewestSeenAt(view);
  ASSERT_EQ(newest.size(), static_cast<std::size_t>(kLocations));
  EXPECT_EQ(newest[Index(3, -7)], 9000);
  EXPECT_EQ(newest[Index(-7, 3)], 8000);
  EXPECT_EQ(newest[Index(0, 0)], 4000);
  int seen = 0;
  for (const std::int64_t t : newest) seen += t >= 0 ? 1 : 0;
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(NewestSeenAt(ClanView()), std::vector<std::int64_t>(kLocations, -1));
}

}  // namespace
}  // namespace veldmap::clan
