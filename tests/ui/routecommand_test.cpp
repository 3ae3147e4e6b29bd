#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "route/route.h"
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
  // Without roads each step takes 150 s: the end gets its time in the sweep for 330 s.
  EXPECT_EQ(window->caption(), QStringLiteral("5"));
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

}  // namespace
}  // namespace veldmap::ui::testing
