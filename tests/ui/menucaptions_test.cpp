/*
 * Checks menu captions against exact strings: distances from x and y offsets, and location items
 * built from a column and row. The distance tests swap Qt's default locale first, because the
 * decimal separator follows it.
 */
#include "ui/menucaptions.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace veldmap::ui {
namespace {

class DistanceCaptionTest : public ::testing::Test {
 protected:
  // The default locale is process-wide, so without this reset a test's choice would leak into
  // whatever runs next.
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

// A whole distance such as 5 for 3 and 4 has no separator, so it reads the same in both locales.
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

}  // namespace
}  // namespace veldmap::ui
