/*
 * Drives the inspector of a running main window with real mouse and key events, and checks both
 * directions between its controls and the map. A test puts layers into the map with EditMap, makes
 * a location current with Select, then reads the controls, or works them and reads the map back.
 * Controls store into whichever location is current, so Select has to come before the input. Tests
 * about edits first clear the document's modified mark, so that a mark found later comes from the
 * input alone.
 */
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <string>
#include <vector>

#include "mappixel.h"
#include "text/cp1251.h"
#include "ui/pressarea.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

using Lines = std::vector<std::string>;

// Focus decides when the description is stored and how the memo looks, so these tests need a
// window that is really active, not only shown.
class InspectorTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow();
    window->activateWindow();
    // A widget has keyboard focus only in the active window; without this wait the hasFocus checks
    // and typed keys could fail by timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Makes (x, y) the current location and fills the inspector, as a left click on it would.
  void Select(std::int32_t x, std::int32_t y) { window->viewModel().setCurrent(x, y); }

  std::vector<bool> Checks(const QListWidget& list) {
    std::vector<bool> checks;
    // Row order is kept, so entry i of the result answers for item i of the list.
    for (int i = 0; i < list.count(); ++i)
      checks.push_back(list.item(i)->checkState() == Qt::Checked);
    return checks;
  }

  // A click on the check box of a check list's item, as the user toggles it.
  void ClickCheck(QListWidget* list, int item) {
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. Seven pixels from the left edge lies on the check box; a click on the text
    // would select the item without toggling it.
    const QRect rect = list->visualItemRect(list->item(item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 7, rect.center().y()));
  }

  // Types text the way a keyboard sends it, any character included.
  static void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
      // The character travels as the event's text with no key code, since Cyrillic letters have no
      // key that QTest could derive from them.
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

  // Description lines as the map holds them, written here in UTF-8.
  static Lines Cp1251(const Lines& utf8) {
    // The map keeps descriptions in code page 1251, so an expected UTF-8 literal has to be
    // converted before the two can be compared byte for byte.
    Lines out;
    for (const std::string& line : utf8) out.push_back(Utf8ToCp1251(line));
    return out;
  }
};

TEST_F(InspectorTest, ShowsEveryLayerOfTheCurrentLocation) {
  // The two bits are 32 and 128. The lists have seven items for the bits 1, 2, 4, 8, 16, 32 and
  // 128, so items 5 and 6 are checked.
  EditMap([&](TMap& m) { m.SetBuildings(4, 5, kPortal | kOtherBuilding); });  // 160
  EditMap([&](TMap& m) { m.SetMonsters(4, 5, 1 | 16 | 128); });
  EditMap([&](TMap& m) { m.SetRadiation(4, 5, 17); });
  EditMap([&](TMap& m) { m.SetBarrier(4, 5, 9); });
  EditMap([&](TMap& m) { m.SetTerrain(4, 5, kTerrainSand); });
  EditMap([&](TMap& m) { m.SetRoads(4, 5, kHighwayBit | 3); });
  EditMap([&](TMap& m) { m.Descriptions(4, 5).Assign(Cp1251({"Портал [1/2]", "", "x"})); });
  Select(4, 5);

  EXPECT_EQ(Checks(*Find<QListWidget>("buildingsList")),
            (std::vector<bool>{false, false, false, false, false, true, true}));
  EXPECT_EQ(Checks(*Find<QListWidget>("monstersList")),
            (std::vector<bool>{true, false, false, false, true, false, true}));
  EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), 17);
  EXPECT_EQ(Find<QSpinBox>("barrierSpin")->value(), 9);
  for (int k = 0; k < 4; ++k) {
    // The current terrain's button alone carries the X; sand is the button with index 3.
    EXPECT_EQ(Ground(k)->text(), k == 3 ? QStringLiteral("X") : QString()) << k;
  }
  EXPECT_TRUE(Find<QCheckBox>("highwayCheck")->isChecked());
  // A selection writes the caption with spaces around the colon, while a press inside the
  // inspector writes it without them.
  EXPECT_EQ(window->caption(), QStringLiteral("4 : 5"));
  EXPECT_EQ(XEdit()->text(), QStringLiteral("4"));
  EXPECT_EQ(YEdit()->text(), QStringLiteral("5"));
  // Each stored line is shown with a break after it, the last one too, so three lines give three
  // breaks.
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("Портал [1/2]\n\nx\n"));
}

// A list edit builds the new mask from the checked items alone. A stored 64 shows nowhere and is
// lost with the first toggle: 64 becomes just the dome bit, and 64 | 2 becomes 2 | 128.
TEST_F(InspectorTest, BitSixtyFourHasNoItemAndGoesAtTheFirstEdit) {
  EditMap([&](TMap& m) { m.SetBuildings(1, 1, 64); });
  EditMap([&](TMap& m) { m.SetMonsters(1, 1, 64 | 2); });
  Select(1, 1);
  EXPECT_EQ(Checks(*Find<QListWidget>("buildingsList")), std::vector<bool>(7, false));
  ClickCheck(Find<QListWidget>("buildingsList"), 0);  // "Купол"
  EXPECT_EQ(Map().HasBuildings(1, 1, 0xFF), kDome);

  EXPECT_EQ(Checks(*Find<QListWidget>("monstersList")),
            (std::vector<bool>{false, true, false, false, false, false, false}));
  ClickCheck(Find<QListWidget>("monstersList"), 6);  // "Прочее" is bit 128
  EXPECT_EQ(Map().GetMonsters(1, 1), 2 | 128);
  ClickCheck(Find<QListWidget>("monstersList"), 6);
  EXPECT_EQ(Map().GetMonsters(1, 1), 2);
}

TEST_F(InspectorTest, ChecksStoreTheWholeMaskOfTheirList) {
  Select(-3, 7);
  struct Case {
    int item;
    int mask;  // after the toggle
  };
  // The toggles build on each other: 32, then 32 + 128 = 160, then 160 + 4 = 164, then 164 - 32 =
  // 132. Storing only the toggled bit would already fail at the second one.
  for (const Case& c : {Case{5, 32}, Case{6, 160}, Case{2, 164}, Case{5, 132}}) {
    ClickCheck(Find<QListWidget>("buildingsList"), c.item);
    EXPECT_EQ(Map().HasBuildings(-3, 7, 0xFF), c.mask) << c.item;
  }
}

TEST_F(InspectorTest, HighwayKeepsTheRoadLinks) {
  EditMap([&](TMap& m) { m.SetRoads(2, 2, 5); });
  Select(2, 2);
  QTest::mouseClick(Find<QCheckBox>("highwayCheck"), Qt::LeftButton);
  // The highway bit is 256, so links 5 become 261, and the second click must bring back exactly 5.
  EXPECT_EQ(Map().GetRoads(2, 2), 261);
  QTest::mouseClick(Find<QCheckBox>("highwayCheck"), Qt::LeftButton);
  EXPECT_EQ(Map().GetRoads(2, 2), 5);
}

TEST_F(InspectorTest, SpinBoxesStoreEveryValueOnTheWay) {
  Select(6, -6);
  Find<QSpinBox>("radiationSpin")->setFocus();
  // Selecting the text first makes the typed digits replace the old value instead of joining it.
  Find<QSpinBox>("radiationSpin")->selectAll();
  QTest::keyClicks(Find<QSpinBox>("radiationSpin"), "12");
  EXPECT_EQ(Map().GetRadiation(6, -6), 12);
  Find<QSpinBox>("barrierSpin")->setFocus();
  Find<QSpinBox>("barrierSpin")->selectAll();
  QTest::keyClick(Find<QSpinBox>("barrierSpin"), Qt::Key_8);
  // The box still has focus and Enter was not pressed, so the value is stored as it is typed.
  EXPECT_EQ(Map().GetBarrier(6, -6), 8);
  QTest::keyClick(Find<QSpinBox>("barrierSpin"), Qt::Key_Up);
  EXPECT_EQ(Map().GetBarrier(6, -6), 9);
}

// Filling a control changes its value just as a user's edit does. If that were taken for an edit,
// a selection would write values into a location and mark the map as changed.
TEST_F(InspectorTest, FillingTheInspectorStoresNothing) {
  // Two locations that differ in every layer the controls show.
  EditMap([&](TMap& m) { m.SetBuildings(1, 0, 0xFF); });
  EditMap([&](TMap& m) { m.SetMonsters(1, 0, 0xFF); });
  EditMap([&](TMap& m) { m.SetRadiation(1, 0, 100); });
  EditMap([&](TMap& m) { m.SetBarrier(1, 0, 50); });
  EditMap([&](TMap& m) { m.SetTerrain(1, 0, 1); });
  EditMap([&](TMap& m) { m.SetRoads(1, 0, 511); });
  EditMap([&](TMap& m) { m.SetRoads(0, 1, 7); });
  window->document().setModified(false);
  // Reads the map anew at each call, so the same function gives the values before and after the
  // selections.
  auto layers = [this](std::int32_t x, std::int32_t y) {
    return std::vector<int>{Map().HasBuildings(x, y, 0xFF), Map().GetMonsters(x, y),
                            Map().GetRadiation(x, y),       Map().GetBarrier(x, y),
                            Map().GetRoads(x, y),           Map().GetTerrain(x, y)};
  };
  const std::vector<int> first = layers(1, 0);
  const std::vector<int> second = layers(0, 1);
  // Going back and forth makes the controls change in both directions, and (0, 0) empties them at
  // the end.
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
    Select(x, y);
  }
  EXPECT_FALSE(Modified());
  EXPECT_EQ(layers(1, 0), first);
  EXPECT_EQ(layers(0, 1), second);
}

TEST_F(InspectorTest, RoadPanelTogglesTheLinkOfTheArea) {
  struct Case {
    QPoint pos;
    int bit;  // 0: the middle, no link
  };
  // Positions are in inspector pixels. The panel covers x 144 to 185 and y 64 to 99, split into
  // columns at 157 and 173 and rows at 76 and 88. Bits run down the columns: 1, 2, 4 on the left,
  // 8 and 16 above and below the middle, 32, 64, 128 on the right. Many cases sit on the border
  // pixels, such as (156, 75) for bit 1 and (157, 64) for bit 8.
  const Case cases[] = {
      {{146, 66}, 1}, {{156, 75}, 1},  {{157, 64}, 8}, {{172, 75}, 8},  {{173, 64}, 32},
      {{144, 76}, 2}, {{185, 80}, 64}, {{144, 88}, 4}, {{160, 99}, 16}, {{185, 99}, 128},
      {{165, 80}, 0}, {{157, 76}, 0},  {{172, 87}, 0},
  };
  Select(10, 10);
  for (const Case& c : cases) {
    // Each case starts with no links but with the highway bit set, which both presses must leave
    // alone.
    EditMap([&](TMap& m) { m.SetRoads(10, 10, kHighwayBit); });
    Press(c.pos, Qt::LeftButton, Find<QWidget>("inspector"));
    EXPECT_EQ(window->caption(), QStringLiteral("%1:%2").arg(c.pos.x()).arg(c.pos.y()));
    EXPECT_EQ(Map().GetRoads(10, 10), kHighwayBit | c.bit) << c.pos.x() << "," << c.pos.y();
    Press(c.pos, Qt::LeftButton, Find<QWidget>("inspector"));
    EXPECT_EQ(Map().GetRoads(10, 10), kHighwayBit) << c.pos.x() << "," << c.pos.y();
  }
}

TEST_F(InspectorTest, PressesBesideTheRoadPanelOnlyShowWhereTheyWere) {
  Select(10, 10);
  EditMap([&](TMap& m) { m.SetRoads(10, 10, 3); });
  window->document().setModified(false);
  // The first four points lie one pixel outside the panel's left, right, top and bottom edges.
  for (QPoint pos :
       {QPoint(143, 70), QPoint(186, 70), QPoint(150, 63), QPoint(150, 100), QPoint(5, 101)}) {
    Press(pos, Qt::LeftButton, Find<QWidget>("inspector"));
    EXPECT_EQ(window->caption(), QStringLiteral("%1:%2").arg(pos.x()).arg(pos.y()));
  }
  EXPECT_EQ(Map().GetRoads(10, 10), 3);
  EXPECT_FALSE(Modified());
}

TEST_F(InspectorTest, RoadPanelMiddleChangesNothing) {
  Select(1, 2);
  EditMap([&](TMap& m) { m.SetRoads(1, 2, kHighwayBit); });
  window->document().setModified(false);
  // Taken after the edit, so that only the press could make the two pictures differ.
  const QImage shown = Shown();
  Press({165, 80}, Qt::LeftButton, Find<QWidget>("inspector"));
  EXPECT_EQ(Map().GetRoads(1, 2), kHighwayBit);
  EXPECT_FALSE(Modified()) << "no link toggled, no edit";
  EXPECT_EQ(Shown(), shown);
}

TEST_F(InspectorTest, MarkerPickerStoresTheCellUnderThePress) {
  struct Case {
    QPoint pos;
    int marker;  // what the location holds afterwards; it held 7 before
  };
  // Cells are 11 pixels wide and high, and the index is x / 11 + 4 * (y / 11), with only 0 to 15
  // stored. So (12, 12) gives 1 + 4 = 5, while (44, 44) gives 4 + 16 = 20 and stores nothing. A
  // fifth cell in the first row gives 4, the same as the first cell of the second row.
  const Case cases[] = {
      {{44, 0}, 4},  // the fifth cell of the first row
      {{0, 44}, 7},  // index 16: nothing stored
      {{12, 12}, 5}, {{1, 1}, 0},   {{43, 43}, 15}, {{44, 44}, 7},  // index 20
      {{22, 11}, 6}, {{10, 10}, 0}, {{11, 0}, 1},
  };
  Select(-5, 5);
  for (const Case& c : cases) {
    // No case picks 7 by its press, so a 7 found afterwards means that nothing was stored.
    EditMap([&](TMap& m) { m.SetMarker(-5, 5, 7); });
    const QImage shown = Shown();
    Press(c.pos, Qt::LeftButton, Find<PressArea>("markerPicker"));
    EXPECT_EQ(Map().GetMarker(-5, 5), c.marker) << c.pos.x() << "," << c.pos.y();
    // The main map shows the new marker at once.
    EXPECT_EQ(Shown() != shown, c.marker != 7) << c.pos.x() << "," << c.pos.y();
  }
}

TEST_F(InspectorTest, GroundButtonsSetTheTerrainAndTheGroundRule) {
  struct Case {
    int roads;
    int buildings;
    int barrier;
    int terrain;
    int barrierAfter;
  };
  // A road, the highway bit alone included, or a dome clears the barrier. Otherwise a barrier of 0
  // becomes 5 and another value stays. Each case picks a different terrain from the case before,
  // so each click really changes it.
  const Case cases[] = {
      {0, 0, 0, 2, 5},      // bare: the default barrier
      {0, 0, 9, 1, 9},      // a barrier stays
      {1, 0, 7, 2, 0},      // a road keeps no barrier
      {0, kDome, 3, 0, 0},  // nor does a dome
      {kHighwayBit, 0, 4, 3, 0},
  };
  Select(3, 3);
  for (const Case& c : cases) {
    EditMap([&](TMap& m) { m.SetRoads(3, 3, c.roads); });
    EditMap([&](TMap& m) { m.SetBuildings(3, 3, c.buildings); });
    EditMap([&](TMap& m) { m.SetBarrier(3, 3, c.barrier); });
    // Selected again so that the controls hold the case's layers before the button is clicked.
    Select(3, 3);
    Click({10, 10}, Qt::LeftButton, Ground(c.terrain));
    EXPECT_EQ(Map().GetTerrain(3, 3), c.terrain);
    EXPECT_EQ(Map().GetBarrier(3, 3), c.barrierAfter) << c.terrain;
    EXPECT_EQ(Find<QSpinBox>("barrierSpin")->value(), c.barrierAfter) << c.terrain;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Ground(k)->text(), k == c.terrain ? QStringLiteral("X") : QString());
    }
  }
}

TEST_F(InspectorTest, MemoIsWhiteWhileItIsEdited) {
  Select(0, 0);
  const QColor face = QColor::fromRgb(kButtonFace);
  EXPECT_EQ(Memo()->palette().color(QPalette::Base), face);
  Click({20, 10}, Qt::LeftButton, Memo()->viewport());
  ASSERT_TRUE(Memo()->hasFocus());
  EXPECT_EQ(Memo()->palette().color(QPalette::Base), QColor(Qt::white));
  // A press on the map takes the focus from the memo, which is what ends the editing.
  Press(*MapPixel(*window, 3, 3));
  EXPECT_FALSE(Memo()->hasFocus());
  EXPECT_EQ(Memo()->palette().color(QPalette::Base), face);
}

TEST_F(InspectorTest, LeavingTheMemoStoresItsLinesWithoutContainedOnes) {
  struct Case {
    const char* name;
    QString typed;
    Lines stored;
    QString shownAfter;
  };
  // A line contained in another line is dropped, with Latin letters compared without case: "Mine"
  // is in "MINE", and that is in "a mine here". An empty line is kept although any text contains
  // it. Only one break at the end is ignored, so "x" with two breaks still stores an empty second
  // line.
  const Case cases[] = {
      {"contained regardless of Latin case",
       QStringLiteral("Mine\nMINE\n\na mine here"),
       {"", "a mine here"},
       QStringLiteral(" \n \n\na mine here\n")},
      {"Cyrillic case is not folded",
       QStringLiteral("Шахта\nшахта"),
       {"Шахта", "шахта"},
       QStringLiteral("Шахта\nшахта")},
      {"a single space is dropped",
       QStringLiteral("a\n \nb\n"),
       {"a", "b"},
       QStringLiteral("a\n \nb\n")},
      {"a break at the end adds no line", QStringLiteral("x\n"), {"x"}, QStringLiteral("x\n")},
      {"an empty line before the end stays",
       QStringLiteral("x\n\n"),
       {"x", ""},
       QStringLiteral("x\n\n")},
      {"empty memo", QString(), {}, QString()},
  };
  for (const Case& c : cases) {
    // The old line differs from what each case stores, so even the empty memo is a real change and
    // must set the modified mark.
    EditMap([&](TMap& m) { m.Descriptions(7, 8).Assign({"old"}); });
    Select(7, 8);
    Click({20, 10}, Qt::LeftButton, Memo()->viewport());
    ASSERT_TRUE(Memo()->hasFocus()) << c.name;
    // Set only once the memo has focus, as text being edited; selecting the location afterwards
    // would fill the memo over it.
    Memo()->setPlainText(c.typed);
    window->document().setModified(false);
    Press(*MapPixel(*window, 7, 9));  // the press stores first, then selects (7, 9)
    EXPECT_EQ(Map().Descriptions(7, 8).Lines(), Cp1251(c.stored)) << c.name;
    // The lines must not land on the location that the same press selects.
    EXPECT_TRUE(Map().Descriptions(7, 9).empty()) << c.name;
    EXPECT_TRUE(Modified()) << c.name;
    EXPECT_EQ(Record().CurrentY, 9);
  }
}

TEST_F(InspectorTest, TypedLinesAreStoredForTheLocationTheyWereTypedFor) {
  Select(-5, -5);
  Click({20, 10}, Qt::LeftButton, Memo()->viewport());
  TypeText(Memo(), QStringLiteral("Портал"));
  // Return splits the text, so two lines are expected in the map.
  QTest::keyClick(Memo(), Qt::Key_Return);
  TypeText(Memo(), QStringLiteral("в [1/2]"));
  Press(*MapPixel(*window, 12, 12), Qt::LeftButton);
  EXPECT_EQ(Map().Descriptions(-5, -5).Lines(), Cp1251({"Портал", "в [1/2]"}));
  EXPECT_TRUE(Map().Descriptions(Record().CurrentX, Record().CurrentY).empty());
  // The newly selected location has no description, so the typed text must be gone from the memo.
  EXPECT_EQ(Memo()->toPlainText(), QString());
}

TEST_F(InspectorTest, LeavingAnUnchangedMemoIsNoEdit) {
  // The empty last line is the hard part: it has to survive being shown and read back, or leaving
  // the memo would count as an edit.
  EditMap([&](TMap& m) { m.Descriptions(0, 0).Assign(Cp1251({"Шахта", ""})); });
  Select(0, 0);
  window->document().setModified(false);
  Click({20, 10}, Qt::LeftButton, Memo()->viewport());
  // Moves the focus from the memo to another control while the location stays the same.
  Click({10, 10}, Qt::LeftButton, Find<QSpinBox>("radiationSpin"));
  EXPECT_FALSE(Modified()) << "nothing differs, so closing asks nothing";
  EXPECT_EQ(Map().Descriptions(0, 0).Lines(), Cp1251({"Шахта", ""}));
}

}  // namespace
}  // namespace veldmap::ui::testing
