// The main window across the world's edge: typed coordinates near the seam show the explored
// land on both sides of it, and a click past the edge (which pans the view by a whole turn)
// keeps both sides drawn.
#include <QStatusBar>

#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class WorldSeamTest : public WindowFixture {
 protected:
  // 1200 x 800 at scale 20: 20 columns left and right of the view centre, 20 rows up and down.
  void SetUp() override {
    WindowFixture::SetUp();
    StartWindow(QSize(1200, 800));
  }

  // Replaces the text of a coordinate box with `text`, one keystroke after the other.
  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // Counts the squares of columns and rows [first, last] (as the view reaches them, unwrapped)
  // that the window does not show with the terrain texture `texture`, probed at a few texels
  // that neither the grid nor the selection squares cover. Only squares wholly inside the map
  // area above the status bar are probed.
  int SquaresNotShowing(std::int64_t firstColumn, std::int64_t lastColumn, std::int64_t firstRow,
                        std::int64_t lastRow, int texture) {
    const QImage shown = Shown();
    const QImage& grain = Drawings().Texture(texture);
    const MapGeometry g = ComputeGeometry(State());
    const int mapBottom = Find<QStatusBar>("statusBar")->geometry().top();
    int wrong = 0;
    int probed = 0;
    for (std::int64_t x = firstColumn; x <= lastColumn; ++x) {
      for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        const std::int64_t px = g.Px(x);
        const std::int64_t py = g.Py(y);
        if (px < kMarginLeft || px + g.S > g.drawWidth || py < kMarginTop || py + g.S > mapBottom) {
          continue;
        }
        ++probed;
        for (const auto& [dx, dy] : {std::pair{7, 7}, {12, 5}, {6, 13}}) {
          const QRgb want =
              grain.pixel(static_cast<int>(px % 100) + dx, static_cast<int>(py % 75) + dy);
          const QRgb got =
              shown.pixel(static_cast<int>(kLeftColumn + px + dx), static_cast<int>(py + dy));
          if ((got & 0xFFFFFFu) != (want & 0xFFFFFFu)) {
            ++wrong;
            break;
          }
        }
      }
    }
    EXPECT_GT(probed, 0) << "no square in view";
    return wrong;
  }

  // The main map above the status bar shows exactly what a fresh drawing of the map and the
  // places draws: parts drawn again after a click agree with the whole drawing.
  void ExpectShowsTheWholeDrawing() {
    const QImage shown = Shown();
    MapView fresh;
    fresh.BuildPalette(window->mapParams());
    fresh.DrawMap(Map(), window->mapParams(), State());
    const QImage drawn = fresh.ComposeMainMap(Map(), State());
    const int mapBottom = Find<QStatusBar>("statusBar")->geometry().top();
    int differences = 0;
    for (int y = 0; y < std::min(mapBottom, drawn.height()); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if ((shown.pixel(kLeftColumn + x, y) & 0xFFFFFFu) != (drawn.pixel(x, y) & 0xFFFFFFu)) {
          ++differences;
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }
};

TEST_F(WorldSeamTest, TypedXNearTheSeamShowsBothSidesAndAClickThereKeepsThem) {
  // Explored on both sides of the seam between 179 and -179: grass east of it, sand west.
  EditMap([](TMap& map) {
    for (int y = -30; y <= 30; ++y) {
      for (int x = 150; x <= 179; ++x) map.SetTerrain(x, y, 2);
      for (int x = -179; x <= -150; ++x) map.SetTerrain(x, y, 3);
    }
  });
  TypeInto(XEdit(), QStringLiteral("171"));
  ASSERT_EQ(Record().ViewX, 171);
  ASSERT_EQ(Record().CurrentX, 171);
  // Columns 151..180 are the world's own; 181 onwards show -179, -178, ...
  EXPECT_EQ(SquaresNotShowing(151, 179, -15, 15, 2), 0) << "the world's side";
  EXPECT_EQ(SquaresNotShowing(181, 191, -15, 15, 3), 0) << "past the edge";
  EXPECT_EQ(SquaresNotShowing(180, 180, -15, 15, 5), 0) << "the ring is sea";

  // A click past the edge selects -179; its release pans the view by a whole turn.
  Click(PixelOf(181, 2));
  ASSERT_EQ(Record().CurrentX, -179);
  ASSERT_EQ(Record().CurrentY, 2);
  ASSERT_EQ(Record().ViewX, 171 - 360);
  // Now columns -180 onwards are the world's own and the east shows past the edge.
  EXPECT_EQ(SquaresNotShowing(-209, -181, -15, 15, 2), 0) << "the other side, past the edge";
  EXPECT_EQ(SquaresNotShowing(-179, -169, -15, 15, 3), 0) << "the world's side";
  ExpectShowsTheWholeDrawing();

  // A click on the world's own side does not pan: only where the squares were and are is
  // drawn again, and the rest stays as the whole drawing made it.
  Click(PixelOf(-175, -3));
  ASSERT_EQ(Record().CurrentX, -175);
  ASSERT_EQ(Record().CurrentY, -3);
  ASSERT_EQ(Record().ViewX, 171 - 360);
  EXPECT_EQ(SquaresNotShowing(-209, -181, -15, 15, 2), 0) << "after the second click";
  ExpectShowsTheWholeDrawing();
}

TEST_F(WorldSeamTest, TypedYNearTheSeamShowsBothSidesAndAClickThereKeepsThem) {
  // Rocks south of the seam between 179 and -179, sand north of it.
  EditMap([](TMap& map) {
    for (int x = -30; x <= 30; ++x) {
      for (int y = 150; y <= 179; ++y) map.SetTerrain(x, y, 1);
      for (int y = -179; y <= -150; ++y) map.SetTerrain(x, y, 3);
    }
  });
  TypeInto(YEdit(), QStringLiteral("170"));
  ASSERT_EQ(Record().ViewY, 170);
  // Rows 150..179 are the world's own; 181 onwards show -179, -178, ...
  EXPECT_EQ(SquaresNotShowing(-15, 15, 151, 179, 1), 0) << "the world's side";
  EXPECT_EQ(SquaresNotShowing(-15, 15, 181, 190, 3), 0) << "past the edge";

  Click(PixelOf(4, 183));
  ASSERT_EQ(Record().CurrentX, 4);
  ASSERT_EQ(Record().CurrentY, -177);
  ASSERT_EQ(Record().ViewY, 170 - 360);
  EXPECT_EQ(SquaresNotShowing(-15, 15, -209, -181, 1), 0) << "the other side, past the edge";
  EXPECT_EQ(SquaresNotShowing(-15, 15, -179, -170, 3), 0) << "the world's side";
  ExpectShowsTheWholeDrawing();
}

}  // namespace
}  // namespace veldmap::ui::testing
