/*
 * Checks a dialog that asks for the two ends and the conditions of a route, from its fixed layout
 * to the values it hands back. The tests drive the real widgets through the dialog's accessors,
 * with setters, setText or simulated keys and clicks, then read the buttons' enabled state and the
 * parsed values, which have to agree. Where a modal loop is needed, the input is queued on a zero
 * timer before exec is called. The parser of the points to pass is also tested by itself, without
 * a dialog.
 */
#include "ui/routedialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "dialogtesting.h"

namespace veldmap::ui {
namespace {

class RouteDialogTest : public ::testing::Test {
 protected:
  // A QWidget can't be built before a QApplication exists; this hook runs once, ahead of the first
  // test of the suite.
  static void SetUpTestSuite() { test::EnsureWidgetApplication(); }
};

TEST_F(RouteDialogTest, LooksAsTheRouteDialog) {
  RouteDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Поиск пути"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::Tool);
  // 262 wide, or wider where the title and the headings need it (the controls keep their
  // places; the texts' fit is checked in texts_test); taller for the choices.
  EXPECT_EQ(dialog.height(), 372);
  EXPECT_GE(dialog.width(), 262);
  // Equal limits keep the user from resizing the dialog, even though its width may differ between
  // fonts.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  QStringList labels;
  // findChildren searches the whole widget tree, so a new QLabel inside the choices group would
  // change this list too. The comparison includes the order in which the labels are returned.
  for (const QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Стартовая локация"),
                                 QStringLiteral("Конечная локация"), QStringLiteral("Через")}));

  const QLineEdit* edits[] = {dialog.StartXEdit(), dialog.StartYEdit(), dialog.EndXEdit(),
                              dialog.EndYEdit()};
  // Same order as the edits above: x boxes at 16, y boxes at 64, the start row at 32 and the end
  // row at 84.
  const QRect places[] = {{16, 32, 41, 21}, {64, 32, 41, 21}, {16, 84, 41, 21}, {64, 84, 41, 21}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edits[i]->geometry(), places[i]) << i;
    EXPECT_EQ(edits[i]->text(), QStringLiteral("0")) << i;
  }

  EXPECT_EQ(dialog.FindButton()->text(), QStringLiteral("Найти путь"));
  EXPECT_EQ(dialog.FindButton()->geometry(), QRect(14, 116, 91, 25));
  EXPECT_EQ(dialog.ClearButton()->text(), QStringLiteral("Очистить карту"));
  EXPECT_EQ(dialog.ClearButton()->geometry(), QRect(14, 150, 91, 25));
  // A QPushButton inside a QDialog is an auto-default button unless told otherwise, and Return in
  // a line edit would then press it. Both flags have to stay off for
  // ReturnInABoxNeitherSearchesNorClears to hold.
  for (const QPushButton* b : {dialog.FindButton(), dialog.ClearButton()}) {
    EXPECT_FALSE(b->isDefault());
    EXPECT_FALSE(b->autoDefault());
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
  }
  // Both ends at 0/0: no route to search.
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
}

TEST_F(RouteDialogTest, TabGoesThroughTheBoxesThenClearThenFind) {
  RouteDialog dialog;
  // The ends must differ here: Tab skips disabled widgets, so with equal ends Find would drop out
  // of the chain.
  dialog.SetEnds({1, 2, 3, 4});
  const QWidget* expected[] = {dialog.StartXEdit(), dialog.StartYEdit(),  dialog.EndXEdit(),
                               dialog.EndYEdit(),   dialog.ClearButton(), dialog.FindButton()};
  dialog.show();
  dialog.activateWindow();
  // Activation arrives asynchronously from the window system. Without an active window
  // focusWidget() can be null, and the key clicks below would have no target, so the test stops
  // here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.StartXEdit()->setFocus();
  // Starts at 1 because expected[0] was given the focus by hand. Each Tab goes to whichever widget
  // holds the focus, so one wrong step also shifts the steps after it.
  for (int i = 1; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
  }
}

TEST_F(RouteDialogTest, FindIsEnabledOnlyForFourNumbersInRangeWithDistinctEnds) {
  struct Case {
    const char* startX;
    const char* startY;
    const char* endX;
    const char* endY;
    bool enabled;
  };
  // The ends are compared as numbers and not as text: "7" and "+7" are the same x, so 7/-3 to
  // +7/-3 has no route. 99999999999 doesn't fit in 32 bits and must be refused, not wrapped into a
  // number in range. A blank before a digit, as in " 2", is refused as well.
  const Case cases[] = {
      {"0", "0", "1", "0", true},     {"-180", "180", "180", "-180", true},
      {"+5", "0", "5", "1", true},    {"0", "0", "0", "0", false},  // start equals end
      {"7", "-3", "+7", "-3", false},                               // equal once converted
      {"181", "0", "0", "0", false},                                // out of range
      {"0", "-181", "1", "0", false}, {"0", "0", "99999999999", "0", false},
      {"", "0", "1", "0", false},  // not numbers
      {"-", "0", "1", "0", false},    {"1a", "0", "2", "0", false},
      {"0", "0", "1", " 2", false},   {"0", "0", "1.5", "0", false},
      {"0", "0", "Ж", "0", false},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so no text is left over from the one before.
    RouteDialog dialog;
    dialog.StartXEdit()->setText(QString::fromUtf8(c.startX));
    dialog.StartYEdit()->setText(QString::fromUtf8(c.startY));
    dialog.EndXEdit()->setText(QString::fromUtf8(c.endX));
    dialog.EndYEdit()->setText(QString::fromUtf8(c.endY));
    EXPECT_EQ(dialog.FindButton()->isEnabled(), c.enabled)
        << c.startX << " " << c.startY << " " << c.endX << " " << c.endY;
    // The button and Ends() must give the same verdict, or a click on Find could lead to a search
    // without ends.
    EXPECT_EQ(dialog.Ends().has_value(), c.enabled);
  }
}

TEST_F(RouteDialogTest, TypingFollowsEveryKeystroke) {
  RouteDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The box starts with "0"; selecting it lets the first key replace it. The text then runs "-",
  // "-4", "-400": not a number yet, valid, and below -180.
  dialog.EndXEdit()->selectAll();
  QTest::keyClicks(dialog.EndXEdit(), "-");
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
  QTest::keyClicks(dialog.EndXEdit(), "4");
  EXPECT_TRUE(dialog.FindButton()->isEnabled());
  EXPECT_EQ(dialog.Ends(), (RouteEnds{0, 0, -4, 0}));
  QTest::keyClicks(dialog.EndXEdit(), "00");
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
}

TEST_F(RouteDialogTest, SetEndsFillsTheBoxesAndAppliesTheRule) {
  RouteDialog dialog;
  dialog.SetEnds({-12, 34, 150, -180});
  EXPECT_EQ(dialog.StartXEdit()->text(), QStringLiteral("-12"));
  EXPECT_EQ(dialog.StartYEdit()->text(), QStringLiteral("34"));
  EXPECT_EQ(dialog.EndXEdit()->text(), QStringLiteral("150"));
  EXPECT_EQ(dialog.EndYEdit()->text(), QStringLiteral("-180"));
  EXPECT_TRUE(dialog.FindButton()->isEnabled());
  dialog.SetEnds({3, 3, 3, 3});
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
}

TEST_F(RouteDialogTest, FindAcceptsAndClearRejectsAskingToClear) {
  struct Case {
    // Pointer to the accessor, so that one loop body can click either button.
    QPushButton* (RouteDialog::*button)() const;
    int result;
    bool clear;
  };
  const Case cases[] = {{&RouteDialog::FindButton, QDialog::Accepted, false},
                        {&RouteDialog::ClearButton, QDialog::Rejected, true}};
  for (const Case& c : cases) {
    RouteDialog dialog;
    dialog.SetEnds({0, 0, 1, 1});
    // exec() blocks until the dialog closes, so the click is queued first and runs on the dialog's
    // own event loop. Naming the dialog as context drops the call if the dialog is destroyed
    // earlier.
    QTimer::singleShot(0, &dialog,
                       [&] { QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), c.result);
    // Rejected is also the result of closing the dialog without a choice; only this flag tells
    // that clearing was asked for.
    EXPECT_EQ(dialog.ClearRequested(), c.clear);
  }
}

TEST_F(RouteDialogTest, ReturnInABoxNeitherSearchesNorClears) {
  RouteDialog dialog;
  dialog.SetEnds({0, 0, 1, 1});
  QTimer::singleShot(0, &dialog, [&] {
    dialog.EndYEdit()->setFocus();
    // If Return pressed Find, the result would be Accepted; if it pressed Clear, the result would
    // still be Rejected, but ClearRequested() would be true. That is why both are checked after
    // exec().
    QTest::keyClick(dialog.EndYEdit(), Qt::Key_Return);
    // Still open: close it by its window (Escape rejects).
    EXPECT_TRUE(dialog.isVisible());
    // Ends the modal loop; without it exec() would not return and the test would hang.
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(dialog.ClearRequested());
}

TEST_F(RouteDialogTest, TheChoicesStandBelowTheEndsAllOff) {
  RouteDialog dialog;
  EXPECT_EQ(dialog.NearestButton()->text(), QStringLiteral("К неисследованной"));
  EXPECT_FALSE(dialog.NearestButton()->autoDefault());
  EXPECT_EQ(dialog.ChoicesGroup()->title(), QStringLiteral("Условия"));
  EXPECT_GE(dialog.ChoicesGroup()->y(), dialog.ClearButton()->geometry().bottom());
  const QCheckBox* checks[] = {dialog.RadiationCheck(), dialog.BarrierCheck(),
                               dialog.NoMonstersCheck(), dialog.ExploredOnlyCheck(),
                               dialog.NoPortalsCheck()};
  const QString texts[] = {QStringLiteral("Радиация не выше"), QStringLiteral("Заслон не выше"),
                           QStringLiteral("Без монстров"),
                           QStringLiteral("Только по исследованным"),
                           QStringLiteral("Без порталов")};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(checks[i]->text(), texts[i]);
    EXPECT_FALSE(checks[i]->isChecked()) << i;
  }
  for (const QSpinBox* s : {dialog.RadiationSpin(), dialog.BarrierSpin()}) {
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 125);
    EXPECT_FALSE(s->isEnabled());  // until its box is checked
  }
  // Off, the choices give the route of no choices.
  EXPECT_EQ(dialog.Options(), RouteOptions{});
}

TEST_F(RouteDialogTest, ChoicesGoBothWays) {
  RouteDialog dialog;
  RouteChoices c;
  c.limitRadiation = true;
  c.maxRadiation = 10;
  // Given while the barrier limit stays off. Choices() must hand the 30 back, so the number isn't
  // lost when the box is off, whereas Options() must leave the limit empty.
  c.maxBarrier = 30;
  c.noMonsters = true;
  c.exploredOnly = true;
  c.noPortals = true;
  c.via = QStringLiteral("[3/-7] [10/10]");
  dialog.SetChoices(c);
  EXPECT_EQ(dialog.Choices(), c);
  EXPECT_TRUE(dialog.RadiationSpin()->isEnabled());
  const std::optional<RouteOptions> o = dialog.Options();
  // Stops the test on nullopt, since the lines below dereference the optional.
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->maxRadiation, 10);
  EXPECT_EQ(o->maxBarrier, std::nullopt);  // its box is off
  EXPECT_TRUE(o->noMonsters && o->exploredOnly && o->noPortals);
  EXPECT_EQ(o->via, (std::vector<RouteLocation>{{3, -7}, {10, 10}}));
}

// The points to pass must read, or neither search can start; the nearest unexplored button
// needs only a start.
TEST_F(RouteDialogTest, ButtonsFollowTheStartAndThePointsToPass) {
  RouteDialog dialog;
  // A new dialog has 0/0 at both ends, which Find refuses as equal ends.
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
  EXPECT_TRUE(dialog.NearestButton()->isEnabled());  // 0/0 is a start
  dialog.SetEnds({1, 2, 3, 4});
  EXPECT_TRUE(dialog.FindButton()->isEnabled());
  // The missing bracket makes the whole text unreadable, and that blocks both buttons though the
  // ends are fine.
  dialog.ViaEdit()->setText(QStringLiteral("[3/-7"));
  EXPECT_FALSE(dialog.FindButton()->isEnabled());
  EXPECT_FALSE(dialog.NearestButton()->isEnabled());
  dialog.ViaEdit()->setText(QStringLiteral("[3/-7], [ 0 / 180 ]"));
  EXPECT_TRUE(dialog.FindButton()->isEnabled());
  dialog.StartXEdit()->setText(QStringLiteral("x"));
  EXPECT_FALSE(dialog.NearestButton()->isEnabled());
}

TEST_F(RouteDialogTest, NearestAcceptsAndSaysSo) {
  RouteDialog dialog;
  dialog.show();
  // click() does nothing on a disabled button, so this relies on the default start 0/0 being
  // enough for the nearest search. No exec() is needed, because accepting the dialog sets result()
  // by itself.
  dialog.NearestButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.NearestRequested());
  EXPECT_FALSE(dialog.ClearRequested());
}

TEST(ViaKeysTest, ReadsKeysApartByBlanksCommasOrSemicolons) {
  struct Case {
    const char* text;
    // An empty vector means that no points were asked for, which is valid; nullopt means that the
    // text can't be read.
    std::optional<std::vector<RouteLocation>> points;
  };
  using Points = std::vector<RouteLocation>;
  // One bad part spoils the whole text: "[3/-7] x" gives nullopt and not the point that did read.
  // Keys may touch with no separator, and blanks are allowed inside the brackets. Eight points are
  // accepted, and a ninth refuses the list instead of being cut off.
  const Case cases[] = {
      {"", Points{}},
      {"  ", Points{}},
      {"[3/-7] [10/10]", Points{{3, -7}, {10, 10}}},
      {"[3/-7],[10/10]; [ -180 / 180 ]", Points{{3, -7}, {10, 10}, {-180, 180}}},
      {"[3/-7] x", std::nullopt},
      {"3/-7", std::nullopt},
      {"[3-7]", std::nullopt},
      {"[3/181]", std::nullopt},
      {"[a/1]", std::nullopt},
      {"[1/1][2/2][3/3][4/4][5/5][6/6][7/7][8/8]",
       Points{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
      {"[1/1][2/2][3/3][4/4][5/5][6/6][7/7][8/8][9/9]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseViaKeys(QString::fromUtf8(c.text)), c.points);
  }
}

}  // namespace
}  // namespace veldmap::ui
