/*
 * Checks ImportXml, which reads a map from XML text into a TMap. Import writes a body to a new
 * file and runs the importer on it; the tests then read terrain, roads, buildings, lines and
 * portal links back from the map. The importer goes from tag to tag and remembers the current
 * section, type, level and location, so the order of tags in a body matters and closing tags may
 * be absent. Tables pair a tag with its exact effect, a slow walk serves as reference for long
 * roads, and the last tests feed broken and very large input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "io/fileio.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::TempDir;
using test::WriteBytes;

// The <map> opened here is not closed by Import, and the bodies do not close it either; the
// importer has to accept that.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<map>\r\n";

// GoogleTest builds a new fixture for each test, so tests share no map. Within one test the map
// stays between imports, and table tests replace it by hand so that a case does not see what the
// previous one wrote.
class XmlImportTest : public ::testing::Test {
 protected:
  // Imports `body` (after the XML declaration) into the map; returns the message.
  Message Import(const std::string& body) {
    // The counter gives each import its own file name, so a second import in a test does not
    // overwrite the first file.
    const std::string file = dir.File("map" + std::to_string(files++) + ".xml");
    WriteBytes(file, kHeader + body);
    return ImportXml(*map, file);
  }
  std::vector<std::string> Lines(int x, int y) const { return map->Descriptions(x, y).Lines(); }
  // Number of locations of the whole grid for which `value` is not 0.
  int CountNonZero(const std::function<int(int, int)>& value) const {
    int n = 0;
    // Goes over the outer ring as well, so with a raw reference in the callback a stray write
    // there is counted.
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) n += value(x, y) != 0;
    }
    return n;
  }
  int Terrains() const {
    // Terrain is the low two bits of the ground byte. It is read raw because GetTerrain returns 0
    // on the ring and would hide a write there.
    return CountNonZero([this](int x, int y) { return map->Ground(x, y) & 3; });
  }

  TempDir dir;
  int files = 0;
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

// An area tag in the terrain section after a grass type tag: which locations get grass.
TEST_F(XmlImportTest, AreaTags) {
  struct Case {
    std::string tag;
    int filled;
    std::vector<std::pair<int, int>> grass;  // some of the filled locations
  };
  // Bounds are inclusive: x 1 to 2 and y 3 to 5 give 2 * 3 = 6 locations. A tag with a missing or
  // unreadable attribute fills nothing and is no error, as Import must still return std::nullopt.
  const Case cases[] = {
      {"<p x1=\"-2\" x2=\"2\" y1=\"0\" y2=\"0\"/>", 5, {{-2, 0}, {2, 0}}},
      {"<p x1=\"2\" x2=\"-2\" y1=\"0\" y2=\"0\"/>", 0, {}},  // bounds are not swapped
      {"<p x1=\"0\" x2=\"1\" y1=\"5\" y2=\"3\"/>", 0, {}},
      {"<p x1=\"1\" x2=\"2\" y1=\"3\" y2=\"5\"/>", 6, {{1, 3}, {2, 5}}},
      {"<p x1=\"0\" y2=\"1\" y1=\"1\" x2=\"0\">", 1, {{0, 1}}},  // the rest in any order
      {"<p y2=\"1\" x1=\"0\" y1=\"1\" x2=\"0\">", 0, {}},        // x1 must come first
      {"<lx x1=\"-1\" x2=\"1\" y=\"7\"/>", 3, {{-1, 7}, {1, 7}}},
      {"<ly x=\"7\" y1=\"-1\" y2=\"1\"/>", 3, {{7, -1}, {7, 1}}},
      {"<o x=\"-179\" y=\"179\"/>", 1, {{-179, 179}}},
      {"<o x=\"180\" y=\"0\"/>", 0, {}},  // the outer ring is not served
      {"<o x=\"540\" y=\"0\"/>", 0, {}},  // coordinates are not wrapped
      {"<o x=\"1\"/>", 0, {}},
      {"<o x=\"1\" y=\"a\"/>", 0, {}},
      {"<o x=\"1\" y=\"1.0\"/>", 0, {}},
      {"<o x=\"1\" y=\" 1\"/>", 0, {}},
      {"<o x=\"1\" y=\"-999\"/>", 0, {}},
      {"<o x=\"1\" y=\"-1000\"/>", 0, {}},  // not above -999: taken as missing
      {"<o x=\"1\" y=\"-998\"/>", 0, {}},
      {"<o x=\"1\" y=\"4294967297\"/>", 0, {}},  // too large for 32 bits
      {"<o x=\"1\" y=\"2/>", 0, {}},             // no closing quote
      {"<o x='1' y='2'/>", 0, {}},
      {"<o  x=\"1\" y=\"2\"/>", 0, {}},  // the pattern wants one blank
      {"<q x1=\"0\" x2=\"0\" y1=\"0\" y2=\"0\"/>", 0, {}},
  };
  for (const Case& c : cases) {
    map = std::make_unique<TMap>();
    EXPECT_EQ(Import("<terrain><t type=\"1\">" + c.tag + "</t></terrain>"), std::nullopt);
    // The exact count catches locations filled by mistake; the few listed in grass then show that
    // the right ones were filled.
    EXPECT_EQ(Terrains(), c.filled) << c.tag;
    for (auto [x, y] : c.grass) EXPECT_EQ(map->GetTerrain(x, y), kTerrainGrass) << c.tag;
  }
}

TEST_F(XmlImportTest, TerrainTypes) {
  Import(
      "<terrain>"
      "<o x=\"0\" y=\"0\"/>"  // no type yet
      "<t type=\"2\"><o x=\"1\" y=\"0\"/></t>"
      "<t type=\"3\"><o x=\"2\" y=\"0\"/></t>"
      "<t type=\"7\"><o x=\"3\" y=\"0\"/></t>"  // keeps sand
      "<t type=\"1\"><o x=\"1\" y=\"0\"/></t>"  // overwrites
      "</terrain>");
  // An area tag that comes before any type tag has nothing to write, so (0, 0) stays empty.
  EXPECT_EQ(map->GetTerrain(0, 0), 0);
  EXPECT_EQ(map->GetTerrain(1, 0), kTerrainGrass);
  EXPECT_EQ(map->GetTerrain(2, 0), kTerrainSand);
  // Type 7 is not known, and the type read before it remains in force.
  EXPECT_EQ(map->GetTerrain(3, 0), kTerrainSand);
  EXPECT_TRUE(map->Modified);
}

TEST_F(XmlImportTest, HugeAreasFillOnlyTheGrid) {
  Import(
      "<terrain><t type=\"3\">"
      "<p x1=\"-998\" x2=\"2000000000\" y1=\"-998\" y2=\"2147483647\"/>"
      "</t></terrain>");
  // The setters serve -179 to 179, which is 359 values on each axis, so the area is cut down to
  // 128881 locations.
  EXPECT_EQ(Terrains(), 359 * 359);
  EXPECT_EQ(map->GetTerrain(-179, 179), kTerrainSand);
  map = std::make_unique<TMap>();
  // Bounds at -999 or below count as missing, however far the other side reaches.
  Import(
      "<terrain><t type=\"3\">"
      "<p x1=\"-2000000000\" x2=\"2000000000\" y1=\"-5\" y2=\"5\"/>"
      "</t></terrain>");
  EXPECT_EQ(Terrains(), 0);
}

TEST_F(XmlImportTest, RoadSegments) {
  struct Case {
    std::string tag;
    // A location left out here must have no road, as the number of entries is compared with a
    // count over the grid.
    std::vector<std::pair<std::pair<int, int>, int>> roads;  // every location with a road
  };
  // Each step ORs the bit for its direction into the location it leaves and the opposite bit into
  // the one it enters. From (0, 0) to (3, 0) the start gets 64, the two in the middle get 2 | 64 =
  // 66, and the end gets 2. At the edge (179, 0) keeps the 64 that points to 180, though nothing
  // is stored there. A single <o> gives 66, the same as the middle of a road along x.
  const Case cases[] = {
      {"<p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"0\"/>",
       {{{0, 0}, 64}, {{1, 0}, 66}, {{2, 0}, 66}, {{3, 0}, 2}}},
      {"<p x1=\"0\" x2=\"2\" y1=\"0\" y2=\"2\"/>", {{{0, 0}, 128}, {{1, 1}, 129}, {{2, 2}, 1}}},
      {"<p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"1\"/>",  // walked diagonally until x is reached
       {{{0, 0}, 128}, {{1, 1}, 129}, {{2, 2}, 129}, {{3, 3}, 1}}},
      {"<p x1=\"0\" x2=\"0\" y1=\"0\" y2=\"-2\"/>", {{{0, 0}, 8}, {{0, -1}, 24}, {{0, -2}, 16}}},
      {"<p x1=\"1\" x2=\"0\" y1=\"0\" y2=\"1\"/>", {{{1, 0}, 4}, {{0, 1}, 32}}},
      {"<p x1=\"5\" x2=\"5\" y1=\"5\" y2=\"5\"/>", {}},
      {"<p x1=\"178\" x2=\"181\" y1=\"0\" y2=\"0\"/>", {{{178, 0}, 64}, {{179, 0}, 66}}},
      {"<o x=\"5\" y=\"6\"/>", {{{5, 6}, 66}}},
      {"<lx x1=\"0\" x2=\"3\" y=\"0\"/>", {}},
      {"<ly x=\"0\" y1=\"0\" y2=\"3\"/>", {}},
      {"<p x1=\"0\" x2=\"3\" y1=\"0\"/>", {}},
  };
  for (const Case& c : cases) {
    map = std::make_unique<TMap>();
    Import("<roads>" + c.tag + "</roads>");
    EXPECT_EQ(CountNonZero([this](int x, int y) { return map->GetRoads(x, y); }),
              static_cast<int>(c.roads.size()))
        << c.tag;
    for (auto [at, value] : c.roads) {
      EXPECT_EQ(map->GetRoads(at.first, at.second), value) << c.tag << " " << at.first;
    }
  }
}

TEST_F(XmlImportTest, RoadsAreOredIntoWhatIsThere) {
  // Bit 1 and the highway bit are there before the import and must survive it; the segment and the
  // single location both add 2 | 64.
  map->SetRoads(1, 0, kHighwayBit | 1);
  Import("<roads><p x1=\"0\" x2=\"2\" y1=\"0\" y2=\"0\"/><o x=\"1\" y=\"0\"/></roads>");
  EXPECT_EQ(map->GetRoads(1, 0), kHighwayBit | 1 | 2 | 64);
}

// The step-by-step walk of a road segment, with no shortcut, as the reference for long ones.
void WalkRoad(TMap& map, std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2) {
  auto sign = [](std::int64_t v) { return static_cast<int>((v > 0) - (v < 0)); };
  // The direction is fixed once at the start. With y2 nearer than x2, y therefore runs past y2:
  // from (0, 0) towards (3, 1) the walk ends at (3, 3).
  const int sx = sign(x2 - x), sy = sign(y2 - y);
  auto orBits = [&map](std::int64_t px, std::int64_t py, int bits) {
    if (px < -179 || px > 179 || py < -179 || py > 179) return;  // the setters' range
    const auto ix = static_cast<std::int32_t>(px), iy = static_cast<std::int32_t>(py);
    // Reads before it writes, so crossing roads keep each other's bits, as in the import.
    map.SetRoads(ix, iy, map.GetRoads(ix, iy) | bits);
  };
  // x alone decides the end when the segment moves along x; y counts just for a vertical one.
  // Testing both would never end for a segment whose sides differ in length. Equal end points make
  // no step and write nothing.
  while ((sx != 0 && x != x2) || (sx == 0 && y != y2)) {
    orBits(x, y, RoadBit(sx, sy));
    // The move must stand between the two writes: the first marks the location being left, the
    // second the one entered, with both signs turned round.
    x += sx;
    y += sy;
    orBits(x, y, RoadBit(-sx, -sy));
  }
}

TEST_F(XmlImportTest, LongRoadsWriteWhatTheFullWalkWrites) {
  struct Segment {
    std::int64_t x1, y1, x2, y2;
  };
  // Segments that start, end or run wholly outside the grid. The first has y = x + 200 all along,
  // so it enters at (-179, 21) and leaves at (-21, 179). The one from (-998, 30) to (5000, 31) has
  // y = x + 1028 and misses the grid, although both its y bounds lie inside. The last one takes a
  // single step.
  const Segment segments[] = {
      {-500, -300, 400, 1000}, {300, -250, -300, 50},   {-998, 0, 1000, 0},
      {0, -998, 0, 1000},      {-400, 400, 400, -400},  {200, 190, -200, -210},
      {-179, 10, 179, 10},     {-181, -181, 181, 181},  {1000, 1000, -998, -998},
      {-998, 30, 5000, 31},    {30, 5000, 30, -998},    {179, -179, -179, 179},
      {500, 0, 600, 0},        {-200, 300, -100, 4000}, {0, 0, 1, 3000},
  };
  std::string body = "<roads>";
  auto expected = std::make_unique<TMap>();
  for (const Segment& s : segments) {
    body += "<p x1=\"" + std::to_string(s.x1) + "\" x2=\"" + std::to_string(s.x2) + "\" y1=\"" +
            std::to_string(s.y1) + "\" y2=\"" + std::to_string(s.y2) + "\"/>";
    // All segments go into one expected map and one imported file, so the bits at crossings are
    // compared too.
    WalkRoad(*expected, s.x1, s.y1, s.x2, s.y2);
  }
  Import(body + "</roads>");
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      ASSERT_EQ(map->GetRoads(x, y), expected->GetRoads(x, y)) << x << "/" << y;
    }
  }
}

TEST_F(XmlImportTest, HugeRoadSegmentsEndAtOnce) {
  // Walking these step by step would take billions of steps, so the importer has to skip the part
  // outside the grid. -998 is the lowest bound that does not count as missing.
  Import(
      "<roads>"
      "<p x1=\"-998\" x2=\"2147483647\" y1=\"0\" y2=\"0\"/>"
      "<p x1=\"2000000000\" x2=\"-998\" y1=\"2000000000\" y2=\"-998\"/>"
      "<p x1=\"5\" x2=\"5\" y1=\"-998\" y2=\"2147483647\"/>"
      "<p x1=\"2147483647\" x2=\"-998\" y1=\"-998\" y2=\"2147483647\"/>"
      "</roads>");
  // The road comes from -998, so the first served location has the bit for the way in as well as
  // the way out; the same holds at 179.
  EXPECT_EQ(map->GetRoads(-179, 0), 2 | 64);
  EXPECT_EQ(map->GetRoads(179, 0), 2 | 64);
  EXPECT_EQ(map->GetRoads(100, 100), 1 | 128);
  EXPECT_EQ(map->GetRoads(5, 7), 8 | 16);
  // The horizontal and the vertical road cross here, and the bits of both are kept: 2 + 64 + 8 +
  // 16 = 90.
  EXPECT_EQ(map->GetRoads(5, 0), 2 | 64 | 8 | 16);
  // The last one keeps x + y at 2^31 - 999: it never comes near the grid.
  EXPECT_EQ(map->GetRoads(10, -10), 0);
}

TEST_F(XmlImportTest, Radiation) {
  struct Case {
    std::string value;
    int level;
  };
  // Levels are limited to 0 to 125, so 300 becomes 125. 99999999999 does not fit into 32 bits and
  // is treated like text that is no number: it gives 0, not the upper limit.
  const Case cases[] = {{"3", 3},  {"125", 125}, {"300", 125}, {"0", 0},
                        {"-5", 0}, {"abc", 0},   {"", 0},      {"99999999999", 0}};
  for (const Case& c : cases) {
    map = std::make_unique<TMap>();
    // Two locations follow the value, which shows that it stays in force for more than the next
    // tag.
    Import("<radiation><r val=\"" + c.value + "\"><o x=\"1\" y=\"1\"/><o x=\"2\" y=\"2\"/></r>" +
           "</radiation>");
    EXPECT_EQ(map->GetRadiation(1, 1), c.level) << c.value;
    EXPECT_EQ(map->GetRadiation(2, 2), c.level) << c.value;
  }
}

TEST_F(XmlImportTest, TheTokenAfterARadiationValueIsNeverASectionTag) {
  // "<cupola" stands right after the value and is passed over, so (1, 1) gets radiation 5 and no
  // dome. (3, 3) follows the closing tag of the level 0 group and gets no radiation.
  Import(
      "<radiation><r val=\"5\"><cupola><o x=\"1\" y=\"1\"/></r>"
      "<r val=\"0\"><o x=\"2\" y=\"2\"/></r><o x=\"3\" y=\"3\"/></radiation>");
  EXPECT_EQ(map->GetRadiation(1, 1), 5);
  EXPECT_EQ(map->HasBuildings(1, 1, 0xFF), 0);
  EXPECT_EQ(map->GetRadiation(2, 2), 0);
  EXPECT_EQ(map->GetRadiation(3, 3), 0);
}

TEST_F(XmlImportTest, Barrier) {
  // Set before the import, because the monsters it writes depend on the terrain and radiation
  // already in the map.
  map->SetTerrain(4, 4, kTerrainSand);
  map->SetRadiation(4, 4, 3);
  map->SetRadiation(5, 5, 2);
  map->SetMonsters(5, 5, 128);
  Import(
      "<barrier>"
      "<o x=\"1\" y=\"1\"/>"
      "<level l=\"1\"><o x=\"2\" y=\"2\"/></level>"
      "<level l=\"3\"><lx x1=\"4\" x2=\"5\" y=\"4\"/><o x=\"5\" y=\"5\"/></level>"
      "<level l=\"2\"><o x=\"6\" y=\"6\"/></level>"
      "</barrier>");
  EXPECT_EQ(map->GetBarrier(1, 1), 0);
  EXPECT_EQ(map->GetBarrier(2, 2), 0);
  // Level 3 is the one that writes here: barrier 10 and monsters 3 as the base. Sand together with
  // radiation 3 at (4, 4) adds 4 + 8, which makes 15. Level 1 and a location before any level
  // write nothing.
  EXPECT_EQ(map->GetBarrier(4, 4), 10);
  EXPECT_EQ(map->GetMonsters(4, 4), 1 + 2 + 4 + 8);
  EXPECT_EQ(map->GetMonsters(5, 4), 3);
  EXPECT_EQ(map->GetMonsters(5, 5), 3);  // replaced, radiation 2 adds nothing
  EXPECT_EQ(map->GetBarrier(6, 6), 10);  // once set, the level stays
}

TEST_F(XmlImportTest, CupolaReplacesTheBuildingsAndMystlandsAreIgnored) {
  map->SetBuildings(1, 1, kMine | kPortal);
  Import(
      "<cupola><p x1=\"1\" x2=\"2\" y1=\"1\" y2=\"1\"/></cupola>"
      "<mystlands><o x=\"3\" y=\"3\"/></mystlands>");
  // The mine and portal bits set before are gone: a dome is stored in place of the old value, not
  // added to it.
  EXPECT_EQ(map->HasBuildings(1, 1, 0xFF), kDome);
  EXPECT_EQ(map->HasBuildings(2, 1, 0xFF), kDome);
  EXPECT_EQ(map->HasBuildings(3, 3, 0xFF), 0);
}

TEST_F(XmlImportTest, SectionTagsAreTestedInTheirOrder) {
  // After "<buildings" a "<terrain" token is not taken as a section tag, nor is "<terrain" after
  // "<roads"; "<cupola" after "<roads" is.
  Import(
      "<buildings><terrain><t type=\"1\"><o x=\"1\" y=\"1\"/>"
      "<roads><terrain><o x=\"2\" y=\"2\"/>"
      "<roads><cupola><o x=\"3\" y=\"3\"/>");
  EXPECT_EQ(map->GetTerrain(1, 1), 0);
  // 66 is what a single <o> gives in the roads section, so that section was still in force after
  // the "<terrain" token.
  EXPECT_EQ(map->GetRoads(2, 2), 66);
  EXPECT_EQ(map->GetTerrain(2, 2), 0);
  EXPECT_EQ(map->HasBuildings(3, 3, 0xFF), kDome);
}

TEST_F(XmlImportTest, BuildingTypes) {
  struct Case {
    std::string tag;
    int dome;  // buildings before, 0 or kDome
    int bits;  // buildings after
  };
  // On empty ground the type picks the bit, and an unreadable type or 0 adds nothing. Where a dome
  // stands, types other than 1 add kOtherBuilding, even the unreadable "x" and the mine type 2.
  // Type 1 adds no bit in either case, and a portal tag adds kPortal beside the dome.
  const Case cases[] = {
      {"<b t=\"1\" n=\"a\"/>", 0, 0},
      {"<b t=\"2\" n=\"a\"/>", 0, kMine},
      {"<b t=\"3\" n=\"a\"/>", 0, kOffice},
      {"<b t=\"4\" n=\"a\"/>", 0, kPlant},
      {"<b t=\"5\" n=\"a\"/>", 0, kLab},
      {"<b t=\"9\" n=\"a\"/>", 0, kOtherBuilding},
      {"<b t=\"6\" n=\"a\"/>", 0, kOtherBuilding},
      {"<b t=\"0\" n=\"a\"/>", 0, 0},
      {"<b t=\"x\" n=\"a\"/>", 0, 0},
      {"<b t=\"25\" n=\"a\"/>", 0, kOtherBuilding},
      {"<b t=\"1\" n=\"a\"/>", kDome, kDome},
      {"<b t=\"2\" n=\"a\"/>", kDome, kDome | kOtherBuilding},
      {"<b t=\"5\" n=\"a\"/>", kDome, kDome | kOtherBuilding},
      {"<b t=\"9\" n=\"a\"/>", kDome, kDome | kOtherBuilding},
      {"<b t=\"x\" n=\"a\"/>", kDome, kDome | kOtherBuilding},
      {"<b1 x=\"1\" y=\"2\" n=\"a\" c=\"3\"/>", kDome, kDome | kPortal},
      {"<c t=\"2\" n=\"a\"/>", 0, 0},
  };
  for (const Case& c : cases) {
    map = std::make_unique<TMap>();
    // The dome has to be there before the import, as the importer looks at the existing buildings
    // to choose the bit.
    map->SetBuildings(7, -7, c.dome);
    Import("<buildings><m x=\"7\" y=\"-7\">" + c.tag + "</m></buildings>");
    EXPECT_EQ(map->HasBuildings(7, -7, 0xFF), c.bits) << c.tag << " " << c.dome;
  }
}

TEST_F(XmlImportTest, PortalLinesAndDescriptions) {
  // The header declares windows-1251, so the body is converted from the UTF-8 of this source
  // before it is written.
  const std::string body = Utf8ToCp1251(
      "<buildings>"
      "<m x=\"3\" y=\"4\">"
      "<b1 x=\"10\" y=\"-20\" n=\"Город\" c=\"100\"/>"
      "<b t=\"2\" n=\"  Шахта\" h=\"руда  \"/>"
      "<b t=\"1\" n=\"Заметка\"/>"
      "<b t=\"1\" h=\"Заметка\"/>"   // the same line once trimmed
      "<b t=\"1\" n=\" \" h=\"\"/>"  // empty once trimmed
      "</m></buildings>");
  // A line is n and h joined by a blank and then trimmed: "  Шахта" and "руда  " become "Шахта
  // руда". For a portal tag the line is built from n, x, y and c.
  const std::vector<std::string> once = {Utf8ToCp1251("Портал в Город [10/-20] цена 100"),
                                         Utf8ToCp1251("Шахта руда"), Utf8ToCp1251("Заметка")};
  EXPECT_EQ(Import(body), std::nullopt);
  EXPECT_EQ(Lines(3, 4), once);
  EXPECT_EQ(map->HasBuildings(3, 4, 0xFF), kPortal | kMine);
  EXPECT_EQ(map->Portals, (std::vector<PortalLink>{{3, 4, 10, -20}}));

  // A second import adds the portal line again but no other line; the link stays single.
  EXPECT_EQ(Import(body), std::nullopt);
  // Portal lines are added without a look for an equal one, so once[0] appears again at the end,
  // while the other lines are dropped as duplicates.
  EXPECT_EQ(Lines(3, 4), (std::vector<std::string>{once[0], once[1], once[2], once[0]}));
  EXPECT_EQ(map->Portals, (std::vector<PortalLink>{{3, 4, 10, -20}}));
}

TEST_F(XmlImportTest, PortalWithMissingAttributes) {
  // The value of y has no closing quote and c is absent. Both leave a gap in the line instead of
  // stopping the import.
  Import("<buildings><m x=\"1\" y=\"1\"><b1 x=\"5\" n=\"A\" y=\"6/></buildings>");
  EXPECT_EQ(Lines(1, 1), (std::vector<std::string>{Utf8ToCp1251("Портал в A [5/] цена ")}));
  EXPECT_EQ(map->HasBuildings(1, 1, 0xFF), kPortal);
  // The portal bit is set, but "[5/]" names no complete target, so no link comes of it.
  EXPECT_TRUE(map->Portals.empty());
}

TEST_F(XmlImportTest, BuildingLocations) {
  map->Descriptions(0, 0).Add("old");
  // An <m> tag with x alone changes just x, so "y stays" lands at (3, 2). Where x is unreadable,
  // not first or off the grid, the buildings after it go nowhere, and not to the location before
  // it either.
  Import(
      "<buildings>"
      "<b t=\"2\" n=\"before any location\"/>"  // there is none yet: nothing happens
      "<b1 x=\"1\" y=\"1\" n=\"P\" c=\"1\"/>"
      "<m x=\"2\" y=\"2\"><b t=\"2\" n=\"at 2/2\"/>"
      "<m x=\"3\"><b t=\"3\" n=\"y stays\"/>"
      "<m x=\"abc\" y=\"5\"><b t=\"2\" n=\"x missing\"/>"
      "<m y=\"6\" x=\"6\"><b t=\"2\" n=\"x must come first\"/>"
      "<m x=\"200\" y=\"0\"><b t=\"2\" n=\"off the grid\"/><b1 x=\"1\" y=\"1\" n=\"P\" c=\"1\"/>"
      "<m x=\"180\" y=\"-180\"><b t=\"2\" n=\"ring\"/><b1 x=\"1\" y=\"1\" n=\"P\" c=\"1\"/>"
      "<m x=\"0\" y=\"0\"><b t=\"1\" n=\"old\"/>"
      "</buildings>");
  EXPECT_EQ(Lines(0, 0), (std::vector<std::string>{"old"}));  // equal to a line it had
  // Type 1 sets no building bit, and its line equals one already there, so (0, 0) ends as it
  // began.
  EXPECT_EQ(map->HasBuildings(0, 0, 0xFF), 0);
  EXPECT_EQ(Lines(2, 2), (std::vector<std::string>{"at 2/2"}));
  EXPECT_EQ(Lines(3, 2), (std::vector<std::string>{"y stays"}));
  EXPECT_EQ(map->HasBuildings(3, 2, 0xFF), kOffice);
  EXPECT_EQ(map->HasBuildings(6, 6, 0xFF), 0);
  EXPECT_TRUE(Lines(5, 5).empty());
  EXPECT_TRUE(Lines(6, 6).empty());
  // The ring keeps the lines but no building bits; it holds no link without the portal bit.
  EXPECT_EQ(Lines(180, -180).size(), 2u);
  EXPECT_EQ(map->HasBuildings(180, -180, 0xFF), 0);
  EXPECT_TRUE(map->Portals.empty());
  // The total shows that no line went astray: one each at (0, 0), (2, 2) and (3, 2), and two on
  // the ring, makes 5.
  int lines = 0;
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) {
      lines += static_cast<int>(map->Descriptions(x, y).size());
    }
  }
  EXPECT_EQ(lines, 5);
}

TEST_F(XmlImportTest, TextIsTakenByteForByte) {
  // The string with an explicit length is needed to get a 0 byte into the file; it comes back as a
  // blank. "&amp;" is not decoded, and the bytes of the upper half pass through unchanged.
  Import(std::string("<buildings><m x=\"1\" y=\"1\"><b t=\"1\" n=\"&amp;\xC0\x98\xFF\x01") +
         std::string("\0z", 2) + "\"/></buildings>");
  EXPECT_EQ(Lines(1, 1), (std::vector<std::string>{"&amp;\xC0\x98\xFF\x01 z"}));
}

TEST_F(XmlImportTest, FailuresGiveTheErrorTextAndTheLinksAreRebuilt) {
  // A portal bit and a line with "[2/3]" are what a link is made from. They are written directly
  // and Portals is left empty, so the link found after the failed import can come just from a
  // rebuild.
  map->Buildings(1, 1) = kPortal;
  map->Descriptions(1, 1).Add("[2/3]");
  EXPECT_EQ(ImportXml(*map, dir.File("missing.xml")),
            fileio::FailureText(fileio::FileAction::kRead, dir.File("missing.xml"), ENOENT));
  EXPECT_EQ(map->Portals, (std::vector<PortalLink>{{1, 1, 2, 3}}));
#ifdef _WIN32
  GTEST_SKIP() << "no file there fails its reads as /proc/self/mem does";
#endif
  // On Linux this file opens, but reading from its start fails because address 0 is not mapped.
  // This reaches the failure of a read after a successful open, which a missing file cannot.
  EXPECT_EQ(ImportXml(*map, "/proc/self/mem"),
            "Не удалось прочитать файл /proc/self/mem: ошибка ввода-вывода.");
}

TEST_F(XmlImportTest, HostileFilesNeitherCrashNorHang) {
  // A fixed seed makes the same bytes on each run, so a failure can be repeated.
  std::uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes the top 8 bits, as the low bits of such a generator repeat after a short period.
    return static_cast<char>(seed >> 24);
  };
  std::string garbage;
  for (int i = 0; i < (1 << 20); ++i) garbage.push_back(next());
  // Garbage in every section, with plenty of "<" and quotes.
  std::string mixed;
  const char* pieces[] = {"<",          ">",
                          "\"",         "=",
                          "<p x1=\"",   "<o x=\"",
                          " x=\"",      "<m x=\"",
                          "<b t=\"",    "<b1 x=\"",
                          "-",          "9",
                          "<r val=\"",  "<level l=\"0\"",
                          "\0",         "<terrain",
                          "<roads",     "<radiation",
                          "<barrier",   "<cupola",
                          "<buildings", "<t type=\"1\">",
                          "1"};
  for (int i = 0; i < 200000; ++i) {
    // The cast to unsigned char keeps the index from going negative where char is signed.
    mixed += pieces[static_cast<unsigned char>(next()) % std::size(pieces)];
  }
  // Besides the random texts, these are values or tags of 1 MiB and files that break off inside a
  // tag, a value or a section, where a search for the closing character reaches the end of the
  // data.
  const std::string bodies[] = {
      garbage,
      mixed,
      "<buildings><m x=\"1\" y=\"1\"><b t=\"2\" n=\"" + std::string(1 << 20, 'a') + "\"/>",
      "<terrain><t type=\"1\"><p x1=\"0\" x2=\"5\"" + std::string(1 << 20, ' '),  // no ">"
      "<terrain><t type=\"1\"><o x=\"1\" y=\"1",
      "<roads><p x1=\"1",
      "<radiation><r val=\"5\">",
  };
  for (const std::string& body : bodies) {
    map = std::make_unique<TMap>();
    // Damaged text is not reported as an error; the importer takes what it can read and returns no
    // message.
    EXPECT_EQ(Import(body), std::nullopt);
  }
}

TEST_F(XmlImportTest, TenMegabytesOfLinesAtOneLocation) {
  std::string body = "<buildings><m x=\"1\" y=\"1\">";
  // A line has at most 28 bytes, so 10 MiB hold at least 374491 of them. The numbers start again
  // after 200000, which brings many duplicates.
  for (int i = 0; body.size() < (10u << 20); ++i) {
    body += "<b t=\"2\" n=\"note " + std::to_string(i % 200000) + "\"/>\r\n";
  }
  EXPECT_EQ(Import(body + "</m></buildings>"), std::nullopt);
  // Duplicates are dropped, so 200000 different lines remain. Comparing each new line with all
  // earlier ones would take some 20 billion comparisons for the first round alone, so this test
  // also shows when the search for duplicates becomes slow.
  EXPECT_EQ(map->Descriptions(1, 1).size(), 200000u);
  EXPECT_EQ(map->HasBuildings(1, 1, 0xFF), kMine);
}

}  // namespace
}  // namespace veldmap
