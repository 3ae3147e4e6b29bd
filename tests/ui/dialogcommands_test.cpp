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
  EditMap([&](TMap& m) { m.Descriptions(120, -7).Add(Utf8ToCp1251("Шахта урана")); });
  EditMap([&](TMap& m) { m.Descriptions(3, 4).Add(Utf8ToCp1251("лес")); });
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
  ToolButton("searchButton")->click();
  ASSERT_EQ(platform.CallsOf("dialog").size(), 1u);
  EXPECT_EQ(platform.CallsOf("dialog")[0].text, QStringLiteral("veldmap::ui::SearchWindow"));
  EXPECT_TRUE(listedOne);
  EXPECT_EQ(Record().CurrentX, 120);
  EXPECT_EQ(Record().CurrentY, -7);
  EXPECT_EQ(Record().ViewX, 120);
  EXPECT_EQ(Record().ViewY, -7);
  EXPECT_EQ(XEdit()->text(), QStringLiteral("120"));
  EXPECT_EQ(YEdit()->text(), QStringLiteral("-7"));
}

TEST_F(DialogCommandsTest, ClosingTheSearchWindowLeavesTheWindowWhereItWas) {
  StartWindow();
  EditMap([&](TMap& m) { m.Descriptions(50, 50).Add("mine"); });
  SetView(10, 11, 12, 13);
  platform.dialogScripts.push_back([](QDialog& dialog) {
    dynamic_cast<SearchWindow&>(dialog).searchBox()->setText(QStringLiteral("mine"));
    return static_cast<int>(QDialog::Rejected);
  });
  ToolButton("searchButton")->click();
  EXPECT_EQ(Record().ViewX, 10);
  EXPECT_EQ(Record().ViewY, 11);
  EXPECT_EQ(Record().CurrentX, 12);
  EXPECT_EQ(Record().CurrentY, 13);
  // The next window starts with the text typed into this one.
  EXPECT_EQ(SearchWindow::KeptSearchText(), QStringLiteral("mine"));
}

TEST_F(DialogCommandsTest, SettingsTakeEffectOnOkOnly) {
  StartWindow();
  const TMapParams before = window->mapParams();
  const QImage miniBefore = Drawings().MiniMapImage().copy();

  // Cancel after the standard settings: nothing changes.
  platform.dialogScripts.push_back([](QDialog& dialog) {
    dynamic_cast<SettingsDialog&>(dialog).FillStandard();
    return static_cast<int>(QDialog::Rejected);
  });
  ToolButton("settingsButton")->click();
  EXPECT_EQ(window->mapParams(), before);
  EXPECT_EQ(Record().Scale, 20);

  // OK with a new scale and the standard settings: the road colour is the standard one, the
  // views are rebuilt with the new colours.
  TMapParams changed = window->mapParams();
  changed.ColorUnknow = 0x00FF00;  // a colour the standard settings replace
  window->applySettings(changed, Record().Scale);
  EXPECT_NE(Drawings().MiniMapImage(), miniBefore);
  platform.dialogScripts.push_back([](QDialog& dialog) {
    auto& settings = dynamic_cast<SettingsDialog&>(dialog);
    settings.FillStandard();
    TMapParams params;
    std::int32_t scale = 0;
    settings.CopyBack(params, scale);
    EXPECT_EQ(scale, 20);
    return static_cast<int>(QDialog::Accepted);
  });
  ToolButton("settingsButton")->click();
  EXPECT_EQ(window->mapParams().ColorRoad, 2105472);
  EXPECT_EQ(window->mapParams().ColorUnknow, 15773872);
  EXPECT_EQ(Drawings().MiniMapImage(), miniBefore)
      << "the mini-map is rebuilt with the standard unexplored colour";
  EXPECT_EQ(window->document().fileName(), before.FileName);
}

TEST_F(DialogCommandsTest, StatisticsCountTheMapWhenOpened) {
  StartWindow();
  EditMap([&](TMap& m) { m.SetTerrain(1, 1, 2); });
  EditMap([&](TMap& m) { m.SetBuildings(1, 1, kDome | kMine); });
  EditMap([&](TMap& m) { m.SetTerrain(2, 2, 3); });
  EditMap([&](TMap& m) { m.SetBuildings(2, 2, kPortal); });
  EditMap([&](TMap& m) { m.SetRoads(2, 2, kHighwayBit); });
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
  ToolButton("infoButton")->click();
  ASSERT_EQ(platform.CallsOf("dialog").size(), 1u);
  // A long path is shortened in the middle; the whole one is the hint of its text.
  EXPECT_EQ(mapFileHint, QString::fromStdString(window->document().fileName()));
  // Explored 2, built up 1, roads 1, mines 1, portals 1.
  EXPECT_EQ(texts.count(QStringLiteral("2")), 1);
  EXPECT_EQ(texts.count(QStringLiteral("1")), 4);
}

}  // namespace
}  // namespace veldmap::ui::testing
