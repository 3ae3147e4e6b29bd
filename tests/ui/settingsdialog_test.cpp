/*
 * Drives the settings dialog as a user would: widgets are found by object name, clicked and typed
 * into, and the outcome is read from the dialog. The fixture fills a fresh dialog from params_
 * with scale 35 before each test and makes it the active window. Colour choosers never open for
 * real: a click on a panel takes the next queued answer from platform_, which also records the
 * preset colour it was given. Tests then copy the dialog's values back over a copy of params_ and
 * compare that with the settings they expect.
 */
#include "ui/settingsdialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>
#include <string>

#include "dialogtesting.h"
#include "settings/mapparams.h"
#include "view/mapview.h"

namespace veldmap::ui {
namespace {

// A settings colour (0x00BBGGRR) as the colour chooser shows it.
QColor Color(std::int32_t value) {
  return QColor::fromRgb(ToQRgb(value));
}

using test::EnsureWidgetApplication;
using test::StrictPlatform;

// Each colour panel and the setting it edits.
struct PanelCase {
  const char* panel;
  // A pointer to member lets one loop read params_.*p.field and write expected.*p.field for
  // whichever setting the row names.
  std::int32_t TMapParams::*field;
};
// Panel and field names do not always match: grassColorPanel edits ColorRiver and
// barrierColorPanel edits ColorMiniDanger. The row order is also the click order, so row i is
// paired with colour answer i and recorded preset i.
const PanelCase kPanels[] = {
    {"roadColorPanel", &TMapParams::ColorRoad},
    {"highwayColorPanel", &TMapParams::ColorStreet},
    {"domeColorPanel", &TMapParams::ColorSafety},
    {"grassColorPanel", &TMapParams::ColorRiver},
    {"sandColorPanel", &TMapParams::ColorDesert},
    {"rockColorPanel", &TMapParams::ColorRock},
    {"otherColorPanel", &TMapParams::ColorUnknow},
    {"seaColorPanel", &TMapParams::ColorMarine},
    {"gridColorPanel", &TMapParams::ColorGrid},
    {"miniGridColorPanel", &TMapParams::ColorMiniGrid},
    {"frameColorPanel", &TMapParams::FrameColor},
    {"barrierColorPanel", &TMapParams::ColorMiniDanger},
};

class SettingsDialogTest : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is built; once for the suite is enough.
  static void SetUpTestSuite() { EnsureWidgetApplication(); }

  void SetUp() override {
    // Settings as a user's file may hold them: every value its own.
    params_.ColorRiver = 0x010101;
    params_.ColorDesert = 0x020202;
    params_.ColorRock = 0x030303;
    params_.ColorSafety = 0x040404;
    params_.ColorUnknow = 0x050505;
    params_.ColorRoad = 0x060606;
    params_.ColorMiniGrid = 0x070707;
    params_.ColorGrid = 0x080808;
    params_.FrameColor = 0x090909;
    params_.ColorStreet = 0x0A0A0A;
    // All four flags start on, so a single click on a check box must turn its flag to 0.
    params_.ShowMiniRoad = 1;
    params_.ShowMiniGrid = 1;
    params_.ShowGrid = 1;
    params_.ShowRoads = 1;
    // Both levels lie within 1 to 15. A value outside would come back clamped and the untouched
    // dialog would no longer match params_.
    params_.Danger = 3;
    params_.MiniDanger = 12;
    params_.ColorMiniDanger = 0x0B0B0B;
    params_.ColorMarine = 0x0C0C0C;
    params_.ProgramDir = "/home/player";
    params_.FileName = "/home/player/map.qdm";
    dialog_ = std::make_unique<SettingsDialog>(platform_);
    dialog_->Fill(params_, 35);
    dialog_->show();
    QApplication::setActiveWindow(dialog_.get());
    // Typed keys and focus depend on an active window. A fatal failure in SetUp skips the test
    // body, so no test types into an inactive dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  }

  template <typename T>
  T* Child(const char* name) const {
    T* child = dialog_->findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // The name in the message tells which widget was not found.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void ClickButton(const char* name) const {
    QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton);
  }
  // Replaces the text of a spin box with the keyboard, leaving the focus in it.
  void TypeInto(const char* spin, const char* text) const {
    // The spin box edits its text in an inner QLineEdit, so the events go there. Clicking focuses
    // it, and Ctrl+A with Delete empties it, so an empty `text` leaves the box blank. The
    // characters then arrive one by one and the box can refuse each of them.
    auto* edit = Child<QSpinBox>(spin)->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }
  std::int32_t ShownColor(const char* panel) const {
    // A panel shows its colour as its palette's Window colour; converting it back allows a direct
    // comparison with a settings value.
    return FromQRgb(Child<QWidget>(panel)->palette().color(QPalette::Window).rgb());
  }
  TMapParams CopiedBack(std::int32_t& scale) const {
    // Starting from params_ keeps the fields the dialog has no control for, such as the paths,
    // equal in whole-struct comparisons.
    TMapParams copied = params_;
    dialog_->CopyBack(copied, scale);
    return copied;
  }

  // Members are destroyed in reverse order, so dialog_, which is built with platform_, goes before
  // it. Keep this order.
  StrictPlatform platform_;
  TMapParams params_;
  std::unique_ptr<SettingsDialog> dialog_;
};

TEST_F(SettingsDialogTest, UntouchedDialogGivesBackWhatItWasFilledWith) {
  EXPECT_EQ(dialog_->windowTitle(), QString::fromUtf8("Настройки"));
  // Starts at 0 so that the 35 below can only have come from CopyBack.
  std::int32_t scale = 0;
  EXPECT_EQ(CopiedBack(scale), params_);
  EXPECT_EQ(scale, 35);
  for (const PanelCase& p : kPanels) EXPECT_EQ(ShownColor(p.panel), params_.*p.field) << p.panel;
}

TEST_F(SettingsDialogTest, EachPanelAsksForItsOwnColourAndOkKeepsIt) {
  // The twelve answers run from 0x100000 to 0x10000B. None equals a colour from SetUp, so an
  // answer that lands in the wrong field shows up.
  std::int32_t next = 0x100000;
  for (std::size_t i = 0; i < std::size(kPanels); ++i) {
    platform_.colorAnswers.push_back(Color(next + static_cast<std::int32_t>(i)));
  }
  for (const PanelCase& p : kPanels) QTest::mouseClick(Child<QWidget>(p.panel), Qt::LeftButton);
  ClickButton("okButton");
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog_->isVisible());

  TMapParams expected = params_;
  for (std::size_t i = 0; i < std::size(kPanels); ++i) {
    const PanelCase& p = kPanels[i];
    // The chooser opens preset with the panel's colour.
    ASSERT_LT(i, platform_.ColorPresets().size());
    // params_ is not changed by the clicks, so it still holds the colour each panel had when its
    // chooser opened.
    EXPECT_EQ(platform_.ColorPresets()[i], Color(params_.*p.field)) << p.panel;
    expected.*p.field = next + static_cast<std::int32_t>(i);
    EXPECT_EQ(ShownColor(p.panel), expected.*p.field) << p.panel;
  }
  std::int32_t scale = 0;
  EXPECT_EQ(CopiedBack(scale), expected);
  EXPECT_EQ(scale, 35);
}

TEST_F(SettingsDialogTest, CancelledColourChoiceKeepsThePanelsColour) {
  // nullopt stands for a cancelled chooser. The colour goes from 0x060606, kept by the first
  // click, to 0x00FF00 from the second, which the third click keeps.
  platform_.colorAnswers = {std::nullopt, Color(0x00FF00), std::nullopt};
  auto* road = Child<QWidget>("roadColorPanel");
  QTest::mouseClick(road, Qt::LeftButton);
  EXPECT_EQ(ShownColor("roadColorPanel"), params_.ColorRoad);
  QTest::mouseClick(road, Qt::LeftButton);
  QTest::mouseClick(road, Qt::LeftButton);
  // The third chooser opened with the colour the second one gave.
  EXPECT_EQ(
      platform_.ColorPresets(),
      (std::vector<QColor>{Color(params_.ColorRoad), Color(params_.ColorRoad), Color(0x00FF00)}));
  std::int32_t scale = 0;
  EXPECT_EQ(CopiedBack(scale).ColorRoad, 0x00FF00);
}

TEST_F(SettingsDialogTest, CheckBoxesSwitchTheirOwnFlags) {
  struct Case {
    const char* box;
    std::uint8_t TMapParams::*field;
  };
  const Case cases[] = {
      {"roadsCheck", &TMapParams::ShowRoads},
      {"gridCheck", &TMapParams::ShowGrid},
      {"miniRoadsCheck", &TMapParams::ShowMiniRoad},
      {"miniGridCheck", &TMapParams::ShowMiniGrid},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(Child<QCheckBox>(c.box), Qt::LeftButton);
    TMapParams expected = params_;
    expected.*c.field = 0;
    std::int32_t scale = 0;
    EXPECT_EQ(CopiedBack(scale), expected) << c.box;
    // The second click turns the flag on again, so the next row starts with all four on and
    // differs from params_ in one flag only.
    QTest::mouseClick(Child<QCheckBox>(c.box), Qt::LeftButton);
  }
  // A second Fill on the open dialog must replace the old state in both directions: two boxes go
  // off while roadsCheck stays on.
  params_.ShowGrid = 0;
  params_.ShowMiniRoad = 0;
  dialog_->Fill(params_, 20);
  EXPECT_FALSE(Child<QCheckBox>("gridCheck")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("miniRoadsCheck")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("roadsCheck")->isChecked());
}

TEST_F(SettingsDialogTest, CancelClosesWithItsOwnResult) {
  // One colour, one check box and one typed number are changed first, so Cancel is pressed on an
  // edited dialog with the focus still in a spin box.
  platform_.colorAnswers = {Color(0x00FF00)};
  QTest::mouseClick(Child<QWidget>("seaColorPanel"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>("gridCheck"), Qt::LeftButton);
  TypeInto("scaleSpin", "25");
  ClickButton("cancelButton");
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  // QDialog::Rejected is 0, the same result an open dialog has, so the hidden window is what shows
  // that the click closed it.
  EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(SettingsDialogTest, StandardSettingsFillTheControlsAndLeaveTheDialogOpen) {
  // An emptied box would read as 1. Finding 7 afterwards, in the copied settings and in the text,
  // shows that the standard value replaced the pending edit.
  TypeInto("dangerSpin", "");
  ClickButton("standardButton");
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), 0);

  TMapParams expected = params_;
  // 2105472 is 0x202080, which in 0x00BBGGRR order means blue 0x20, green 0x20 and red 0x80.
  expected.ColorRoad = 2105472;  // dark red, not the start-up dark grey
  expected.ColorSafety = 15718256;
  expected.ColorRiver = 7391360;
  expected.ColorDesert = 6349027;
  expected.ColorRock = 7377056;
  expected.ColorUnknow = 15773872;
  expected.ColorMiniGrid = 16711680;
  expected.ColorGrid = 16777215;
  expected.FrameColor = 8421376;
  expected.ColorStreet = 0;
  expected.ColorMiniDanger = 14721184;
  expected.ColorMarine = 16711680;
  expected.Danger = 7;
  expected.MiniDanger = 7;
  expected.ShowMiniRoad = expected.ShowMiniGrid = expected.ShowGrid = expected.ShowRoads = 1;
  std::int32_t scale = 0;
  EXPECT_EQ(CopiedBack(scale), expected);
  EXPECT_EQ(scale, 20);
  EXPECT_EQ(ShownColor("roadColorPanel"), 2105472);
  EXPECT_EQ(Child<QSpinBox>("dangerSpin")->text(), QStringLiteral("7"));

  ClickButton("okButton");
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, ValuesFromOutsideTheRangesShowClamped) {
  struct Case {
    std::int32_t scale, danger, miniDanger;
    const char *scaleText, *dangerText, *miniDangerText;
  };
  // Scale is held to 15 to 40 and both levels to 1 to 15: in the first row 50 becomes 40, 16
  // becomes 15 and 0 becomes 1. The second row is in range and passes unchanged. The lowest 32-bit
  // value is written as a subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {50, 16, 0, "40", "15", "1"},
      {37, 15, 1, "37", "15", "1"},
      {14, 0, 99, "15", "1", "15"},
      {-20, -1, 7, "15", "1", "7"},
      {2147483647, -2147483647 - 1, 2147483647, "40", "1", "15"},
  };
  for (const Case& c : cases) {
    params_.Danger = c.danger;
    params_.MiniDanger = c.miniDanger;
    dialog_->Fill(params_, c.scale);
    EXPECT_EQ(Child<QSpinBox>("scaleSpin")->text(), QString::fromLatin1(c.scaleText));
    EXPECT_EQ(Child<QSpinBox>("dangerSpin")->text(), QString::fromLatin1(c.dangerText));
    EXPECT_EQ(Child<QSpinBox>("miniDangerSpin")->text(), QString::fromLatin1(c.miniDangerText));
    std::int32_t scale = 0;
    const TMapParams copied = CopiedBack(scale);
    // The expected text doubles as the expected number, so what the box shows and what CopyBack
    // gives cannot drift apart.
    EXPECT_EQ(scale, std::stoi(c.scaleText)) << c.scale;
    EXPECT_EQ(copied.Danger, std::stoi(c.dangerText)) << c.danger;
    EXPECT_EQ(copied.MiniDanger, std::stoi(c.miniDangerText)) << c.miniDanger;
  }
}

// What a typed text gives: no whole number reads as the lowest value, a number outside the
// range as the nearest end.
struct TypedCase {
  const char* spin;
  const char* typed;
  int value;
};
// For the scale, 50 is a readable number and gives the near end, 40, while 99999999999 does not
// fit 32 bits, counts as no number and gives 15. No expected value equals what Fill puts in that
// box (35, 3 or 12), so ignored typing would fail every row.
const TypedCase kTyped[] = {
    {"scaleSpin", "", 15},
    {"scaleSpin", "50", 40},
    {"scaleSpin", "5", 15},
    {"scaleSpin", "25", 25},
    {"scaleSpin", "37", 37},
    {"scaleSpin", "-", 15},
    {"scaleSpin", "-7", 15},
    {"scaleSpin", "abc", 15},          // letters are not taken
    {"scaleSpin", "99999999999", 15},  // too large for a whole number
    {"dangerSpin", "", 1},
    {"dangerSpin", "0", 1},
    {"dangerSpin", "99", 15},
    {"dangerSpin", "12", 12},
    {"miniDangerSpin", "", 1},
    {"miniDangerSpin", "150", 15},
};

// Taking `spin` as std::string makes == compare the text, not pointers. A name other than the
// first two reads as MiniDanger, so a new spin box in kTyped needs its own branch here.
int ReadSpin(const TMapParams& params, std::int32_t scale, const std::string& spin) {
  if (spin == "scaleSpin") return scale;
  return spin == "dangerSpin" ? params.Danger : params.MiniDanger;
}

TEST_F(SettingsDialogTest, TypedTextIsReadByTheRulesBeforeTheBoxLetsGoOfIt) {
  for (const TypedCase& c : kTyped) {
    dialog_->Fill(params_, 35);
    TypeInto(c.spin, c.typed);
    std::int32_t scale = 0;
    // The focus is still in the box, so the text is as typed, for example 50. CopyBack has to
    // apply the range itself.
    const TMapParams copied = CopiedBack(scale);
    EXPECT_EQ(ReadSpin(copied, scale, c.spin), c.value) << c.spin << " '" << c.typed << "'";
  }
}

TEST_F(SettingsDialogTest, TypedTextIsReadByTheRulesWhenOkIsClicked) {
  for (const TypedCase& c : kTyped) {
    dialog_->Fill(params_, 35);
    // The OK click of the previous row hid the dialog, and typing needs it visible again.
    dialog_->show();
    TypeInto(c.spin, c.typed);
    ClickButton("okButton");
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    // The box shows what it gave once the focus has left it.
    EXPECT_EQ(Child<QSpinBox>(c.spin)->text(), QString::number(c.value))
        << c.spin << " '" << c.typed << "'";
    std::int32_t scale = 0;
    const TMapParams copied = CopiedBack(scale);
    EXPECT_EQ(ReadSpin(copied, scale, c.spin), c.value) << c.spin << " '" << c.typed << "'";
  }
}

TEST_F(SettingsDialogTest, ReturnInAnEmptiedScaleBoxClosesWithTheLowestScale) {
  TypeInto("scaleSpin", "");
  QTest::keyClick(Child<QSpinBox>("scaleSpin")->findChild<QLineEdit*>(), Qt::Key_Return);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  std::int32_t scale = 0;
  // Only the scale matters here, so the returned settings are dropped.
  CopiedBack(scale);
  EXPECT_EQ(scale, 15);
}

TEST_F(SettingsDialogTest, ArrowsStepWithinTheRange) {
  auto* spin = Child<QSpinBox>("scaleSpin");
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Up);
  // One step is 5: Up takes 35 to 40, the top of the range, and two Downs lead through 35 to 30.
  EXPECT_EQ(spin->text(), QStringLiteral("40"));
  QTest::keyClick(spin, Qt::Key_Down);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->text(), QStringLiteral("30"));
}

}  // namespace
}  // namespace veldmap::ui
