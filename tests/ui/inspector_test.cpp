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

class InspectorTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  TMap& Map() { return *window->Map; }

  // Makes (x, y) the current location and fills the inspector, as a left click on it would.
  void Select(std::int32_t x, std::int32_t y) {
    window->CurrentX = x;
    window->CurrentY = y;
    window->ShowLocation();
  }

  std::vector<bool> Checks(const QListWidget& list) {
    std::vector<bool> checks;
    for (int i = 0; i < list.count(); ++i)
      checks.push_back(list.item(i)->checkState() == Qt::Checked);
    return checks;
  }

  // A click on the check box of a check list's item, as the user toggles it.
  void ClickCheck(QListWidget* list, int item) {
    const QRect rect = list->visualItemRect(list->item(item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 7, rect.center().y()));
  }

  // Types text the way a keyboard sends it, any character included.
  static void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

  // Description lines as the map holds them, written here in UTF-8.
  static Lines Cp1251(const Lines& utf8) {
    Lines out;
    for (const std::string& line : utf8) out.push_back(Utf8ToCp1251(line));
    return out;
  }
};

TEST_F(InspectorTest, ShowsEveryLayerOfTheCurrentLocation) {
  Map().SetBuildings(4, 5, kPortal | kOtherBuilding);  // 160
  Map().SetMonsters(4, 5, 1 | 16 | 128);
  Map().SetRadiation(4, 5, 17);
  Map().SetBarrier(4, 5, 9);
  Map().SetTerrain(4, 5, kTerrainSand);
  Map().SetRoads(4, 5, kHighwayBit | 3);
  Map().Descriptions(4, 5).Assign(Cp1251({"Портал [1/2]", "", "x"}));
  Select(4, 5);

  EXPECT_EQ(Checks(*window->buildingsList),
            (std::vector<bool>{false, false, false, false, false, true, true}));
  EXPECT_EQ(Checks(*window->monstersList),
            (std::vector<bool>{true, false, false, false, true, false, true}));
  EXPECT_EQ(window->radiationSpin->value(), 17);
  EXPECT_EQ(window->barrierSpin->value(), 9);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(window->groundButtons[k]->text(), k == 3 ? QStringLiteral("X") : QString()) << k;
  }
  EXPECT_TRUE(window->highwayCheck->isChecked());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("4 : 5"));
  EXPECT_EQ(window->xEdit->text(), QStringLiteral("4"));
  EXPECT_EQ(window->yEdit->text(), QStringLiteral("5"));
  EXPECT_EQ(window->descriptionMemo->toPlainText(), QStringLiteral("Портал [1/2]\n\nx\n"));
}

TEST_F(InspectorTest, BitSixtyFourHasNoItemAndGoesAtTheFirstEdit) {
  Map().SetBuildings(1, 1, 64);
  Map().SetMonsters(1, 1, 64 | 2);
  Select(1, 1);
  EXPECT_EQ(Checks(*window->buildingsList), std::vector<bool>(7, false));
  ClickCheck(window->buildingsList, 0);  // "Купол"
  EXPECT_EQ(Map().HasBuildings(1, 1, 0xFF), kDome);

  EXPECT_EQ(Checks(*window->monstersList),
            (std::vector<bool>{false, true, false, false, false, false, false}));
  ClickCheck(window->monstersList, 6);  // "Прочее" is bit 128
  EXPECT_EQ(Map().GetMonsters(1, 1), 2 | 128);
  ClickCheck(window->monstersList, 6);
  EXPECT_EQ(Map().GetMonsters(1, 1), 2);
}

TEST_F(InspectorTest, ChecksStoreTheWholeMaskOfTheirList) {
  Select(-3, 7);
  struct Case {
    int item;
    int mask;  // after the toggle
  };
  for (const Case& c : {Case{5, 32}, Case{6, 160}, Case{2, 164}, Case{5, 132}}) {
    ClickCheck(window->buildingsList, c.item);
    EXPECT_EQ(Map().HasBuildings(-3, 7, 0xFF), c.mask) << c.item;
  }
}

TEST_F(InspectorTest, HighwayKeepsTheRoadLinks) {
  Map().SetRoads(2, 2, 5);
  Select(2, 2);
  QTest::mouseClick(window->highwayCheck, Qt::LeftButton);
  EXPECT_EQ(Map().GetRoads(2, 2), 261);
  QTest::mouseClick(window->highwayCheck, Qt::LeftButton);
  EXPECT_EQ(Map().GetRoads(2, 2), 5);
}

TEST_F(InspectorTest, SpinBoxesStoreEveryValueOnTheWay) {
  Select(6, -6);
  window->radiationSpin->setFocus();
  window->radiationSpin->selectAll();
  QTest::keyClicks(window->radiationSpin, "12");
  EXPECT_EQ(Map().GetRadiation(6, -6), 12);
  window->barrierSpin->setFocus();
  window->barrierSpin->selectAll();
  QTest::keyClick(window->barrierSpin, Qt::Key_8);
  EXPECT_EQ(Map().GetBarrier(6, -6), 8);
  QTest::keyClick(window->barrierSpin, Qt::Key_Up);
  EXPECT_EQ(Map().GetBarrier(6, -6), 9);
}

TEST_F(InspectorTest, FillingTheInspectorStoresNothing) {
  // Two locations that differ in every layer the controls show.
  Map().SetBuildings(1, 0, 0xFF);
  Map().SetMonsters(1, 0, 0xFF);
  Map().SetRadiation(1, 0, 100);
  Map().SetBarrier(1, 0, 50);
  Map().SetTerrain(1, 0, 1);
  Map().SetRoads(1, 0, 511);
  Map().SetRoads(0, 1, 7);
  Map().Modified = false;
  auto layers = [this](std::int32_t x, std::int32_t y) {
    return std::vector<int>{Map().HasBuildings(x, y, 0xFF), Map().GetMonsters(x, y),
                            Map().GetRadiation(x, y),       Map().GetBarrier(x, y),
                            Map().GetRoads(x, y),           Map().GetTerrain(x, y)};
  };
  const std::vector<int> first = layers(1, 0);
  const std::vector<int> second = layers(0, 1);
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
    Select(x, y);
  }
  EXPECT_FALSE(Map().Modified);
  EXPECT_EQ(layers(1, 0), first);
  EXPECT_EQ(layers(0, 1), second);
}

TEST_F(InspectorTest, RoadPanelTogglesTheLinkOfTheArea) {
  struct Case {
    QPoint pos;
    int bit;  // 0: the middle, no link
  };
  const Case cases[] = {
      {{146, 66}, 1}, {{156, 75}, 1},  {{157, 64}, 8}, {{172, 75}, 8},  {{173, 64}, 32},
      {{144, 76}, 2}, {{185, 80}, 64}, {{144, 88}, 4}, {{160, 99}, 16}, {{185, 99}, 128},
      {{165, 80}, 0}, {{157, 76}, 0},  {{172, 87}, 0},
  };
  Select(10, 10);
  for (const Case& c : cases) {
    Map().SetRoads(10, 10, kHighwayBit);
    Press(c.pos, Qt::LeftButton, window->inspectorPanel);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("%1:%2").arg(c.pos.x()).arg(c.pos.y()));
    EXPECT_EQ(Map().GetRoads(10, 10), kHighwayBit | c.bit) << c.pos.x() << "," << c.pos.y();
    Press(c.pos, Qt::LeftButton, window->inspectorPanel);
    EXPECT_EQ(Map().GetRoads(10, 10), kHighwayBit) << c.pos.x() << "," << c.pos.y();
  }
}

TEST_F(InspectorTest, PressesBesideTheRoadPanelOnlyShowWhereTheyWere) {
  Select(10, 10);
  Map().SetRoads(10, 10, 3);
  Map().Modified = false;
  for (QPoint pos :
       {QPoint(143, 70), QPoint(186, 70), QPoint(150, 63), QPoint(150, 100), QPoint(5, 101)}) {
    Press(pos, Qt::LeftButton, window->inspectorPanel);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("%1:%2").arg(pos.x()).arg(pos.y()));
  }
  EXPECT_EQ(Map().GetRoads(10, 10), 3);
  EXPECT_FALSE(Map().Modified);
}

TEST_F(InspectorTest, RoadPanelMiddleStillRedraws) {
  Select(1, 2);
  // A change the views have not seen yet.
  Map().SetTerrain(1, 2, kTerrainSand);
  Map().SetRoads(1, 2, kHighwayBit);
  const QImage mini = window->View.MiniMapImage().copy();
  const QImage map = window->View.BackBuffer().copy();
  Press({165, 80}, Qt::LeftButton, window->inspectorPanel);
  EXPECT_EQ(Map().GetRoads(1, 2), kHighwayBit);
  EXPECT_NE(window->View.MiniMapImage(), mini);
  EXPECT_NE(window->View.BackBuffer(), map);
}

TEST_F(InspectorTest, MarkerPickerStoresTheCellUnderThePress) {
  struct Case {
    QPoint pos;
    int marker;  // what the location holds afterwards; it held 7 before
  };
  const Case cases[] = {
      {{44, 0}, 4},  // the fifth cell of the first row
      {{0, 44}, 7},  // index 16: nothing stored
      {{12, 12}, 5}, {{1, 1}, 0},   {{43, 43}, 15}, {{44, 44}, 7},  // index 20
      {{22, 11}, 6}, {{10, 10}, 0}, {{11, 0}, 1},
  };
  Select(-5, 5);
  for (const Case& c : cases) {
    Map().SetMarker(-5, 5, 7);
    Map().SetRadiation(-5, 5, 3);  // unseen until the main map is drawn again
    const QImage map = window->View.BackBuffer().copy();
    Press(c.pos, Qt::LeftButton, window->markerPicker);
    EXPECT_EQ(Map().GetMarker(-5, 5), c.marker) << c.pos.x() << "," << c.pos.y();
    EXPECT_NE(window->View.BackBuffer(), map) << c.pos.x() << "," << c.pos.y();
    Map().SetRadiation(-5, 5, 0);
    window->DrawMap();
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
  const Case cases[] = {
      {0, 0, 0, 2, 5},      // bare: the default barrier
      {0, 0, 9, 1, 9},      // a barrier stays
      {1, 0, 7, 2, 0},      // a road keeps no barrier
      {0, kDome, 3, 0, 0},  // nor does a dome
      {kHighwayBit, 0, 4, 3, 0},
  };
  Select(3, 3);
  for (const Case& c : cases) {
    Map().SetRoads(3, 3, c.roads);
    Map().SetBuildings(3, 3, c.buildings);
    Map().SetBarrier(3, 3, c.barrier);
    Select(3, 3);
    Click({10, 10}, Qt::LeftButton, window->groundButtons[c.terrain]);
    EXPECT_EQ(Map().GetTerrain(3, 3), c.terrain);
    EXPECT_EQ(Map().GetBarrier(3, 3), c.barrierAfter) << c.terrain;
    EXPECT_EQ(window->barrierSpin->value(), c.barrierAfter) << c.terrain;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(window->groundButtons[k]->text(), k == c.terrain ? QStringLiteral("X") : QString());
    }
  }
}

TEST_F(InspectorTest, MemoIsWhiteWhileItIsEdited) {
  Select(0, 0);
  const QColor face = QColor::fromRgb(kButtonFace);
  EXPECT_EQ(window->descriptionMemo->palette().color(QPalette::Base), face);
  Click({20, 10}, Qt::LeftButton, window->descriptionMemo->viewport());
  ASSERT_TRUE(window->descriptionMemo->hasFocus());
  EXPECT_EQ(window->descriptionMemo->palette().color(QPalette::Base), QColor(Qt::white));
  Press(*MapPixel(*window, 3, 3));
  EXPECT_FALSE(window->descriptionMemo->hasFocus());
  EXPECT_EQ(window->descriptionMemo->palette().color(QPalette::Base), face);
}

TEST_F(InspectorTest, LeavingTheMemoStoresItsLinesWithoutContainedOnes) {
  struct Case {
    const char* name;
    QString typed;
    Lines stored;
    QString shownAfter;
  };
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
    Map().Descriptions(7, 8).Assign({"old"});
    Select(7, 8);
    Click({20, 10}, Qt::LeftButton, window->descriptionMemo->viewport());
    ASSERT_TRUE(window->descriptionMemo->hasFocus()) << c.name;
    window->descriptionMemo->setPlainText(c.typed);
    Map().Modified = false;
    Press(*MapPixel(*window, 7, 9));  // the press stores first, then selects (7, 9)
    EXPECT_EQ(Map().Descriptions(7, 8).Lines(), Cp1251(c.stored)) << c.name;
    EXPECT_TRUE(Map().Descriptions(7, 9).empty()) << c.name;
    EXPECT_TRUE(Map().Modified) << c.name;
    EXPECT_EQ(window->CurrentY, 9);
  }
}

TEST_F(InspectorTest, TypedLinesAreStoredForTheLocationTheyWereTypedFor) {
  Select(-5, -5);
  Click({20, 10}, Qt::LeftButton, window->descriptionMemo->viewport());
  TypeText(window->descriptionMemo, QStringLiteral("Портал"));
  QTest::keyClick(window->descriptionMemo, Qt::Key_Return);
  TypeText(window->descriptionMemo, QStringLiteral("в [1/2]"));
  Press(*MapPixel(*window, 12, 12), Qt::LeftButton);
  EXPECT_EQ(Map().Descriptions(-5, -5).Lines(), Cp1251({"Портал", "в [1/2]"}));
  EXPECT_TRUE(Map().Descriptions(window->CurrentX, window->CurrentY).empty());
  EXPECT_EQ(window->descriptionMemo->toPlainText(), QString());
}

TEST_F(InspectorTest, LeavingAnUnchangedMemoStillCountsAsAChange) {
  Map().Descriptions(0, 0).Assign(Cp1251({"Шахта", ""}));
  Select(0, 0);
  Map().Modified = false;
  Click({20, 10}, Qt::LeftButton, window->descriptionMemo->viewport());
  Click({10, 10}, Qt::LeftButton, window->radiationSpin);
  EXPECT_TRUE(Map().Modified);
  EXPECT_EQ(Map().Descriptions(0, 0).Lines(), Cp1251({"Шахта", ""}));
}

}  // namespace
}  // namespace veldmap::ui::testing
