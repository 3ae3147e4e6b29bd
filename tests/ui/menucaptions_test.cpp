#include "ui/menucaptions.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace veldmap::ui {
namespace {

class DistanceCaptionTest : public ::testing::Test {
 protected:
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(DistanceCaptionTest, GeneralFormWithFifteenDigitsAndNoTrailingZeros) {
  QLocale::setDefault(QLocale::c());
  struct Case {
    int x, y;
    const char* caption;
  };
  const Case cases[] = {
      {3, 4, "5"},
      {0, 0, "0"},
      {1, 1, "1.4142135623731"},  // 1.41421356237310 without its last zero
      {-179, 180, "253.852319272446"},
      {180, 180, "254.558441227157"},
      {0, -7, "7"},
      {1, 2, "2.23606797749979"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistanceCaption(c.x, c.y).toStdString(), c.caption) << c.x << "/" << c.y;
  }
}

TEST_F(DistanceCaptionTest, UsesTheUsersDecimalSeparator) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(DistanceCaption(1, 1).toStdString(), "1,4142135623731");
  EXPECT_EQ(DistanceCaption(3, 4).toStdString(), "5");
}

TEST(MenuCaptions, NameTheLocationByItsKey) {
  EXPECT_EQ(LocationItemCaption(10, -7).toStdString(), "Локация [10/-7]");
  EXPECT_EQ(DestinationItemCaption(500, 20).toStdString(), "Перейти в [500/20]");
  EXPECT_EQ(InitialLocationItemCaption().toStdString(), "Локация [0/0]");
  EXPECT_EQ(InitialDestinationItemCaption().toStdString(), "Перейти в [0/0]");
  EXPECT_EQ(RouteItemCaption().toStdString(), "Найти короткий путь ...");
}

TEST(FindKeyTexts, TakesTheFirstBracketSlashAndClosingBracket) {
  struct Case {
    const char* caption;
    bool found;
    const char* x;
    const char* y;
  };
  const Case cases[] = {
      {"Локация [10/-7]", true, "10", "-7"},
      {"Перейти в [500/20]", true, "500", "20"},
      {"[1/2] [3/4]", true, "1", "2"},
      {"[a/b]", true, "a", "b"},
      {"[/]", true, "", ""},
      {"[1/2/3]", true, "1", "2/3"},
      {"/ [1] 2", true, "", " [1"},  // the slash before the bracket
      {"[1]/2", true, "1]", ""},     // the closing bracket before the slash
      {"Локация 1/2]", false, "", ""},
      {"[1 2]", false, "", ""},
      {"[1/2", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto texts = FindKeyTexts(QString::fromUtf8(c.caption));
    ASSERT_EQ(texts.has_value(), c.found) << c.caption;
    if (!texts) continue;
    EXPECT_EQ(texts->x.toStdString(), c.x) << c.caption;
    EXPECT_EQ(texts->y.toStdString(), c.y) << c.caption;
  }
}

}  // namespace
}  // namespace veldmap::ui
