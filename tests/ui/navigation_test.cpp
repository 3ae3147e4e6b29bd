// Moving around the main window: presses on the mini-map and the main map, drags, the wheel,
// the arrow keys, typed coordinates, the double click's mark and the status bar.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>

#include "text/cp1251.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class NavigationTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // 1200 x 800 at scale 20: the main map shows 20 locations left and right of the view
    // centre and 20 above and below it.
    StartWindow(QSize(1200, 800));
  }

  void ExpectPlaces(std::int32_t viewX, std::int32_t viewY, std::int32_t currentX,
                    std::int32_t currentY) {
    EXPECT_EQ(Record().ViewX, viewX);
    EXPECT_EQ(Record().ViewY, viewY);
    EXPECT_EQ(Record().CurrentX, currentX);
    EXPECT_EQ(Record().CurrentY, currentY);
  }
};

TEST_F(NavigationTest, StartsAtTheMarkedLocation) {
  ExpectPlaces(0, 0, 0, 0);
}

TEST_F(NavigationTest, PressesOnTheMiniMapSelectAndCentre) {
  struct Case {
    QPoint press;
    Qt::MouseButton button;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {{11, 36}, Qt::LeftButton, -179, -179},   {{369, 394}, Qt::LeftButton, 179, 179},
      {{190, 215}, Qt::LeftButton, 0, 0},       {{200, 100}, Qt::RightButton, 10, -115},
      {{12, 393}, Qt::MiddleButton, -178, 178},
  };
  for (const Case& c : cases) {
    SetView(50, 50, 50, 50);
    Press(c.press, c.button);
    Release(c.press, c.button);
    SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()));
    ExpectPlaces(c.x, c.y, c.x, c.y);
    EXPECT_EQ(XEdit()->text(), QString::number(c.x));
    EXPECT_EQ(YEdit()->text(), QString::number(c.y));
  }
  EXPECT_TRUE(platform.CallsOf("menu").empty()) << "a right press on the mini-map opens no menu";
}

TEST_F(NavigationTest, TheMiniMapEdgesAreNoMiniMapPresses) {
  struct Case {
    QPoint press;
    bool selects;  // taken by the main map instead
    std::int32_t x, y;
  };
  // Left of X = 281 nothing happens; from there on the main map takes the press, its column
  // counted back from the first drawn column at 403 with the division truncating toward zero.
  const Case cases[] = {
      {{10, 100}, false, 0, 0},     {{100, 35}, false, 0, 0},    {{100, 395}, false, 0, 0},
      {{370, 100}, true, -21, -16}, {{300, 395}, true, -25, -2}, {{281, 21}, true, -26, -20},
      {{280, 10}, false, 0, 0},     {{300, 20}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SetView(0, 0, 0, 0);
    Click(c.press);
    SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()));
    ExpectPlaces(0, 0, c.x, c.y);
  }
}

TEST_F(NavigationTest, AReleaseCountsWhereItLandsWhicheverViewHadThePress) {
  // The mini-map takes the press and keeps the pointer; the release over the main map still
  // pans by the locations between the current one and the one under it.
  SetView(0, 0, 0, 0);
  const GridPoint mini = MiniMapPixelOf(5, 5);
  Press(QPoint(static_cast<int>(mini.x), static_cast<int>(mini.y)));
  ExpectPlaces(5, 5, 5, 5);
  Release(PixelOf(8, 9));
  ExpectPlaces(2, 1, 5, 5);
  // And a press on the main map released over the left column pans nothing.
  Press(PixelOf(4, 4));
  ExpectPlaces(2, 1, 4, 4);
  Release(QPoint(200, 300));
  ExpectPlaces(2, 1, 4, 4);
}

TEST_F(NavigationTest, LeftClickOnTheMainMapSelectsWithoutMovingTheView) {
  SetView(7, -4, 0, 0);
  Click(PixelOf(12, -9));
  ExpectPlaces(7, -4, 12, -9);
  EXPECT_EQ(window->caption(), QStringLiteral("12 : -9"));
  // A middle press selects nothing, but its release pans like any other.
  Press(PixelOf(1, 1), Qt::MiddleButton);
  ExpectPlaces(7, -4, 12, -9);
  Release(PixelOf(1, 1), Qt::MiddleButton);
  ExpectPlaces(18, -14, 12, -9);
}

TEST_F(NavigationTest, DragPansOnlyFromTwoLocationsOn) {
  struct Case {
    std::int32_t toX, toY;
    std::int32_t viewX, viewY;
  };
  const Case cases[] = {
      {5, 5, 0, 0}, {6, 6, 0, 0}, {4, 4, 0, 0}, {7, 5, -2, 0}, {5, 2, 0, 3}, {-3, 9, 8, -4},
  };
  for (const Case& c : cases) {
    SetView(0, 0, 0, 0);
    Drag(PixelOf(5, 5), PixelOf(c.toX, c.toY));
    SCOPED_TRACE(std::to_string(c.toX) + "," + std::to_string(c.toY));
    // The pressed location stays current and now lies under the release point.
    ExpectPlaces(c.viewX, c.viewY, 5, 5);
  }
}

TEST_F(NavigationTest, AClickBeyondTheSeamWrapsAndItsReleasePansByAWholeTurn) {
  SetView(170, 0, 0, 0);
  const QPoint seam = PixelOf(181, 0);
  Press(seam);
  ExpectPlaces(170, 0, -179, 0);
  Release(seam);
  // 181 - (-179) = 360: the view moves a whole turn, which shows the same main map.
  ExpectPlaces(-190, 0, -179, 0);
}

TEST_F(NavigationTest, TheWheelMovesTheViewVerticallyAndWraps) {
  struct Case {
    std::int32_t viewY;
    int steps;
    std::int32_t expected;
  };
  const Case cases[] = {{-179, -1, 180}, {180, 1, -179}, {0, -3, -3}, {0, 2, 2}, {500, -1, 139}};
  for (const Case& c : cases) {
    SetView(3, c.viewY, 1, 2);
    Wheel(PixelOf(3, c.viewY), c.steps);
    EXPECT_EQ(Record().ViewY, c.expected) << c.viewY << " " << c.steps;
    EXPECT_EQ(Record().ViewX, 3);
    EXPECT_EQ(Record().CurrentY, 2) << "the current location does not move";
  }
}

TEST_F(NavigationTest, ArrowKeysStepClampAndDragTheViewAlong) {
  struct Case {
    std::int32_t currentX, currentY;
    std::int32_t viewX, viewY;
    Qt::Key key;
    std::int32_t x, y;
    std::int32_t expectedViewX, expectedViewY;
  };
  // At 1200 x 800 and scale 20 the view follows once the current location passes column
  // view - 22 or view + 21 (half width from column 271: 23) or row view - 19 or view + 18.
  const Case cases[] = {
      {179, 0, 179, 0, Qt::Key_Right, 180, 0, 179, 0},
      {180, 0, 179, 0, Qt::Key_Right, 180, 0, 179, 0},
      {-179, 0, -179, 0, Qt::Key_Left, -179, 0, -179, 0},
      {0, -179, 0, -179, Qt::Key_Up, 0, -179, 0, -179},
      {0, 180, 0, 180, Qt::Key_Down, 0, 180, 0, 180},
      {20, 0, 0, 0, Qt::Key_Right, 21, 0, 0, 0},
      {21, 0, 0, 0, Qt::Key_Right, 22, 0, 1, 0},
      {-21, 0, 0, 0, Qt::Key_Left, -22, 0, 0, 0},
      {-22, 0, 0, 0, Qt::Key_Left, -23, 0, -1, 0},
      {0, -19, 0, 0, Qt::Key_Up, 0, -20, 0, -1},
      {0, 18, 0, 0, Qt::Key_Down, 0, 19, 0, 1},
      {0, 17, 0, 0, Qt::Key_Down, 0, 18, 0, 0},
      {4, 4, 0, 0, Qt::Key_A, 4, 4, 0, 0},
      {4, 4, 0, 0, Qt::Key_Return, 4, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SetView(c.viewX, c.viewY, c.currentX, c.currentY);
    Key(c.key);
    SCOPED_TRACE(std::to_string(c.currentX) + "," + std::to_string(c.currentY) + " key " +
                 std::to_string(static_cast<int>(c.key)));
    ExpectPlaces(c.expectedViewX, c.expectedViewY, c.x, c.y);
  }
}

TEST_F(NavigationTest, ArrowKeysMoveTheCurrentLocationAfterAPressOnTheMap) {
  Click(PixelOf(3, 3));
  EXPECT_EQ(window->focusWidget(), MainMap());
  // Sent to whatever has the keyboard focus.
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Right);
  ExpectPlaces(0, 0, 4, 3);
}

// Replaces the text of a coordinate box with `text`, one keystroke after the other.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

TEST_F(NavigationTest, TypedCoordinatesMoveAndCentre) {
  struct Case {
    const char* x;
    const char* y;
    std::int32_t currentX, currentY;
    const char* shownX;
    const char* shownY;
  };
  const Case cases[] = {
      {"-5", "7", -5, 7, "-5", "7"},
      {"999", "0", 180, 0, "180", "0"},
      {"05", "-0", 5, 0, "5", "0"},
      {"-999", "+12", -179, 12, "-179", "12"},
      {"-180", "180", -179, 180, "-179", "180"},
      {"ab", "3", 9, 3, "9", "3"},  // letters keep the x there was
      {"4", "x-", 4, -6, "4", "-6"},
      {"1-2", "+-", 9, -6, "9", "-6"},  // neither is a number: both stay
  };
  for (const Case& c : cases) {
    SetView(0, 0, 9, -6);
    WriteQuietly(XEdit(), QString::fromUtf8(c.x));
    TypeInto(YEdit(), QString::fromUtf8(c.y));
    SCOPED_TRACE(std::string(c.x) + " " + c.y);
    ExpectPlaces(c.currentX, c.currentY, c.currentX, c.currentY);
    EXPECT_EQ(XEdit()->text(), QString::fromUtf8(c.shownX));
    EXPECT_EQ(YEdit()->text(), QString::fromUtf8(c.shownY));
  }
}

TEST_F(NavigationTest, UnfinishedTextIsIgnored) {
  SetView(0, 0, 9, -6);
  TypeInto(XEdit(), QStringLiteral("-"));
  ExpectPlaces(0, 0, 9, -6);
  QTest::keyClick(XEdit(), Qt::Key_5);
  ExpectPlaces(-5, -6, -5, -6);
  EXPECT_EQ(XEdit()->text(), QStringLiteral("-5"));

  // An empty eY: the x is taken, nothing else happens.
  SetView(0, 0, 9, -6);
  WriteQuietly(XEdit(), QStringLiteral("12"));
  TypeInto(YEdit(), QString());
  ExpectPlaces(0, 0, 12, -6);
  TypeInto(YEdit(), QStringLiteral("+"));
  ExpectPlaces(0, 0, 12, -6);
}

TEST_F(NavigationTest, CoordinateBoxesTakeAtMostFourCharacters) {
  SetView(0, 0, 0, 0);
  TypeInto(XEdit(), QStringLiteral("1234567890"));
  EXPECT_EQ(Record().CurrentX, 180);
  EXPECT_EQ(XEdit()->text(), QStringLiteral("180"));
  // Text the program writes is taken whole: a location named far outside the world is clamped.
  XEdit()->setText(QStringLiteral("-2147483648"));
  EXPECT_EQ(Record().CurrentX, -179);
  XEdit()->setText(QStringLiteral("-1000"));
  EXPECT_EQ(Record().CurrentX, -179);
  XEdit()->setText(QStringLiteral("2147483648"));  // no number: the x there was
  EXPECT_EQ(Record().CurrentX, -179);
  // A longer text can still be shortened by typing.
  WriteQuietly(XEdit(), QStringLiteral("123456"));
  XEdit()->setFocus();
  XEdit()->end(false);
  QTest::keyClick(XEdit(), Qt::Key_Backspace);
  EXPECT_EQ(XEdit()->text(), QStringLiteral("180"));
}

TEST_F(NavigationTest, GoToMarkerMakesTheMarkedLocationCurrentAndCentred) {
  SetView(0, 0, 1, 1);
  window->viewModel().setMarker(33, -250);
  Click(QPoint(11, 12), Qt::LeftButton, ToolButton("markerButton"));
  ExpectPlaces(33, -179, 33, -179);
  EXPECT_EQ(Record().MarkerY, -250) << "the mark itself stays as it was";
}

TEST_F(NavigationTest, DoubleClickMarksOnlyRightOfColumn385) {
  struct Case {
    int x;
    bool marks;
  };
  // Measured from the window's outer left edge: 385 pixels there are 385 less the frame's
  // border in client pixels.
  const int border = window->geometry().x() - window->frameGeometry().x();
  const Case cases[] = {{385 - border, false}, {386 - border, true}, {1000, true}};
  for (const Case& c : cases) {
    SetView(0, 0, 0, 0);
    window->viewModel().setMarker(99, 99);
    DoubleClick(QPoint(c.x, 300));
    const std::int32_t x = NormalizeCoord(window->navigator().columnAt(c.x));
    const std::int32_t y = NormalizeCoord(window->navigator().rowAt(300));
    EXPECT_EQ(Record().CurrentX, x) << c.x;
    EXPECT_EQ(Record().MarkerX, c.marks ? x : 99) << c.x;
    EXPECT_EQ(Record().MarkerY, c.marks ? y : 99) << c.x;
  }
}

TEST_F(NavigationTest, PointerMovesFillTheStatusBarAndTheCaption) {
  EditMap([&](TMap& m) { m.Descriptions(4, 5).Add(Utf8ToCp1251("Шахта")); });
  EditMap([&](TMap& m) { m.Descriptions(4, 5).Add("iron ore"); });
  SetView(0, 0, 0, 0);
  Move(PixelOf(4, 5));
  EXPECT_EQ(StatusPanel(0)->text(), QString::fromUtf8(" Шахта iron ore"));
  EXPECT_EQ(StatusPanel(1)->text(), QStringLiteral("4"));
  EXPECT_EQ(StatusPanel(2)->text(), QStringLiteral("5"));
  EXPECT_EQ(window->caption(), QStringLiteral("[4/5]"));

  // Over the mini-map panel 0 keeps its text.
  Move(QPoint(11, 36));
  EXPECT_EQ(StatusPanel(0)->text(), QString::fromUtf8(" Шахта iron ore"));
  EXPECT_EQ(window->caption(), QStringLiteral("[-179/-179]"));
  EXPECT_EQ(StatusPanel(1)->text(), QStringLiteral("-179"));

  // Over neither area nothing changes.
  Move(QPoint(5, 5));
  EXPECT_EQ(window->caption(), QStringLiteral("[-179/-179]"));

  // A location without lines empties panel 0; beyond the seam the location wraps.
  Move(PixelOf(-6, 2));
  EXPECT_EQ(StatusPanel(0)->text(), QString());
  SetView(175, 0, 0, 0);
  Move(PixelOf(184, 5));
  EXPECT_EQ(window->caption(), QStringLiteral("[-176/5]"));
}

TEST_F(NavigationTest, EveryPressEndsTheMemoEditBeforeTheControlGetsIt) {
  // Records where the focus was when a control received its press.
  struct FocusProbe : QObject {
    QWidget* focusAtPress = nullptr;
    QWidget* window = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseButtonPress) focusAtPress = window->focusWidget();
      return false;
    }
  };
  // A control that is typed into keeps the focus its press gave it; bare areas hand the focus
  // to the holder.
  struct Case {
    QWidget* target;
    QWidget* focusAfter;
  };
  const Case cases[] = {
      {Find<QSpinBox>("radiationSpin"), Find<QSpinBox>("radiationSpin")},
      {Find<QListWidget>("buildingsList")->viewport(), Find<QListWidget>("buildingsList")},
      {Find<QCheckBox>("highwayCheck"), Find<QCheckBox>("highwayCheck")},
      {XEdit(), XEdit()},
      {Find<PressArea>("markerPicker"), MainMap()},
      {Find<QWidget>("inspector"), MainMap()},
      {Ground(2), MainMap()},
  };
  for (const Case& c : cases) {
    Memo()->setFocus();
    ASSERT_EQ(window->focusWidget(), Memo());
    FocusProbe probe;
    probe.window = window.get();
    QList<QWidget*> receivers = c.target->findChildren<QWidget*>();
    receivers.append(c.target);
    for (QWidget* receiver : receivers) receiver->installEventFilter(&probe);
    Click(QPoint(3, 3), Qt::LeftButton, c.target);
    for (QWidget* receiver : receivers) receiver->removeEventFilter(&probe);
    const char* name = c.target->metaObject()->className();
    ASSERT_NE(probe.focusAtPress, nullptr) << name;
    EXPECT_NE(probe.focusAtPress, Memo()) << name;
    QWidget* focus = window->focusWidget();
    EXPECT_TRUE(focus == c.focusAfter || c.focusAfter->isAncestorOf(focus)) << name;
  }
  // A press on the window's own face as well.
  Memo()->setFocus();
  Click(PixelOf(1, 1));
  EXPECT_EQ(window->focusWidget(), MainMap());
}

TEST_F(NavigationTest, AfterAPressOutsideTheTextBoxesTheArrowKeysMoveTheCurrentLocation) {
  // Wherever the press lands, unless a text box or spin box takes it, the next arrow key moves
  // the current location: the map holds the keyboard focus for every other control.
  struct Case {
    const char* what;
    QWidget* target;
    QPoint pos;
  };
  const Case cases[] = {
      {"main map", nullptr, PixelOf(2, 2)},
      {"mini-map", nullptr, QPoint(190, 215)},
      {"bare face", nullptr, QPoint(300, 22)},
      {"tool button", ToolButton("infoButton"), QPoint(5, 5)},
      {"ground button", Ground(0), QPoint(5, 5)},
      {"road panel", Find<QWidget>("inspector"), QPoint(150, 70)},
      {"marker picker", Find<PressArea>("markerPicker"), QPoint(40, 40)},
  };
  for (const Case& c : cases) {
    if (c.target == ToolButton("infoButton")) platform.dialogScripts.push_back({});
    XEdit()->setFocus();
    Press(c.pos, Qt::LeftButton, c.target);
    Release(c.pos, Qt::LeftButton, c.target);
    SetView(0, 0, 4, 4);
    QTest::keyClick(window->focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Record().CurrentX, 5) << c.what;
    EXPECT_EQ(window->focusWidget(), MainMap()) << c.what;
  }
}

TEST_F(NavigationTest, TabGoesThroughTheTypedControlsInReadingOrder) {
  const char* order[] = {"buildingsList", "monstersList",    "radiationSpin",
                         "barrierSpin",   "highwayCheck",    "xEdit",
                         "yEdit",         "descriptionMemo", "mainMap"};
  Find<QWidget>(order[0])->setFocus(Qt::TabFocusReason);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    QWidget* focus = window->focusWidget();
    ASSERT_NE(focus, nullptr);
    QWidget* expected = Find<QWidget>(order[i]);
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
        << "after " << order[i - 1] << " comes " << focus->objectName().toStdString();
  }
}

TEST_F(NavigationTest, PressesFarOutsideAndOddSizesDoNoHarm) {
  const QSize sizes[] = {{100, 100}, {4000, 3000}, {373, 21}, {1200, 800}};
  const QPoint points[] = {{-50, -50}, {99, 99}, {5000, 5000}, {390, 30}, {3990, 2990}};
  for (const QSize& size : sizes) {
    window->resize(size);
    QCoreApplication::processEvents();
    for (const QPoint& p : points) {
      Click(p);
      Click(p, Qt::RightButton);
      Drag(p, QPoint(p.x() + 200, p.y() + 200));
      Move(p);
      Wheel(p, -2);
      DoubleClick(p);
    }
    Key(Qt::Key_Left);
    Key(Qt::Key_Down);
    window->advanceOverlay();
    EXPECT_GE(Record().CurrentX, -179);
    EXPECT_LE(Record().CurrentX, 180);
    EXPECT_GE(Record().CurrentY, -179);
    EXPECT_LE(Record().CurrentY, 180);
  }
}

TEST_F(NavigationTest, ExtremeScalesKeepTheHitTestsInRange) {
  for (std::int32_t scale : {1, 7, 1000, 0, -20, 2000000000}) {
    window->viewModel().setScale(scale);
    SetView(0, 0, 0, 0);
    Click(QPoint(900, 500));
    Drag(QPoint(900, 500), QPoint(400, 100));
    Key(Qt::Key_Right);
    Move(QPoint(900, 500));
    EXPECT_GE(Record().CurrentX, -179) << scale;
    EXPECT_LE(Record().CurrentX, 180) << scale;
  }
}

}  // namespace
}  // namespace veldmap::ui::testing
