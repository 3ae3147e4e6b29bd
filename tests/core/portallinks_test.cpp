/*
 * Checks how BuildPortalLinks turns "[x/y]" keys in the descriptions of portal locations into the
 * Portals table. The tests set the portal bit and description lines on a fixture map, build the
 * table, then compare its source and destination pairs, order included.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/tmap.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

class PortalLinksTest : public ::testing::Test {
 protected:
  // Overwrites the buildings value but adds to the description, so a second call for one location
  // keeps the earlier lines.
  void Portal(int x, int y, const std::vector<std::string>& lines) {
    map->Buildings(x, y) = kPortal;
    for (const auto& line : lines) map->Descriptions(x, y).Add(line);
  }
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

TEST_F(PortalLinksTest, KeysOfOneLine) {
  struct Case {
    std::string line;
    std::vector<PortalLink> links;  // from the portal at (3, 4)
  };
  const Case cases[] = {
      {Utf8ToCp1251("Портал в Город [10/-20] цена 100"), {{3, 4, 10, -20}}},
      {"to [1/2] and then [3/4]", {{3, 4, 1, 2}, {3, 4, 3, 4}}},
      {"[1/2][1/2] twice on one line", {{3, 4, 1, 2}}},
      {"[ 10 / 20 ]", {{3, 4, 10, 20}}},
      {"[\t3\t/\t4\t]", {{3, 4, 3, 4}}},
      {"[+7/-8]", {{3, 4, 7, -8}}},
      {"[500/20] is taken as written", {{3, 4, 500, 20}}},
      {"[2147483647/-2147483648]", {{3, 4, 2147483647, -2147483648}}},
      {"[2147483648/0] does not fit", {}},
      {"[1/-2147483649] does not fit", {}},
      {"12/05 then [1/2]: the date's slash comes first", {}},
      {"[1/2] [x/4] [5/6]: a bad key ends the line", {{3, 4, 1, 2}}},
      {"[1/2", {}},
      {"1/2]", {}},
      {"[1 2/3]", {}},
      {"[0x10/2]", {}},
      {"[/1]", {}},
      {"[1/]", {}},
      {"[5]/6]", {}},
      {"[1/2]]", {{3, 4, 1, 2}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // The cases share (3, 4); without this, keys of earlier cases would be found again.
    map->Descriptions(3, 4).Clear();
    Portal(3, 4, {c.line});
    map->BuildPortalLinks();
    EXPECT_EQ(map->Portals, c.links) << c.line;
  }
}

TEST_F(PortalLinksTest, DuplicatesAreKeptOnceAndTheOrderIsTheScanOrder) {
  // Yields three links: the date's slash spoils the second line, and the repeated [2/2] has the
  // same source and destination.
  Portal(5, -7, {"[1/1] [2/2]", "date 01/02 [9/9]", "again [2/2]", "[3/3]"});
  Portal(-180, 180, {"[1/1]"});  // the outer ring is read as well
  Portal(5, -8, {"[1/1]"});
  map->Descriptions(6, 6).Add("[4/4]");  // no portal bit: never read
  map->Buildings(7, 7) = kDome | kMine;
  map->Descriptions(7, 7).Add("[4/4]");
  map->BuildPortalLinks();
  // Sorted by x, then y, whatever the order of the calls above; within a location, keys follow
  // their text. [1/1] stays three times because its sources differ.
  const std::vector<PortalLink> expected = {
      {-180, 180, 1, 1}, {5, -8, 1, 1}, {5, -7, 1, 1}, {5, -7, 2, 2}, {5, -7, 3, 3}};
  EXPECT_EQ(map->Portals, expected);
  EXPECT_EQ(map->PortalCount(), 5);
}

TEST_F(PortalLinksTest, RebuildReplacesTheTable) {
  map->Portals.push_back({9, 9, 9, 9});
  Portal(0, 0, {"[1/2]"});
  map->BuildPortalLinks();
  // A second build of an unchanged map must not append the link again.
  map->BuildPortalLinks();
  EXPECT_EQ(map->Portals, (std::vector<PortalLink>{{0, 0, 1, 2}}));
  // The description still holds [1/2]; losing the portal bit alone must empty the table.
  map->Buildings(0, 0) = 0;
  map->BuildPortalLinks();
  EXPECT_TRUE(map->Portals.empty());
}

// A map may name far more links than the old fixed table held; none of them may be lost, and a
// flood of repeated keys must neither grow the table nor take quadratic time.
TEST_F(PortalLinksTest, ManyLinksAreAllKept) {
  std::string line;
  for (int i = 0; i < 3000; ++i) line += "[" + std::to_string(i) + "/1]";
  Portal(1, 1, {line});
  // 150000 keys but three distinct links, hence 3000 + 3 = 3003 below.
  std::vector<std::string> repeats(50000, "[0/1] [1/1] [2/1]");
  Portal(1, 2, repeats);
  map->BuildPortalLinks();
  // Stops the test here on a short table, before the indexing below could run past its end.
  ASSERT_EQ(map->PortalCount(), 3003);
  EXPECT_EQ(map->Portals[2999], (PortalLink{1, 1, 2999, 1}));
  EXPECT_EQ(map->Portals[3002], (PortalLink{1, 2, 2, 1}));
}

}  // namespace
}  // namespace veldmap
