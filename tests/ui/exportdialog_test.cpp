/*
 * Checks the dialog that chooses which part of the map to export, and the function that derives
 * such a part from the main map's bounds. The dialog tests construct it with a rectangle, drive
 * its boxes and buttons directly and compare what Part() returns. No dialog is run modally, so no
 * scripted desktop is involved. Rectangles are written as x1, y1, x2, y2, and both axes are
 * expected to stay within -179 to 179.
 */
#include "ui/exportdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "dialogtesting.h"

namespace veldmap::ui {
namespace {

class ExportDialogTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, since no widget can be constructed without a
  // QApplication.
  static void SetUpTestSuite() { test::EnsureWidgetApplication(); }
};

TEST_F(ExportDialogTest, ShowsThePartItIsGivenAndGivesItBackOrdered) {
  // Both axes are given in reverse order. The boxes keep them as given, while Part() sorts each
  // axis on its own: x becomes -40 to -12 and y becomes 8 to 30.
  ExportDialog dialog({-12, 30, -40, 8});
  EXPECT_EQ(dialog.x1Box->value(), -12);
  EXPECT_EQ(dialog.y1Box->value(), 30);
  EXPECT_EQ(dialog.x2Box->value(), -40);
  EXPECT_EQ(dialog.y2Box->value(), 8);
  EXPECT_FALSE(dialog.wholeMapCheck->isChecked());
  EXPECT_EQ(dialog.wholeMapCheck->text(), QString::fromUtf8("Вся карта"));
  EXPECT_EQ(dialog.Part(), (ExportRect{-40, 8, -12, 30}));
}

TEST_F(ExportDialogTest, CornersAreTypedWithinTheWorldTheAccessorsServe) {
  ExportDialog dialog({0, 0, 0, 0});
  dialog.show();
  struct Case {
    QSpinBox* box;
    const char* typed;
    int value;
  };
  const Case cases[] = {
      {dialog.x1Box, "-179", -179},
      {dialog.y1Box, "25", 25},
      {dialog.x2Box, "179", 179},
      {dialog.y2Box, "-7", -7},
  };
  for (const Case& c : cases) {
    // Selecting the old value makes the typed text replace it; interpretText then commits the text
    // without the box having to lose focus.
    c.box->selectAll();
    QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
    c.box->interpretText();
    EXPECT_EQ(c.box->value(), c.value) << c.typed;
    // The outer ring and beyond are not offered.
    EXPECT_EQ(c.box->minimum(), -179);
    EXPECT_EQ(c.box->maximum(), 179);
  }
  EXPECT_EQ(dialog.Part(), (ExportRect{-179, -7, 179, 25}));
  // A part given with the ring shows it cut to the world.
  ExportDialog ring({-180, 180, 0, 0});
  // The -180 is cut to -179 and the 180 to 179; ordering then puts y as 0 to 179.
  EXPECT_EQ(ring.Part(), (ExportRect{-179, 0, 0, 179}));
}

TEST_F(ExportDialogTest, TheWholeMapOverridesTheCorners) {
  ExportDialog dialog({1, 2, 3, 4});
  dialog.wholeMapCheck->setChecked(true);
  EXPECT_EQ(dialog.Part(), kWholeWorld);
  for (const QSpinBox* box : {dialog.x1Box, dialog.y1Box, dialog.x2Box, dialog.y2Box}) {
    EXPECT_FALSE(box->isEnabled());
  }
  // The boxes were only disabled, so unchecking brings back the corners they still hold.
  dialog.wholeMapCheck->setChecked(false);
  EXPECT_EQ(dialog.Part(), (ExportRect{1, 2, 3, 4}));
  EXPECT_TRUE(dialog.x1Box->isEnabled());
}

TEST_F(ExportDialogTest, OkAcceptsCancelRejects) {
  struct Case {
    const char* name;
    bool ok;
    int result;
  };
  for (const Case& c :
       {Case{"ok", true, QDialog::Accepted}, Case{"cancel", false, QDialog::Rejected}}) {
    // Each case needs a fresh dialog, as a click closes it and leaves its result set. A new
    // dialog's result already equals Rejected, so for cancel it is the visibility check that
    // proves the click worked.
    ExportDialog dialog({0, 0, 1, 1});
    dialog.show();
    QTest::mouseClick(c.ok ? dialog.okButton : dialog.cancelButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), c.result) << c.name;
    EXPECT_FALSE(dialog.isVisible()) << c.name;
  }
}

TEST(VisiblePartTest, TheMainMapsColumnsAndRowsCutToTheWorld) {
  struct Case {
    // The bounds are 64-bit and must be cut before any narrowing: -1000000000000 in the last case
    // does not fit in 32 bits. When both bounds lie outside, as with 390 and 410, both become 179
    // and a single column remains.
    std::int64_t L, R, T, B;
    ExportRect part;
  };
  const Case cases[] = {
      {-10, 10, -15, 15, {-10, -15, 10, 15}},
      {165, 185, -15, 15, {165, -15, 179, 15}},        // past the east edge
      {390, 410, -200, -170, {179, -179, 179, -170}},  // dragged far away
      {-1000000000000, 0, 0, 0, {-179, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MapGeometry g;
    g.L = c.L;
    g.R = c.R;
    g.T = c.T;
    g.B = c.B;
    EXPECT_EQ(VisiblePart(g), c.part) << c.L << " " << c.R << " " << c.T << " " << c.B;
  }
}

}  // namespace
}  // namespace veldmap::ui
