#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <vector>

#include "mappixel.h"
#include "ui/locationmenu.h"
#include "ui/routechoices.h"
#include "ui/routedialog.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

// What the menu showed when it popped up: its visible captions in order.
using Captions = std::vector<QString>;

class ContextMenuTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    StartWindow();
  }
  void TearDown() override {
    WindowFixture::TearDown();
    QLocale::setDefault(QLocale::system());
  }

  // A right press on the square of column `col`, row `row`; `choose` picks the item by its
  // caption (none: the menu is dismissed). Returns the captions the menu showed.
  Captions RightPress(std::int64_t col, std::int64_t row, const QString& choose = {}) {
    Captions shown;
    platform.menuScripts.push_back([&shown, choose](QMenu& menu) -> QAction* {
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        shown.push_back(action->text());
        if (!choose.isEmpty() && action->text() == choose) chosen = action;
      }
      return chosen;
    });
    const auto pixel = MapPixel(*window, col, row);
    EXPECT_TRUE(pixel.has_value()) << col << "/" << row;
    if (pixel) Press(*pixel, Qt::RightButton);
    return shown;
  }

  void AddPortal(std::int32_t x, std::int32_t y, int destinations) {
    EditMap([&](TMap& m) {
      m.SetBuildings(x, y, kPortal);
      for (int i = 0; i < destinations; ++i) m.Portals.push_back({x, y, 100 + i, -i});
    });
  }

  static QString Location(int x, int y) { return QStringLiteral("Локация [%1/%2]").arg(x).arg(y); }
  static QString Destination(int x, int y) {
    return QStringLiteral("Перейти в [%1/%2]").arg(x).arg(y);
  }
  static const QString kRoute;
  static const QString kVia;
};

const QString ContextMenuTest::kRoute = QStringLiteral("Найти короткий путь ...");
const QString ContextMenuTest::kVia = QStringLiteral("Добавить в путь как промежуточную точку");

TEST_F(ContextMenuTest, NamesThePressedLocationAndItsDistance) {
  struct Case {
    int x, y;
    const char* caption;
  };
  for (const Case& c : {Case{3, 4, "5"}, Case{1, 1, "1.4142135623731"}, Case{0, -7, "7"}}) {
    EXPECT_EQ(RightPress(c.x, c.y), (Captions{Location(c.x, c.y), kRoute, kVia}));
    EXPECT_EQ(window->caption().toStdString(), c.caption);
  }
  // The press changes neither the current location nor the view.
  EXPECT_EQ(Record().CurrentX, 0);
  EXPECT_EQ(Record().CurrentY, 0);
  EXPECT_EQ(Record().ViewX, 0);
  EXPECT_EQ(Record().ViewY, 0);
  EXPECT_EQ(platform.CallsOf("menu").size(), 3u);
}

TEST_F(ContextMenuTest, WrapsAPressBeyondTheSeam) {
  window->viewModel().setCentre(175, Record().ViewY);
  AddPortal(-175, 2, 1);
  EXPECT_EQ(RightPress(185, 2), (Captions{Location(-175, 2), kRoute, kVia, Destination(100, 0)}));
}

TEST_F(ContextMenuTest, ListsAtMostTenDestinationsInTableOrder) {
  EditMap([&](TMap& m) { m.SetBuildings(5, 5, kPortal); });
  Captions expected{Location(5, 5), kRoute, kVia};
  for (int i = 0; i < 12; ++i) {
    EditMap([&](TMap& m) {
      m.Portals.push_back({4, 5, 0, i});  // another portal's links between them
      m.Portals.push_back({5, 5, 10 + i, -i});
    });
    if (i < 10) expected.push_back(Destination(10 + i, -i));
  }
  EXPECT_EQ(RightPress(5, 5), expected);
}

TEST_F(ContextMenuTest, OnlyAPortalListsDestinations) {
  EditMap([](TMap& m) { m.Portals.push_back({6, 6, 1, 1}); });  // links, but no portal bit
  EXPECT_EQ(RightPress(6, 6), (Captions{Location(6, 6), kRoute, kVia}));
}

TEST_F(ContextMenuTest, APressHidesTheDestinationsOfTheLastOne) {
  AddPortal(1, 2, 10);
  AddPortal(3, 4, 3);
  EXPECT_EQ(RightPress(1, 2).size(), 13u);
  EXPECT_EQ(RightPress(3, 4), (Captions{Location(3, 4), kRoute, kVia, Destination(100, 0),
                                        Destination(101, -1), Destination(102, -2)}));
  EXPECT_EQ(RightPress(0, 0).size(), 3u);
}

TEST_F(ContextMenuTest, ChoosingALocationMakesItCurrentAndCentresOnIt) {
  struct Case {
    int destinationX, destinationY;
    int currentX, currentY;  // clamped to -179..180
  };
  for (const Case& c : {Case{500, 20, 180, 20}, Case{-7, 3, -7, 3}, Case{-180, -200, -179, -179}}) {
    EditMap([](TMap& m) { m.Portals.clear(); });
    EditMap([&](TMap& m) { m.SetBuildings(2, 2, kPortal); });
    EditMap([&](TMap& m) { m.Portals.push_back({2, 2, c.destinationX, c.destinationY}); });
    window->viewModel().goTo(0, 0);
    RightPress(2, 2, Destination(c.destinationX, c.destinationY));
    EXPECT_EQ(Record().CurrentX, c.currentX) << c.destinationX;
    EXPECT_EQ(Record().CurrentY, c.currentY) << c.destinationX;
    EXPECT_EQ(Record().ViewX, c.currentX);
    EXPECT_EQ(Record().ViewY, c.currentY);
    EXPECT_EQ(XEdit()->text(), QString::number(c.currentX));
    EXPECT_EQ(YEdit()->text(), QString::number(c.currentY));
  }
}

TEST_F(ContextMenuTest, ChoosingTheFirstItemCentresOnThePressedLocation) {
  RightPress(10, -7, Location(10, -7));
  EXPECT_EQ(Record().CurrentX, 10);
  EXPECT_EQ(Record().CurrentY, -7);
  EXPECT_EQ(Record().ViewX, 10);
  EXPECT_EQ(Record().ViewY, -7);
  EXPECT_EQ(window->caption(), QStringLiteral("10 : -7"));
}

TEST_F(ContextMenuTest, DismissingTheMenuChangesNothing) {
  window->document().setModified(false);
  RightPress(4, 4);
  EXPECT_EQ(Record().CurrentX, 0);
  EXPECT_EQ(Record().ViewX, 0);
  EXPECT_TRUE(platform.CallsOf("dialog").empty());
  EXPECT_FALSE(Modified());
}

TEST_F(ContextMenuTest, RouteItemOpensTheDialogTowardsThePressedLocation) {
  window->viewModel().setCurrent(1, 2);
  QStringList texts;
  platform.dialogScripts.push_back([&texts](QDialog& dialog) {
    auto& route = dynamic_cast<RouteDialog&>(dialog);
    texts << route.StartXEdit()->text() << route.StartYEdit()->text() << route.EndXEdit()->text()
          << route.EndYEdit()->text();
    return static_cast<int>(QDialog::Rejected);
  });
  RightPress(5, -6, kRoute);
  EXPECT_EQ(texts, (QStringList{"1", "2", "5", "-6"}));
  EXPECT_EQ(Record().RouteEndX, 5);
  EXPECT_EQ(Record().RouteEndY, -6);
  EXPECT_EQ(Record().CurrentX, 1);  // the pressed location does not become current
}

TEST_F(ContextMenuTest, StartsWithTheDesignCaptions) {
  const QList<QAction*> items = Find<QMenu>("locationMenu")->actions();
  ASSERT_EQ(items.size(), 14);
  EXPECT_EQ(items[0]->text(), Location(0, 0));
  EXPECT_TRUE(items[0]->isVisible());
  EXPECT_EQ(items[1]->text(), kRoute);
  EXPECT_TRUE(items[1]->isVisible());
  EXPECT_EQ(items[2]->text(), QStringLiteral("Добавить в путь как промежуточную точку"));
  EXPECT_TRUE(items[2]->isVisible());
  for (int i = 3; i < 13; ++i) {
    EXPECT_EQ(items[i]->text(), Destination(0, 0));
    EXPECT_FALSE(items[i]->isVisible());
  }
  // The age tint's item, shown in a clan only.
  EXPECT_EQ(items[13]->text(), QStringLiteral("Давность наблюдений"));
  EXPECT_FALSE(items[13]->isVisible());
}

TEST_F(ContextMenuTest, EveryItemCarriesTheLocationItLeadsTo) {
  AddPortal(3, 4, 2);
  std::vector<std::optional<QPoint>> carried;
  platform.menuScripts.push_back([&carried](QMenu& menu) -> QAction* {
    for (QAction* action : menu.actions()) {
      if (action->isVisible()) carried.push_back(LocationMenu::LocationOf(action));
    }
    return nullptr;
  });
  const auto pixel = MapPixel(*window, 3, 4);
  ASSERT_TRUE(pixel.has_value());
  Press(*pixel, Qt::RightButton);
  const std::vector<std::optional<QPoint>> expected{QPoint(3, 4), QPoint(3, 4), QPoint(3, 4),
                                                    QPoint(100, 0), QPoint(101, -1)};
  EXPECT_EQ(carried, expected);
}

// The item adds the pressed location to the kept points to pass, after those kept, up to eight;
// the next route dialog offers them.
TEST_F(ContextMenuTest, ViaItemAddsThePressedLocationToThePointsToPass) {
  const QString item = kVia;
  RightPress(5, -6, item);
  EXPECT_EQ(StoredRouteChoices().via, QStringLiteral("[5/-6]"));
  RightPress(-7, 8, item);
  EXPECT_EQ(StoredRouteChoices().via, QStringLiteral("[5/-6] [-7/8]"));
  EXPECT_EQ(Record().CurrentX, 0);  // nothing else changes
  for (int i = 0; i < 7; ++i) RightPress(i, i, item);
  EXPECT_EQ(ParseViaKeys(StoredRouteChoices().via)->size(), 8u);
  EXPECT_TRUE(StoredRouteChoices().via.endsWith(QStringLiteral("[5/5]")));
  QString offered;
  platform.dialogScripts.push_back([&offered](QDialog& dialog) {
    offered = dynamic_cast<RouteDialog&>(dialog).ViaEdit()->text();
    return static_cast<int>(QDialog::Rejected);
  });
  window->findRoute();
  EXPECT_EQ(offered, StoredRouteChoices().via);
}

}  // namespace
}  // namespace veldmap::ui::testing
