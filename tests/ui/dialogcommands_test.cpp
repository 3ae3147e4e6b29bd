// The tool buttons that open the search window, the settings and the statistics, driven through
// the main window with the dialogs scripted.
#include <QAbstractItemModel>
#include <QTableView>

#include "text/cp1251.h"
#include "ui/searchwindow.h"
#include "ui/settingsdialog.h"
#include "ui/statisticsdialog.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class DialogCommandsTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SearchWindow::ResetKeptSearchText();
  }
};

TEST_F(DialogCommandsTest, ADoubleClickedSearchResultBecomesTheCurrentLocationAndViewCentre) {
  StartWindow();
  window->Map->Descriptions(120, -7).Add(Utf8ToCp1251("Шахта урана"));
  window->Map->Descriptions(3, 4).Add(Utf8ToCp1251("лес"));
  bool listedOne = false;
  platform.dialogScripts.push_back([&](QDialog& dialog) {
    auto& search = dynamic_cast<SearchWindow&>(dialog);
    search.searchBox()->setText(QStringLiteral("шахта"));
    listedOne = search.resultsView()->model()->rowCount() == 1;
    // A double click on the first row, through the window system as the user gives it.
    search.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&search));
    QTableView* view = search.resultsView();
    const QPoint cell = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseDClick(search.windowHandle(), Qt::LeftButton, {},
                       view->viewport()->mapTo(&search, cell));
    EXPECT_FALSE(search.isVisible()) << "the window closes after going to the result";
    return search.result();
  });
  window->searchButton->click();
  ASSERT_EQ(platform.CallsOf("dialog").size(), 1u);
  EXPECT_EQ(platform.CallsOf("dialog")[0].text, QStringLiteral("veldmap::ui::SearchWindow"));
  EXPECT_TRUE(listedOne);
  EXPECT_EQ(window->CurrentX, 120);
  EXPECT_EQ(window->CurrentY, -7);
  EXPECT_EQ(window->ViewX, 120);
  EXPECT_EQ(window->ViewY, -7);
  EXPECT_EQ(window->xEdit->text(), QStringLiteral("120"));
  EXPECT_EQ(window->yEdit->text(), QStringLiteral("-7"));
}

TEST_F(DialogCommandsTest, ClosingTheSearchWindowLeavesTheWindowWhereItWas) {
  StartWindow();
  window->Map->Descriptions(50, 50).Add("mine");
  SetView(10, 11, 12, 13);
  platform.dialogScripts.push_back([](QDialog& dialog) {
    dynamic_cast<SearchWindow&>(dialog).searchBox()->setText(QStringLiteral("mine"));
    return static_cast<int>(QDialog::Rejected);
  });
  window->searchButton->click();
  EXPECT_EQ(window->ViewX, 10);
  EXPECT_EQ(window->ViewY, 11);
  EXPECT_EQ(window->CurrentX, 12);
  EXPECT_EQ(window->CurrentY, 13);
  // The next window starts with the text typed into this one.
  EXPECT_EQ(SearchWindow::KeptSearchText(), QStringLiteral("mine"));
}

TEST_F(DialogCommandsTest, SettingsTakeEffectOnOkOnly) {
  StartWindow();
  const TMapParams before = window->MapParams;
  const QImage miniBefore = window->View.MiniMapImage().copy();

  // Cancel after the standard settings: nothing changes.
  platform.dialogScripts.push_back([](QDialog& dialog) {
    dynamic_cast<SettingsDialog&>(dialog).FillStandard();
    return static_cast<int>(SettingsDialog::kCancel);
  });
  window->settingsButton->click();
  EXPECT_EQ(window->MapParams, before);
  EXPECT_EQ(window->Scale, 20);

  // OK with a new scale and the standard settings: the road colour is the standard one, the
  // views are rebuilt with the new colours.
  window->MapParams.ColorUnknow = 0x00FF00;  // a colour the standard settings replace
  window->BuildMiniMap();
  platform.dialogScripts.push_back([](QDialog& dialog) {
    auto& settings = dynamic_cast<SettingsDialog&>(dialog);
    settings.FillStandard();
    TMapParams params;
    std::int32_t scale = 0;
    settings.CopyBack(params, scale);
    EXPECT_EQ(scale, 20);
    return static_cast<int>(SettingsDialog::kOk);
  });
  window->settingsButton->click();
  EXPECT_EQ(window->MapParams.ColorRoad, 2105472);
  EXPECT_EQ(window->MapParams.ColorUnknow, 15773872);
  EXPECT_EQ(window->View.MiniMapImage(), miniBefore)
      << "the mini-map is rebuilt with the standard unexplored colour";
  EXPECT_EQ(window->MapParams.FileName, before.FileName);
}

TEST_F(DialogCommandsTest, StatisticsCountTheMapWhenOpened) {
  StartWindow();
  window->Map->SetTerrain(1, 1, 2);
  window->Map->SetBuildings(1, 1, kDome | kMine);
  window->Map->SetTerrain(2, 2, 3);
  window->Map->SetBuildings(2, 2, kPortal);
  window->Map->SetRoads(2, 2, kHighwayBit);
  QStringList texts;
  QString mapFileHint;
  platform.dialogScripts.push_back([&](QDialog& dialog) {
    EXPECT_NE(dynamic_cast<StatisticsDialog*>(&dialog), nullptr);
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    if (auto* file = dialog.findChild<QLabel*>(QStringLiteral("mapFileText"))) {
      mapFileHint = file->toolTip();
    }
    return 1;
  });
  window->infoButton->click();
  ASSERT_EQ(platform.CallsOf("dialog").size(), 1u);
  // A long path is shortened in the middle; the whole one is the hint of its text.
  EXPECT_EQ(mapFileHint, QString::fromStdString(window->MapParams.FileName));
  // Explored 2, built up 1, roads 1, mines 1, portals 1.
  EXPECT_EQ(texts.count(QStringLiteral("2")), 1);
  EXPECT_EQ(texts.count(QStringLiteral("1")), 4);
}

}  // namespace
}  // namespace veldmap::ui::testing
