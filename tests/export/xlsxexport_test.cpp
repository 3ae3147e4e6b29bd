/*
 * Calls ExportXlsx on maps built in memory and reads the workbook back to check its three sheets:
 * the coloured map, the table of locations and the legend. A shared list of sample locations fills
 * one rectangle and supplies the expected cells for both the map and the table, so the two views
 * are checked against the same data. Other tests cover colour settings, the cell length limit,
 * clipping at the map's edge and failed writes. Map text is Windows-1251, whereas text read from
 * the workbook is UTF-8.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export/legend.h"
#include "export/xlsxexport.h"
#include "export/xlsxreader.h"
#include "io/fileio.h"
#include "support/testfiles.h"
#include "text/cp1251.h"
#include "view/minimapcolor.h"

namespace veldmap {
namespace {

using test::XlsxBook;
using test::XlsxSheet;

std::string Cp(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

// The map starts empty and the settings at their defaults for each test, because the framework
// constructs a new fixture every time. Tests may therefore change both freely.
class XlsxExportTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultParams(params); }
  // Runs even when an ASSERT ends the test body early, so an injected write fault cannot reach the
  // next test.
  void TearDown() override { fileio_testing::Reset(); }

  // Exports `rect` and reads the workbook back.
  XlsxBook Export(const ExportRect& rect) {
    const std::string path = dir.File("part.xlsx");
    const Message m = ExportXlsx(*map, params, rect, path);
    // The streamed *m is evaluated only when the check fails, which is exactly when m holds a
    // message.
    EXPECT_FALSE(m.has_value()) << *m;
    std::string error;
    std::optional<XlsxBook> book = test::ReadXlsx(path, error);
    EXPECT_TRUE(book.has_value()) << error;
    if (!book) return {};
    // The order of the names is checked as well as their presence.
    EXPECT_EQ(book->sheetNames, (std::vector<std::string>{"Карта", "Локации", "Обозначения"}));
    return *book;
  }

  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  TMapParams params;
  test::TempDir dir;
};

// The cells of one row of a sheet as texts.
std::vector<std::string> RowTexts(const XlsxSheet& sheet, int row, int columns = 10) {
  std::vector<std::string> out;
  // Ten columns, A to J, are the width of the locations table. A column beyond the end of the
  // sheet reads as empty text, which the outer ring test relies on.
  for (int c = 0; c < columns; ++c) out.push_back(sheet.Text(row, c));
  return out;
}

// One location of the table: what it holds and what the two sheets show of it.
struct Spot {
  const char* name;
  int x, y;
  // Receives the spot's own coordinates, so a sample can be moved by changing x and y, along with
  // the first two texts of its row.
  std::function<void(TMap&, int, int)> setup;
  const char* code;              // its cell on the map sheet
  std::vector<std::string> row;  // its row on the locations sheet; empty when it has none
};

// The order matters: the samples run by x and then y, as the table does, because the table test
// matches them to consecutive rows. They also have to lie inside kSpotsRect, whose twelve
// locations they fill completely. The list is built once, on the first call.
const std::vector<Spot>& Spots() {
  static const std::vector<Spot> spots = {
      {"rocks",
       10,
       -5,
       [](TMap& m, int x, int y) { m.SetTerrain(x, y, 1); },
       "",
       {"10", "-5", "Камни", "", "", "0", "0", "", "", ""}},
      {"every building and the meaningless bit 64",
       10,
       -4,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 2);
         // Sets eight bits, yet seven letters and seven names come out, since bit 64 has neither.
         // The star comes from the portal, as there is no description here.
         m.SetBuildings(x, y, 0xFF);
       },
       "КШЗЛОПС*",
       {"10", "-4", "Трава", "Купол, Шахта, Завод, Лаба, Офис, Портал, Прочее", "", "0", "0", "",
        "", ""}},
      {"every monster",
       10,
       -3,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 3);
         // Eight bits again, and seven letters and names are expected. Monster letters are lower
         // case and building letters upper case.
         m.SetMonsters(x, y, 0xFF);
       },
       "хтждаим",
       {"10", "-3", "Песок", "", "Хомячки, Стичики, Жужики, Студень, Собачки, Скорпи, Прочее", "0",
        "0", "", "", ""}},
      {"levels",
       11,
       -5,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 1);
         // In the map code a level is written right after its letter, radiation before barriers:
         // 125 and 7 give "Р125Б7".
         m.SetRadiation(x, y, 125);
         m.SetBarrier(x, y, 7);
       },
       "Р125Б7",
       {"11", "-5", "Камни", "", "", "125", "7", "", "", ""}},
      {"a portal alone",
       11,
       -4,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 1);
         // A portal brings the star into the code even without a description.
         m.SetBuildings(x, y, kPortal);
       },
       "П*",
       {"11", "-4", "Камни", "Портал", "", "0", "0", "", "", ""}},
      {"the highway bit alone",
       11,
       -3,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 1);
         // The highway flag fills its own column and leaves the directions empty; roads and
         // highways add nothing to the map code.
         m.SetRoads(x, y, kHighwayBit);
       },
       "",
       {"11", "-3", "Камни", "", "", "0", "0", "да", "", ""}},
      {"every direction and the highway",
       12,
       -5,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 2);
         // 511 is nine set bits: eight directions and the highway. The directions are listed
         // clockwise from north.
         m.SetRoads(x, y, 511);
       },
       "",
       {"12", "-5", "Трава", "", "", "0", "0", "да", "С СВ В ЮВ Ю ЮЗ З СЗ", ""}},
      // Up the map is north: the bit of the step (0, -1) is "С", of (1, 0) "В".
      {"north and east",
       12,
       -4,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 2);
         m.SetRoads(x, y, RoadBit(0, -1) | RoadBit(1, 0));
       },
       "",
       {"12", "-4", "Трава", "", "", "0", "0", "", "С В", ""}},
      {"south-west and north-west",
       12,
       -3,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 2);
         // A positive step in y goes south, so (-1, 1) is south-west. The text keeps the clockwise
         // order, with south-west before north-west.
         m.SetRoads(x, y, RoadBit(-1, 1) | RoadBit(-1, -1));
       },
       "",
       {"12", "-3", "Трава", "", "", "0", "0", "", "ЮЗ СЗ", ""}},
      {"Windows-1251 lines",
       13,
       -5,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 3);
         // The two lines share one cell, joined by a newline. The ampersand and angle brackets are
         // markup in XML and have to come back as plain text.
         m.Descriptions(x, y).Add(Cp("Ёлка у шахты №5 «Север»"));
         m.Descriptions(x, y).Add(Cp("портал в [10/20] & <назад>"));
       },
       "*",
       {"13", "-5", "Песок", "", "", "0", "0", "", "",
        "Ёлка у шахты №5 «Север»\nпортал в [10/20] & <назад>"}},
      {"a control character and the byte without a character",
       13,
       -4,
       [](TMap& m, int x, int y) {
         m.SetTerrain(x, y, 1);
         // The literal is split because a hex escape takes in every hex digit that follows:
         // "\x01b" would be a single character. Byte 0x98 has no character in Windows-1251 and is
         // expected back as U+0098, in UTF-8 C2 98. XML 1.0 does not allow U+0001 as it is, so the
         // writer has to encode it in a way the reader can undo.
         m.Descriptions(x, y).Add(
             std::string("a\x01"
                         "b\x98"
                         "c"));
       },
       "*",
       {"13", "-4", "Камни", "", "", "0", "0", "", "",
        "a\x01"
        "b\xC2\x98"
        "c"}},
      {"not explored, yet holding things",
       13,
       -3,
       [](TMap& m, int x, int y) {
         // No terrain is set, so the location stays unexplored and its terrain reads "Прочее",
         // while the rest is still shown in full.
         m.SetBuildings(x, y, kMine);
         m.SetMonsters(x, y, 1);
         m.SetBarrier(x, y, 5);
         // The value 3 is the two lowest bits, west and north-west.
         m.SetRoads(x, y, 3);
         m.Descriptions(x, y).Add("x");
       },
       "ШхБ5*",
       {"13", "-3", "Прочее", "Шахта", "Хомячки", "0", "5", "", "З СЗ", "x"}},
  };
  return spots;
}

// Both corners are included: four values of x by three of y.
constexpr ExportRect kSpotsRect{10, -5, 13, -3};

TEST_F(XlsxExportTest, LocationsSheetHasOneRowPerLocationThatHoldsAnythingWithEveryField) {
  for (const Spot& s : Spots()) s.setup(*map, s.x, s.y);
  map->SetTerrain(14, -5, 1);  // outside the part
  const XlsxBook book = Export(kSpotsRect);
  const XlsxSheet& sheet = book.Sheet("Локации");
  EXPECT_EQ(RowTexts(sheet, 0),
            (std::vector<std::string>{"x", "y", "Местность", "Здания", "Монстры", "Радиация",
                                      "Заслоны", "Шоссе", "Дороги", "Описание"}));
  EXPECT_TRUE(book.StyleOf(*sheet.At(0, 0)).bold);
  EXPECT_EQ(sheet.frozenRows, 1);
  EXPECT_EQ(sheet.frozenColumns, 0);
  // The spots are listed in order of x, then y, as the table lists them.
  int row = 0;
  for (const Spot& s : Spots()) {
    if (s.row.empty()) continue;
    ++row;
    EXPECT_EQ(RowTexts(sheet, row), s.row) << s.name;
    // Coordinates, radiation and barriers must be stored as numbers, since a spreadsheet orders
    // text digit by digit and would put 10 before 9.
    for (int numeric : {0, 1, 5, 6}) {
      ASSERT_NE(sheet.At(row, numeric), nullptr) << s.name;
      EXPECT_TRUE(sheet.At(row, numeric)->number) << s.name << " column " << numeric;
    }
    EXPECT_FALSE(sheet.At(row, 2)->number) << s.name;
  }
  // Twelve spots and the header make 13 rows. The rock at x 14 would add another if the part's
  // edge were ignored.
  EXPECT_EQ(sheet.Rows(), row + 1);
  EXPECT_EQ(sheet.autoFilter, "A1:J" + std::to_string(row + 1));
}

TEST_F(XlsxExportTest, UnexploredLocationsAreListedWhenTheyHoldAnything) {
  // One thing each on unexplored land, with empty locations between them.
  struct Case {
    const char* name;
    std::function<void(TMap&, int, int)> setup;
  };
  // The marker has no column in the table, but it still earns its location a row.
  const Case cases[] = {
      {"a note", [](TMap& m, int x, int y) { m.Descriptions(x, y).Add(Cp("заметка")); }},
      {"a building", [](TMap& m, int x, int y) { m.SetBuildings(x, y, kLab); }},
      {"a marker", [](TMap& m, int x, int y) { m.SetMarker(x, y, 3); }},
      {"a road", [](TMap& m, int x, int y) { m.SetRoads(x, y, RoadBit(0, 1)); }},
      {"monsters", [](TMap& m, int x, int y) { m.SetMonsters(x, y, 2); }},
      {"radiation", [](TMap& m, int x, int y) { m.SetRadiation(x, y, 4); }},
      {"a barrier", [](TMap& m, int x, int y) { m.SetBarrier(x, y, 2); }},
  };
  int y = 0;
  for (const Case& c : cases) {
    c.setup(*map, 40, y);
    // Steps over one empty location each time. After seven cases y is 14, so the part below spans
    // 15 locations, of which seven may be listed.
    y += 2;
  }
  const XlsxBook book = Export({40, 0, 40, y});
  const XlsxSheet& sheet = book.Sheet("Локации");
  ASSERT_EQ(sheet.Rows(), static_cast<int>(std::size(cases)) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(RowTexts(sheet, row, 3),
              (std::vector<std::string>{"40", std::to_string(2 * i), "Прочее"}))
        << cases[i].name;
  }
  EXPECT_EQ(sheet.Text(1, 9), "заметка");
  EXPECT_EQ(sheet.Text(2, 3), "Лаба");
}

TEST_F(XlsxExportTest, MapSheetHasOneSquareCellPerLocationWithItsCodeAndMiniMapColour) {
  for (const Spot& s : Spots()) s.setup(*map, s.x, s.y);
  const XlsxBook book = Export(kSpotsRect);
  const XlsxSheet& sheet = book.Sheet("Карта");
  EXPECT_EQ(sheet.frozenRows, 1);
  EXPECT_EQ(sheet.frozenColumns, 1);
  EXPECT_EQ(sheet.Rows(), 4);
  EXPECT_EQ(sheet.Columns(), 5);
  // Coordinates head the columns (x) and the rows (y), as numbers.
  for (int x = 10; x <= 13; ++x) {
    // Column 0 holds the y headers, so x 10 is in column 1; likewise y -5 is in row 1, hence the
    // offsets 9 and 6 in this test.
    EXPECT_EQ(sheet.Text(0, x - 9), std::to_string(x));
    EXPECT_TRUE(sheet.At(0, x - 9)->number);
  }
  for (int y = -5; y <= -3; ++y) {
    EXPECT_EQ(sheet.Text(y + 6, 0), std::to_string(y));
    EXPECT_TRUE(sheet.At(y + 6, 0)->number);
  }
  for (const Spot& s : Spots()) {
    const test::XlsxCell* cell = sheet.At(s.y + 6, s.x - 9);
    // A location with an empty code needs its cell all the same, because the cell carries the
    // colour.
    ASSERT_NE(cell, nullptr) << s.name;
    EXPECT_EQ(cell->text, s.code) << s.name;
    // The mask drops the top byte of the colour, leaving red, green and blue as the fill has them.
    EXPECT_EQ(book.StyleOf(*cell).fill, MiniMapColor(*map, params, s.x, s.y) & 0xFFFFFFu) << s.name;
  }
  // Square cells: 32 pixels wide (4.57 characters of the default font) and 24 points high.
  EXPECT_NEAR(sheet.columnWidths.at(1), 4.57, 0.01);
  EXPECT_NEAR(sheet.columnWidths.at(4), 4.57, 0.01);
  // 24 points are 32 pixels at 96 dots per inch, the same as the column width.
  EXPECT_EQ(sheet.defaultRowHeight, 24);
  // The colours are the settings' ones: a dome, a path, rocks.
  EXPECT_EQ(book.StyleOf(*sheet.At(2, 1)).fill, 0x70D7EFu);  // ColorSafety 15718256
  // The spot at (13, -3) has a mine and barrier 5 too, yet the path gives the colour.
  EXPECT_EQ(book.StyleOf(*sheet.At(3, 4)).fill, 0x404040u);  // ColorRoad 4210752
  EXPECT_EQ(book.StyleOf(*sheet.At(1, 1)).fill, 0xA09070u);  // ColorRock 7377056
}

TEST_F(XlsxExportTest, MapColoursFollowTheSettings) {
  map->SetRoads(0, 0, 3);
  // Level 9 is above the default danger level of 7, so the barrier colour applies once roads are
  // switched off.
  map->SetBarrier(0, 0, 9);
  map->SetTerrain(1, 0, 1);
  map->Route(2, 0) = 1;
  params.ShowMiniRoad = 0;
  params.ColorMiniDanger = 0x010203;
  params.ColorRock = 0x0A0B0C;
  const XlsxBook book = Export({0, 0, 2, 0});
  const XlsxSheet& sheet = book.Sheet("Карта");
  // 0x010203 in the settings has red 03 in its low byte, so the fill reads 0x030201.
  EXPECT_EQ(book.StyleOf(*sheet.At(1, 1)).fill, 0x030201u);  // the barrier, roads not drawn
  EXPECT_EQ(book.StyleOf(*sheet.At(1, 2)).fill, 0x0C0B0Au);
  EXPECT_EQ(book.StyleOf(*sheet.At(1, 3)).fill, 0xE00080u);  // the route mark
  // Without roads on the mini-map, the legend has no road colours either.
  const XlsxSheet& legend = book.Sheet("Обозначения");
  for (int row = 0; row < legend.Rows(); ++row) {
    EXPECT_NE(legend.Text(row, 1), "Тропинка");
    EXPECT_NE(legend.Text(row, 1), "Шоссе");
  }
}

TEST_F(XlsxExportTest, LegendExplainsEveryCodeOnceAndEveryColour) {
  // The map is empty, so the legend must list its codes and colours whatever the exported part
  // contains.
  const XlsxBook book = Export({0, 0, 0, 0});
  const XlsxSheet& legend = book.Sheet("Обозначения");
  EXPECT_EQ(RowTexts(legend, 0, 2), (std::vector<std::string>{"Код", "Значение"}));
  EXPECT_EQ(RowTexts(legend, 1, 2), (std::vector<std::string>{"К", "Здание: Купол"}));
  EXPECT_EQ(RowTexts(legend, 8, 2), (std::vector<std::string>{"х", "Монстры: Хомячки"}));
  EXPECT_EQ(RowTexts(legend, 15, 2), (std::vector<std::string>{"РN", "Радиация уровня N"}));
  EXPECT_EQ(RowTexts(legend, 16, 2), (std::vector<std::string>{"БN", "Заслоны уровня N"}));
  // Every code is its own letter, in either case, so no cell text reads two ways.
  std::set<std::string> letters;
  int codes = 0;
  // Rows 1 to 17 hold the codes: seven buildings, seven monsters, radiation, barriers and one
  // more.
  for (int row = 1; row < 18; ++row) {
    const std::string code = legend.Text(row, 0);
    ASSERT_FALSE(code.empty()) << row;
    // QString upper-cases Cyrillic by character; working on the UTF-8 bytes would not. A building
    // and a monster sharing a letter in different case would collapse here and make the set
    // smaller than 17.
    const QString first = QString::fromStdString(code).left(1).toUpper();
    letters.insert(first.toStdString());
    ++codes;
  }
  EXPECT_EQ(codes, 17);
  EXPECT_EQ(letters.size(), 17u);
  // The colours, each in its fill.
  std::map<std::string, std::uint32_t> fills;
  EXPECT_EQ(RowTexts(legend, 19, 2), (std::vector<std::string>{"Цвет", "Значение"}));
  for (int row = 20; row < legend.Rows(); ++row) {
    const test::XlsxCell* swatch = legend.At(row, 0);
    ASSERT_NE(swatch, nullptr) << row;
    // The fallback lies outside the 24-bit colours, so a swatch without a fill fails the
    // comparison below.
    fills[legend.Text(row, 1)] = book.StyleOf(*swatch).fill.value_or(0xFFFFFFFF);
  }
  EXPECT_EQ(fills, (std::map<std::string, std::uint32_t>{{"Купол", 0x70D7EF},
                                                         {"Тропинка", 0x404040},
                                                         {"Шоссе", 0x000000},
                                                         {"Заслоны от уровня 7", 0xA0A0E0},
                                                         {"Маршрут", 0xE00080},
                                                         {"Прочее", 0xB0B0F0},
                                                         {"Камни", 0xA09070},
                                                         {"Трава", 0x80C870},
                                                         {"Песок", 0xE3E060}}));
}

TEST_F(XlsxExportTest, DescriptionsLongerThanACellHoldsAreCut) {
  // A cell holds 32,767 characters; a longer text would fail the whole export.
  map->SetTerrain(0, 0, 1);
  map->Descriptions(0, 0).Add(std::string(20000, '\xC6'));  // "Ж"
  map->Descriptions(0, 0).Add(std::string(20000, 'a'));
  map->SetTerrain(0, 1, 1);
  map->Descriptions(0, 1).Add(std::string(32767, 'b'));
  const XlsxBook book = Export({0, 0, 0, 1});
  const XlsxSheet& sheet = book.Sheet("Локации");
  std::string cut;
  for (int i = 0; i < 20000; ++i) cut += "Ж";
  // The limit counts characters, not bytes: 20000 letters of two UTF-8 bytes each and the newline
  // use 20001, leaving room for 12766 of the second line.
  cut += '\n' + std::string(32767 - 20001, 'a');
  EXPECT_EQ(sheet.Text(1, 9), cut);
  // A text of exactly 32767 characters fits and stays whole.
  EXPECT_EQ(sheet.Text(2, 9), std::string(32767, 'b'));
}

TEST(ExportRectTest, CornersAreOrderedAndTheRingLeftOut) {
  struct Case {
    ExportRect in, out;
  };
  // Corners are ordered on each axis separately and clamped to -179 to 179. For example, y from
  // 180 to 179 becomes 179 to 180 and then 179 to 179, a single line.
  const Case cases[] = {
      {{-180, -180, 180, 180}, kWholeWorld},
      {{5, 7, -3, -2}, {-3, -2, 5, 7}},
      {{179, 180, 180, 179}, {179, 179, 179, 179}},
      {{-500, 0, 500, 0}, {-179, 0, 179, 0}},
      {{4, 4, 4, 4}, {4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    const ExportRect r = NormalizeRect(c.in);
    EXPECT_EQ(r, c.out) << c.in.X1 << " " << c.in.Y1 << " " << c.in.X2 << " " << c.in.Y2;
  }
}

TEST_F(XlsxExportTest, TheOuterRingIsNeverExported) {
  // Storage of the ring may hold anything after a load; the accessors and the export ignore it.
  map->Ground(-180, -179) = 2;
  map->Buildings(-180, -179) = kDome;
  map->Descriptions(-180, -179).Add("ring");
  map->Ground(-179, -180) = 3;
  map->SetTerrain(-179, -179, 1);
  // The part is cut to -179 to -178 on both axes, so two rows and two columns remain beside the
  // headers.
  const XlsxBook book = Export({-180, -180, -178, -178});
  const XlsxSheet& sheet = book.Sheet("Карта");
  EXPECT_EQ(RowTexts(sheet, 0, 4), (std::vector<std::string>{"y \\ x", "-179", "-178", ""}));
  EXPECT_EQ(sheet.Text(1, 0), "-179");
  EXPECT_EQ(sheet.Rows(), 3);
  EXPECT_EQ(sheet.Columns(), 3);
  const XlsxSheet& locations = book.Sheet("Локации");
  EXPECT_EQ(locations.Rows(), 2);
  EXPECT_EQ(RowTexts(locations, 1, 3), (std::vector<std::string>{"-179", "-179", "Камни"}));
}

TEST_F(XlsxExportTest, AnEmptyPartHasTheMapAndOnlyTheHeaderOfTheLocations) {
  map->SetTerrain(50, 50, 1);  // elsewhere
  const XlsxBook book = Export({-20, 30, -18, 31});
  const XlsxSheet& sheet = book.Sheet("Карта");
  EXPECT_EQ(sheet.Rows(), 3);
  EXPECT_EQ(sheet.Columns(), 4);
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 3; ++column) {
      const test::XlsxCell* cell = sheet.At(row, column);
      // Nothing is stored at these locations, but each still gets a cell with the unexplored
      // colour and no text.
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->text, "");
      EXPECT_EQ(book.StyleOf(*cell).fill, 0xB0B0F0u);  // ColorUnknow
    }
  }
  const XlsxSheet& locations = book.Sheet("Локации");
  EXPECT_EQ(locations.Rows(), 1);
  // The filter covers the header alone when there are no rows to list.
  EXPECT_EQ(locations.autoFilter, "A1:J1");
}

TEST_F(XlsxExportTest, AFailedExportLeavesWhatWasThereAndSaysWhy) {
  const std::string path = dir.File("part.xlsx");
  test::WriteBytes(path, "old");
  struct Case {
    const char* name;
    std::string path;
    // Runs just before the export and sets up the failure; the cases that fail through their path
    // need nothing done.
    std::function<void()> fault;
    std::string message;
  };
  const Case cases[] = {
      {"a full disk", path, [] { fileio_testing::FailWritesAfter(1000); },
       "Не удалось сохранить файл " + path + ": нет места на диске."},
      {"a missing folder", dir.File("none/part.xlsx"), [] {},
       "Не удалось сохранить файл " + dir.File("none/part.xlsx") + ": нет такого файла или папки."},
      {"a folder in the way", dir.path().string(), [] {},
       "Не удалось сохранить файл " + dir.path().string() + ": это папка, а не файл."},
  };
  for (const Case& c : cases) {
    c.fault();
    // The part has 41 by 41 locations, 1681 cells on the map sheet, so that the output runs past
    // the injected write limit.
    const Message m = ExportXlsx(*map, params, {0, 0, 40, 40}, c.path);
    // Reset comes before the checks, so the fault neither stays on if an ASSERT ends the test nor
    // affects the next case.
    fileio_testing::Reset();
    ASSERT_TRUE(m.has_value()) << c.name;
    EXPECT_EQ(*m, c.message) << c.name;
    EXPECT_EQ(test::ReadBytes(path), "old") << c.name;
    // Nothing is left behind beside the target.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    // A temporary file left in the folder would show up as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"part.xlsx"}) << c.name;
  }
  // And the export that goes through replaces it.
  EXPECT_FALSE(ExportXlsx(*map, params, {0, 0, 1, 1}, path).has_value());
  std::string error;
  // The old bytes were not a workbook, so a successful read proves that the file was replaced.
  EXPECT_TRUE(test::ReadXlsx(path, error).has_value()) << error;
}

}  // namespace
}  // namespace veldmap
