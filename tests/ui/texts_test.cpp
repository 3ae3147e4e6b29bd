// The words of the windows: Russian and spelt right, and seen whole where they stand.
#include <QDialog>
#include <QPushButton>
#include <algorithm>

#include "model/statistics.h"
#include "textfits.h"
#include "ui/exportdialog.h"
#include "ui/mergedialog.h"
#include "ui/settingsdialog.h"
#include "ui/statisticsdialog.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class TextsTest : public WindowFixture {};

// The texts of a dialog's push buttons, in the order they were made.
QStringList ButtonTexts(const QDialog& dialog) {
  QStringList texts;
  // findChildren searches the whole tree below the dialog, so buttons inside a nested button box
  // are found too. The tests compare whole lists, so an extra, missing or swapped button fails
  // them.
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

TEST_F(TextsTest, DialogButtonsAreRussian) {
  const QString ok = QString::fromUtf8("ОК");
  const QString cancel = QString::fromUtf8("Отмена");
  MergeDialog merge(TMergeOptions{});
  EXPECT_EQ(ButtonTexts(merge), (QStringList{ok, cancel}));
  ExportDialog exportDialog(kWholeWorld);
  EXPECT_EQ(ButtonTexts(exportDialog), (QStringList{ok, cancel}));
  SettingsDialog settings(platform);
  QStringList settingsButtons = ButtonTexts(settings);
  // Taken out so that the usual pair can be compared alone. removeAll does nothing when the text
  // is absent, so this test does not demand that button.
  settingsButtons.removeAll(QString::fromUtf8("Стандартные настройки"));
  EXPECT_EQ(settingsButtons, (QStringList{ok, cancel}));
  StatisticsDialog statistics(MapStatistics{}, QString());
  EXPECT_EQ(ButtonTexts(statistics), (QStringList{ok}));
}

TEST_F(TextsTest, TextsAreSpeltRight) {
  StartWindow();
  EXPECT_EQ(ToolButton("markerButton")->toolTip(),
            QString::fromUtf8("Перейти к помеченной локации"));
  EXPECT_EQ(ToolButton("settingsButton")->toolTip(),
            QString::fromUtf8("Настройка интерфейса карты"));
  MergeDialog merge(TMergeOptions{});
  const QList<QWidget*> hinted = merge.findChildren<QWidget*>();
  // The hint is looked for on every widget below the dialog, so the test holds whichever control
  // carries it.
  const bool hintFound = std::any_of(hinted.begin(), hinted.end(), [](const QWidget* w) {
    return w->toolTip() ==
           QString::fromUtf8("Какой карте отдавать предпочтение при возникновении несоответствий");
  });
  EXPECT_TRUE(hintFound);
  auto map = std::make_unique<TMap>();
  // The map is empty, hence the count of 0 in the heading.
  SearchWindow search(*map, platform, {});
  EXPECT_EQ(search.resultsView()->model()->headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Найденное описание (всего 0)"));
}

TEST_F(TextsTest, TextsAreSeenWholeAtRatioOne) {
  StartWindow();
  // The fit is measured at the window's own ratio, so at another ratio the test would measure
  // something its name does not say.
  ASSERT_EQ(window->devicePixelRatio(), 1.0);
  ExpectTextsFit(*window, platform);
}

TEST_F(TextsTest, ControlsWidenedForTheirTextsKeepTheirPlaces) {
  StartWindow();
  // Only the right edge moves, and the neighbours stay clear.
  const QRect buildings = Find<QListWidget>("buildingsList")->geometry();
  EXPECT_EQ(buildings.topLeft(), QPoint(2, 4));
  EXPECT_EQ(buildings.height(), 96);
  // QRect::right() is the last column inside the rectangle, so a strict less means that the two
  // share no column.
  EXPECT_LT(buildings.right(), Find<QLabel>("barrierLabel")->x());
  const QRect monsters = Find<QListWidget>("monstersList")->geometry();
  EXPECT_EQ(monsters.topLeft(), QPoint(198, 4));
  EXPECT_EQ(monsters.height(), 96);
  EXPECT_LT(monsters.right(), Find<QWidget>("groundButton0")->x());
  RouteDialog route(window.get());
  EXPECT_EQ(route.height(), 372);
  // Only a lower bound, unlike the height, so the dialog may be wider than 262.
  EXPECT_GE(route.width(), 262);
}

}  // namespace
}  // namespace veldmap::ui::testing
