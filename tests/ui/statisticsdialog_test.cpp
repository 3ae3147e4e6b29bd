/*
 * Checks the statistics dialog through its child widgets: each test builds the dialog from a set
 * of counts and a map file name, then looks up labels and the button by object name and compares
 * what they show. One test gets its counts by running CountStatistics over a small map, so it
 * covers the counting as well as the display; the others pass a value-initialised MapStatistics.
 * The fixture owns the dialog, and its lookup helpers work only once a test has created it.
 */
#include "ui/statisticsdialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "dialogtesting.h"
#include "model/statistics.h"

namespace veldmap::ui {
namespace {

using test::EnsureWidgetApplication;

class StatisticsDialogTest : public ::testing::Test {
 protected:
  // Qt needs an application object before any widget is constructed, so this runs once ahead of
  // the suite's first test.
  static void SetUpTestSuite() { EnsureWidgetApplication(); }

  QString LabelText(const char* name) const {
    auto* label = dialog_->findChild<QLabel*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A missing label is reported by name and then reads as an empty string.
    EXPECT_NE(label, nullptr) << name;
    return label != nullptr ? label->text() : QString();
  }
  // Every text the dialog shows, in the order of its labels.
  QStringList Texts() const {
    QStringList texts;
    for (const QLabel* label : dialog_->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }

  std::unique_ptr<StatisticsDialog> dialog_;
};

TEST_F(StatisticsDialogTest, ShowsTheCountsOfASmallMap) {
  // Ten explored locations in a row: every count a different number, so no label can stand in
  // for another.
  auto map = std::make_unique<TMap>();
  for (int i = 0; i < 10; ++i) map->SetTerrain(i, 0, kTerrainGrass);
  for (int i = 0; i < 4; ++i) map->SetBuildings(i, 0, kDome);
  // Locations 4 and 5 get road value 1 and location 6 only the highway bit; the expected 3 holds
  // only if a highway counts as a road too.
  for (int i = 4; i < 7; ++i) map->SetRoads(i, 0, i == 6 ? kHighwayBit : 1);
  map->SetBuildings(0, 0, kDome | kMine);  // built up and a mine
  // A mine alone is not built up: the built count stays 4 (locations 0 to 3), while the mines are
  // locations 0 and 7.
  map->SetBuildings(7, 0, kMine);
  map->SetBuildings(8, 0, kPortal);  // a portal alone builds nothing up
  // Unexplored: counts nowhere.
  map->SetRoads(20, 20, 511);
  // No terrain is set at (20, 20); if its roads were counted, the roads label would read 4 instead
  // of 3.
  map->SetBuildings(20, 20, 0xFF);

  const QString file = QString::fromUtf8("/home/игрок/карты/map.qdm");
  dialog_ = std::make_unique<StatisticsDialog>(CountStatistics(*map), file);
  dialog_->show();
  EXPECT_EQ(LabelText("exploredCount"), QStringLiteral("10"));
  EXPECT_EQ(LabelText("builtCount"), QStringLiteral("4"));
  EXPECT_EQ(LabelText("roadsCount"), QStringLiteral("3"));
  EXPECT_EQ(LabelText("minesCount"), QStringLiteral("2"));
  EXPECT_EQ(LabelText("portalsCount"), QStringLiteral("1"));
  EXPECT_EQ(LabelText("mapFileText"), file);
}

TEST_F(StatisticsDialogTest, LongMapPathKeepsBothEndsInSight) {
  const QString file =
      QStringLiteral("/home/player/games/veldmark/maps/shared/with/friends/2026/december/map.qdm");
  dialog_ = std::make_unique<StatisticsDialog>(MapStatistics{}, file);
  const QString shown = LabelText("mapFileText");
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("map.qdm"))) << shown.toStdString();
  // The middle of the path is cut out, already at construction since show() is not called here;
  // the tooltip keeps the full path.
  EXPECT_LT(shown.size(), file.size());
  EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("mapFileText"))->toolTip(), file);
}

TEST_F(StatisticsDialogTest, ShowsTheTitleAndLabelsAndNoAddress) {
  dialog_ = std::make_unique<StatisticsDialog>(MapStatistics{}, QStringLiteral("/tmp/map.qdm"));
  dialog_->show();
  EXPECT_EQ(dialog_->windowTitle(), QString::fromUtf8("Информация"));
  EXPECT_EQ(dialog_->size(), QSize(242, 349));
  const QStringList texts = Texts();
  for (const char* text :
       {"Карта мира Veldmark", "Версия         1.13 beta", "Карта", "Освоенных локаций",
        "Из них застроено", "Проведено дорог", "Шахт с ресурсами", "Телепорталов"}) {
    // The match is on a label's whole text, so the run of spaces in the version line matters.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  }
  for (const char* name :
       {"exploredCount", "builtCount", "roadsCount", "minesCount", "portalsCount"}) {
    EXPECT_EQ(LabelText(name), QStringLiteral("0")) << name;
  }
  auto* picture = dialog_->findChild<QLabel*>(QStringLiteral("picture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().size(), QSize(50, 50));

  // No placeholder address: nothing below the last count but the OK button, and no hint but
  // the map file's.
  for (const QLabel* label : dialog_->findChildren<QLabel*>()) {
    // mapTo gives the label's top in dialog coordinates even if it is nested; it must lie above
    // 152 + 5 * 24 = 272.
    EXPECT_LT(label->mapTo(dialog_.get(), QPoint(0, 0)).y(), 152 + 5 * 24)
        << label->text().toStdString();
    if (label->objectName() != QStringLiteral("mapFileText")) {
      EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
    }
  }
  EXPECT_EQ(dialog_->findChild<QPushButton*>(QStringLiteral("okButton"))->text(),
            QString::fromUtf8("ОК"));
}

TEST_F(StatisticsDialogTest, OkClosesWithResultOne) {
  dialog_ = std::make_unique<StatisticsDialog>(MapStatistics{}, QString());
  dialog_->show();
  // The click is delivered synchronously, so the dialog's state can be checked straight away
  // without an event loop.
  QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  // 1 is QDialog::Accepted.
  EXPECT_EQ(dialog_->result(), 1);
}

}  // namespace
}  // namespace veldmap::ui
