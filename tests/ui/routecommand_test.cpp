#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include "route/route.h"
#include "ui/routechoices.h"
#include "ui/routedialog.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class RouteCommandTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow();
  }

  // The next dialog: fills the four boxes the user types into, then presses a button of the
  // dialog (`find` or `clear`), or closes it by its window when `button` is null.
  void Answer(std::vector<QString> ends, QPushButton* (RouteDialog::*button)() const) {
    platform.dialogScripts.push_back([this, ends, button](QDialog& dialog) {
      auto& route = dynamic_cast<RouteDialog&>(dialog);
      offered = {route.StartXEdit()->text(), route.StartYEdit()->text(), route.EndXEdit()->text(),
                 route.EndYEdit()->text()};
      findEnabled = route.FindButton()->isEnabled();
      QLineEdit* edits[] = {route.StartXEdit(), route.StartYEdit(), route.EndXEdit(),
                            route.EndYEdit()};
      for (std::size_t i = 0; i < ends.size(); ++i) edits[i]->setText(ends[i]);
      if (button == nullptr) return static_cast<int>(QDialog::Rejected);
      (route.*button)()->click();
      return route.result();
    });
  }

  std::vector<RouteLocation> Marked() {
    std::vector<RouteLocation> marked;
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      for (int y = kMinCoord; y <= kMaxCoord; ++y) {
        if (Map().Route(x, y) != 0) marked.push_back({x, y});
      }
    }
    return marked;
  }

  QStringList offered;
  bool findEnabled = false;
};

TEST_F(RouteCommandTest, OffersTheCurrentLocationAndTheLastEnd) {
  Answer({}, nullptr);
  window->findRoute();
  EXPECT_EQ(offered, (QStringList{"0", "0", "0", "0"}));
  EXPECT_FALSE(findEnabled);  // right after start-up both ends are 0/0

  window->viewModel().setCurrent(-4, 9);
  window->viewModel().setRouteEnd(12, -180);
  Answer({}, nullptr);
  window->findRoute();
  EXPECT_EQ(offered, (QStringList{"-4", "9", "12", "-180"}));
  EXPECT_TRUE(findEnabled);
}

TEST_F(RouteCommandTest, FindMarksTheRouteAndCountsMinutesInTheCaption) {
  Answer({"0", "0", "3", "0"}, &RouteDialog::FindButton);
  ToolButton("routeButton")->click();
  // Without roads each step takes 150 s: the end's time, 480 s, is final in the sweep for it.
  EXPECT_EQ(window->caption(), QStringLiteral("8"));
  const auto marked = Marked();
  ASSERT_EQ(marked.size(), 4u);
  EXPECT_EQ(Map().Route(0, 0), kRouteMark);
  EXPECT_EQ(Map().Route(3, 0), kRouteMark);
  EXPECT_EQ(Record().RouteStartX, 0);
  EXPECT_EQ(Record().RouteEndX, 3);
  EXPECT_EQ(Record().RouteEndY, 0);
  EXPECT_TRUE(platform.Messages().empty());
  // The hourglass shows during the search only.
  const auto waits = platform.CallsOf("wait");
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].text, QStringLiteral("on"));
  EXPECT_EQ(waits[1].text, QStringLiteral("off"));
  EXPECT_EQ(platform.waitCursorDepth, 0);
  // The mini-map shows the route.
  const QRgb routeColor = ToQRgb(kRouteColor);
  EXPECT_EQ(Drawings().MiniMapImage().pixel(3 + 180, 0 + 180), routeColor);
}

TEST_F(RouteCommandTest, ClearRemovesEveryMark) {
  Answer({"0", "0", "2", "2"}, &RouteDialog::FindButton);
  window->findRoute();
  ASSERT_FALSE(Marked().empty());
  const QImage before = Drawings().MiniMapImage().copy();
  Answer({}, &RouteDialog::ClearButton);
  window->findRoute();
  EXPECT_TRUE(Marked().empty());
  EXPECT_NE(Drawings().MiniMapImage(), before);
  EXPECT_EQ(Record().RouteEndX, 2);
}

TEST_F(RouteCommandTest, ClosingTheDialogKeepsTheMarksAndTheEnds) {
  Answer({"0", "0", "2", "2"}, &RouteDialog::FindButton);
  window->findRoute();
  const auto marked = Marked();
  Answer({"5", "5", "9", "9"}, nullptr);
  window->findRoute();
  EXPECT_EQ(Marked(), marked);
  EXPECT_EQ(Record().RouteStartX, 0);
  EXPECT_EQ(Record().RouteEndX, 2);
  EXPECT_EQ(platform.CallsOf("wait").size(), 2u);  // from the first search only
}

TEST_F(RouteCommandTest, ARouteNotFoundIsToldAndLeavesNoMarks) {
  // Barriers everywhere: 750 s a step, so 100 steps take longer than the search waits.
  EditMap([](TMap& m) {
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) m.SetBarrier(x, y, 8);
    }
  });
  Answer({"0", "0", "100", "0"}, &RouteDialog::FindButton);
  window->findRoute();
  EXPECT_EQ(platform.Messages(), (std::vector<QString>{QStringLiteral("Путь не найден")}));
  EXPECT_TRUE(Marked().empty());
  EXPECT_EQ(window->caption(), QStringLiteral("1000"));
  EXPECT_EQ(platform.waitCursorDepth, 0);
}

// The next dialog: sets its choices, then presses `button`.
void AnswerWithChoices(ScriptedPlatform& platform, std::vector<QString> ends,
                       const RouteChoices& choices, QPushButton* (RouteDialog::*button)() const,
                       RouteChoices* shown = nullptr) {
  platform.dialogScripts.push_back([=](QDialog& dialog) {
    auto& route = dynamic_cast<RouteDialog&>(dialog);
    if (shown != nullptr) *shown = route.Choices();
    QLineEdit* edits[] = {route.StartXEdit(), route.StartYEdit(), route.EndXEdit(),
                          route.EndYEdit()};
    for (std::size_t i = 0; i < ends.size(); ++i) edits[i]->setText(ends[i]);
    route.SetChoices(choices);
    if (button == nullptr) return static_cast<int>(QDialog::Rejected);
    (route.*button)()->click();
    return route.result();
  });
}

TEST_F(RouteCommandTest, TheStatusBarTellsTheRouteUntilItIsCleared) {
  const QLabel* field = Find<QLabel>("routePanel");
  EXPECT_FALSE(field->isVisibleTo(window.get()));
  // On the way: of equal neighbours the walk back takes the first, (x, -1).
  EditMap([](TMap& m) {
    m.SetRadiation(1, -1, 12);
    m.SetBarrier(2, -1, 5);
  });
  Answer({"0", "0", "3", "0"}, &RouteDialog::FindButton);
  window->findRoute();
  EXPECT_TRUE(field->isVisibleTo(window.get()));
  EXPECT_EQ(field->text(),
            QStringLiteral("Путь: 8 мин, шагов 3, порталов 0, радиация до 12, заслон до 5"));
  Answer({}, &RouteDialog::ClearButton);
  window->findRoute();
  EXPECT_FALSE(field->isVisibleTo(window.get()));
}

// The choices come back in the next dialog, from the per-user settings; "config.cfg" does not
// change for them.
TEST_F(RouteCommandTest, ChoicesAreKeptPerUser) {
  RouteChoices choices;
  choices.limitRadiation = true;
  choices.maxRadiation = 40;
  choices.maxBarrier = 9;  // kept while off
  choices.noPortals = true;
  choices.via = QStringLiteral("[1/1]");
  AnswerWithChoices(platform, {"0", "0", "3", "0"}, choices, &RouteDialog::FindButton);
  window->findRoute();
  EXPECT_EQ(StoredRouteChoices(), choices);
  RouteChoices shown;
  AnswerWithChoices(platform, {}, choices, nullptr, &shown);
  window->findRoute();
  EXPECT_EQ(shown, choices);
  EXPECT_EQ(QSettings().value(QStringLiteral("route/maxRadiation")).toInt(), 40);
}

// No way under the choices: the message names the first choice whose dropping opens one, and
// the marks of the route before stay.
TEST_F(RouteCommandTest, ARouteNotFoundNamesTheChoiceThatOpensTheWay) {
  Answer({"0", "0", "2", "2"}, &RouteDialog::FindButton);
  window->findRoute();
  const auto marked = Marked();
  ASSERT_FALSE(marked.empty());
  // The end (20, 0) ringed by monsters under radiation 50.
  EditMap([](TMap& m) {
    for (int x = 19; x <= 21; ++x) {
      for (int y = -1; y <= 1; ++y) {
        if (x == 20 && y == 0) continue;
        m.SetMonsters(x, y, 2);
        m.SetRadiation(x, y, 50);
      }
    }
  });
  RouteChoices choices;
  choices.limitRadiation = true;
  choices.maxRadiation = 10;
  AnswerWithChoices(platform, {"0", "0", "20", "0"}, choices, &RouteDialog::FindButton);
  window->findRoute();
  EXPECT_EQ(platform.Messages(),
            (std::vector<QString>{QStringLiteral("Путь не найден\nПуть есть, если снять "
                                                 "«Радиация не выше 10»: 50 мин")}));
  EXPECT_EQ(Marked(), marked);
  EXPECT_EQ(Find<QLabel>("routePanel")->text(), QStringLiteral("Путь не найден"));
  // With monsters barred too, dropping either choice alone leaves the ring closed.
  choices.noMonsters = true;
  AnswerWithChoices(platform, {"0", "0", "20", "0"}, choices, &RouteDialog::FindButton);
  window->findRoute();
  EXPECT_EQ(platform.Messages().back(), QStringLiteral("Путь не найден"));
}

TEST_F(RouteCommandTest, NearestUnexploredMarksTheWayThere) {
  EditMap([](TMap& m) {
    for (int x = -5; x <= 5; ++x) {
      for (int y = -5; y <= 5; ++y) m.SetTerrain(x, y, kTerrainGrass);
    }
  });
  AnswerWithChoices(platform, {"0", "0", "0", "0"}, {}, &RouteDialog::NearestButton);
  window->findRoute();
  // Six steps to the first unexplored column, x = -6; of its locations the first in storage order.
  const auto marked = Marked();
  ASSERT_EQ(marked.size(), 7u);
  EXPECT_EQ(Map().Route(-6, -6), kRouteMark);
  EXPECT_EQ(Record().RouteStartX, 0);
  EXPECT_TRUE(platform.Messages().empty());
}

}  // namespace
}  // namespace veldmap::ui::testing
