#include "ui/routedialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogtesting.h"

namespace veldmap::ui {
namespace {

class RouteDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureWidgetApplication(); }
};

TEST_F(RouteDialogTest, LooksAsTheRouteDialog) {
  RouteDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Поиск пути"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::Tool);
  // 119 wide, or wider where the title and the headings need it (the controls keep their
  // places; the texts' fit is checked in texts_test).
  EXPECT_EQ(dialog.height(), 184);
  EXPECT_GE(dialog.width(), 119);
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  QStringList labels;
  for (const QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels,
            (QStringList{QStringLiteral("Стартовая локация"), QStringLiteral("Конечная локация")}));

  const QLineEdit* edits[] = {dialog.StartXEdit(), dialog.StartYEdit(), dialog.EndXEdit(),
                              dialog.EndYEdit()};
  const QRect places[] = {{16, 32, 41, 21}, {64, 32, 41, 21}, {16, 84, 41, 21}, {64, 84, 41, 21}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edits[i]->geometry(), places[i]) << i;
    EXPECT_EQ(edits[i]->text(), QStringLiteral("0")) << i;
  }

  EXPECT_EQ(dialog.FindButton()->text(), QStringLiteral("Найти путь"));
  EXPECT_EQ(dialog.FindButton()->geometry(), QRect(14, 116, 91, 25));
  EXPECT_EQ(dialog.ClearButton()->text(), QStringLiteral("Очистить карту"));
  EXPECT_EQ(dialog.ClearButton()->geometry(), QRect(14, 150, 91, 25));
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
  dialog.SetEnds({1, 2, 3, 4});
  const QWidget* expected[] = {dialog.StartXEdit(), dialog.StartYEdit(),  dialog.EndXEdit(),
                               dialog.EndYEdit(),   dialog.ClearButton(), dialog.FindButton()};
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.StartXEdit()->setFocus();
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
    RouteDialog dialog;
    dialog.StartXEdit()->setText(QString::fromUtf8(c.startX));
    dialog.StartYEdit()->setText(QString::fromUtf8(c.startY));
    dialog.EndXEdit()->setText(QString::fromUtf8(c.endX));
    dialog.EndYEdit()->setText(QString::fromUtf8(c.endY));
    EXPECT_EQ(dialog.FindButton()->isEnabled(), c.enabled)
        << c.startX << " " << c.startY << " " << c.endX << " " << c.endY;
    EXPECT_EQ(dialog.Ends().has_value(), c.enabled);
  }
}

TEST_F(RouteDialogTest, TypingFollowsEveryKeystroke) {
  RouteDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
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
    QPushButton* (RouteDialog::*button)() const;
    int result;
    bool clear;
  };
  const Case cases[] = {{&RouteDialog::FindButton, QDialog::Accepted, false},
                        {&RouteDialog::ClearButton, QDialog::Rejected, true}};
  for (const Case& c : cases) {
    RouteDialog dialog;
    dialog.SetEnds({0, 0, 1, 1});
    QTimer::singleShot(0, &dialog,
                       [&] { QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_EQ(dialog.ClearRequested(), c.clear);
  }
}

TEST_F(RouteDialogTest, ReturnInABoxNeitherSearchesNorClears) {
  RouteDialog dialog;
  dialog.SetEnds({0, 0, 1, 1});
  QTimer::singleShot(0, &dialog, [&] {
    dialog.EndYEdit()->setFocus();
    QTest::keyClick(dialog.EndYEdit(), Qt::Key_Return);
    // Still open: close it by its window (Escape rejects).
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(dialog.ClearRequested());
}

}  // namespace
}  // namespace veldmap::ui
