// The main window's layout, and that it shows what the view drew, where it drew it.
#include <QScreen>
#include <QWindow>

#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class WindowTest : public WindowFixture {
 protected:
  // The window as the screen shows it now, after every pending paint.
  QImage Shown() {
    QCoreApplication::processEvents();
    QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    return shot.convertToFormat(QImage::Format_RGB32);
  }

  // Counts the pixels of `rect` where the screen shows something else than the view's drawing.
  static int Differences(const QImage& shown, const QImage& drawn, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if ((shown.pixel(x, y) & 0xFFFFFFu) != (drawn.pixel(x, y) & 0xFFFFFFu)) ++count;
      }
    }
    return count;
  }

  // The parts of the client area that are the view's own: the mini-map region and the map area
  // above the status bar.
  std::vector<QRect> ViewParts() const {
    const int mapBottom = window->statusBar->geometry().top() - 1;
    return {QRect(0, 25, 371, 371),
            QRect(QPoint(kLeftColumn, 0), QPoint(window->width() - 1, mapBottom))};
  }

  void ExpectShowsTheDrawings(const char* when) {
    const QImage shown = Shown();
    const QImage& drawn = window->View.Screen();
    ASSERT_EQ(drawn.size(), window->size()) << when;
    ASSERT_GE(shown.width(), window->width()) << when;
    for (const QRect& part : ViewParts()) {
      EXPECT_EQ(Differences(shown, drawn, part), 0)
          << when << " in " << part.x() << "," << part.y();
    }
  }
};

TEST_F(WindowTest, TheToolRowHasItsButtonsInPlace) {
  StartWindow();
  struct Case {
    QToolButton* button;
    int x;
    int width;
    const char* hint;
  };
  const Case cases[] = {
      {window->openButton, 0, 24, "Загрузить всю карту из файла"},
      {window->saveButton, 24, 24, "Сохранить всю карту в файл"},
      {window->mergeButton, 48, 24, "Добавить к текущей карте другие карты из файлов"},
      {window->excelButton, 88, 24, "Сохранить часть карты в формате Excel"},
      {window->routeButton, 128, 24, "Поиск кратчайшего пути между локациями"},
      {window->searchButton, 152, 24, "Поиск зданий на карте"},
      {window->markerButton, 176, 23, "Перейти к помеченой локации"},
      {window->settingsButton, 211, 24, "Настройка интефейса карты"},
      {window->infoButton, 251, 24, "Информация о карте и программе"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.button->geometry(), QRect(c.x, 0, c.width, 24)) << c.hint;
    EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus) << c.hint;
    EXPECT_EQ(c.button->cursor().shape(), Qt::PointingHandCursor) << c.hint;
    EXPECT_FALSE(c.button->icon().pixmap(16, 16).toImage().isNull()) << c.hint;
  }
  // The focus holder lies hidden under the info button.
  EXPECT_EQ(window->focusHolder->geometry(), QRect(256, 0, 17, 21));
  EXPECT_EQ(window->childAt(260, 10), window->infoButton);
}

TEST_F(WindowTest, TheInspectorHasEveryControlInPlace) {
  StartWindow();
  EXPECT_EQ(window->inspectorPanel->geometry(), QRect(0, 398, 371, 104));
  struct Case {
    QWidget* control;
    QRect place;
  };
  const Case cases[] = {
      {window->buildingsList, {2, 4, 64, 96}},
      {window->radiationSpin, {140, 4, 50, 22}},
      {window->barrierSpin, {140, 34, 50, 22}},
      {window->highwayCheck, {78, 82, 59, 17}},
      {window->roadPanel, {144, 64, 42, 36}},
      {window->monstersList, {198, 4, 73, 96}},
      {window->groundButtons[0], {277, 3, 20, 20}},
      {window->groundButtons[1], {277, 28, 20, 20}},
      {window->groundButtons[2], {277, 53, 20, 20}},
      {window->groundButtons[3], {277, 78, 20, 20}},
      {window->xEdit, {324, 4, 40, 21}},
      {window->yEdit, {324, 28, 40, 21}},
      {window->markerPicker, {316, 55, 45, 45}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.control->parentWidget(), window->inspectorPanel);
    EXPECT_EQ(c.control->geometry(), c.place) << c.control->metaObject()->className();
  }
  for (QSpinBox* spin : {window->radiationSpin, window->barrierSpin}) {
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 125);
  }
  EXPECT_EQ(window->radiationLabel->text(), QString::fromUtf8("Радиация"));
  EXPECT_EQ(window->barrierLabel->text(), QString::fromUtf8("Монстры"));
  EXPECT_EQ(window->highwayCheck->text(), QString::fromUtf8("Шоссе"));
  const char* buildings[] = {"Купол", "Шахта", "Завод", "Лаба", "Офис", "Портал", "Прочее"};
  const char* monsters[] = {"Хомячки", "Стичики", "Жужики", "Студень",
                            "Собачки", "Скорпи",  "Прочее"};
  ASSERT_EQ(window->buildingsList->count(), 7);
  ASSERT_EQ(window->monstersList->count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(window->buildingsList->item(i)->text(), QString::fromUtf8(buildings[i]));
    EXPECT_EQ(window->monstersList->item(i)->text(), QString::fromUtf8(monsters[i]));
    EXPECT_TRUE(window->buildingsList->item(i)->flags() & Qt::ItemIsUserCheckable);
  }
  const char* grounds[] = {"Прочее", "Камни", "Трава", "Песок"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(window->groundButtons[k]->toolTip(), QString::fromUtf8(grounds[k]));
    EXPECT_EQ(window->groundButtons[k]->cursor().shape(), Qt::PointingHandCursor);
    // The face shows the terrain's colour of the settings.
    EXPECT_EQ(window->groundButtons[k]->palette().color(QPalette::Window).rgb(),
              ToQRgb(window->View.GroundColor(static_cast<int>(k))));
  }
  EXPECT_EQ(window->markerPicker->pixmap().size(), QSize(45, 45));
  // The road panel shows the view's drawing of it.
  EXPECT_EQ(window->roadPanel->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            window->View.RoadPanel().convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowTest, TheMemoAndTheStatusBarFollowTheWindowSize) {
  StartWindow(QSize(1000, 700));
  const QSize sizes[] = {{1000, 700}, {745, 562}, {1920, 1080}, {400, 510}};
  for (const QSize& size : sizes) {
    window->resize(size);
    QCoreApplication::processEvents();
    const int statusHeight = window->statusBar->height();
    EXPECT_EQ(window->statusBar->geometry(),
              QRect(0, size.height() - statusHeight, size.width(), statusHeight));
    EXPECT_EQ(window->statusPanels[0]->width(), size.width() - 66) << size.width();
    EXPECT_EQ(window->statusPanels[1]->width(), 32);
    EXPECT_EQ(window->statusPanels[2]->width(), 32);
    // Side by side without overlapping, the last one ending at the window's right edge.
    const auto left = [this](int i) {
      return window->statusPanels[i]->mapTo(window.get(), QPoint()).x();
    };
    EXPECT_EQ(left(1), left(0) + size.width() - 66);
    EXPECT_EQ(left(2), left(1) + 32);
    EXPECT_EQ(left(2) + 32, size.width());
    EXPECT_EQ(window->statusPanels[1]->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window->descriptionPanel->geometry(),
              QRect(0, 502, 371, std::max(0, size.height() - 502 - statusHeight)));
    EXPECT_EQ(window->descriptionMemo->geometry(), window->descriptionPanel->rect());
    EXPECT_EQ(window->View.Screen().size(), size);
  }
  // The status bar hides the map beneath it.
  window->resize(1000, 700);
  window->overlayTimer.stop();
  const QImage shown = Shown();
  const QRect bar = window->statusBar->geometry();
  int mapPixels = 0;
  for (int x = kLeftColumn; x < bar.right(); x += 7) {
    const QPoint p(x, bar.center().y());
    if ((shown.pixel(p) & 0xFFFFFFu) == (window->View.Screen().pixel(p) & 0xFFFFFFu) &&
        (window->View.Screen().pixel(p) & 0xFFFFFFu) != (kButtonFace & 0xFFFFFFu)) {
      ++mapPixels;
    }
  }
  EXPECT_LT(mapPixels, 5);
}

TEST_F(WindowTest, TheWindowShowsWhatTheViewDrewWhereItDrewIt) {
  auto map = std::make_unique<TMap>();
  for (int x = -30; x <= 30; ++x) {
    for (int y = -30; y <= 30; ++y) map->SetTerrain(x, y, 1 + (x * 7 + y * 3 + 100) % 3);
  }
  std::string name;
  ASSERT_FALSE(SaveToFile(*map, Path("map.qdm"), name).has_value());
  StartWindow(QSize(1200, 800));
  // Ticks draw into the screen image at any time; here only the redraws are compared.
  window->overlayTimer.stop();
  ExpectShowsTheDrawings("at start");

  // Each redraw is shown, not only drawn: a click redraws the main map alone...
  Click(PixelOf(4, 6));
  ExpectShowsTheDrawings("after a click");
  // ...a drag the mini-map frame as well, an arrow key, the wheel, typed coordinates.
  Drag(PixelOf(4, 6), PixelOf(9, 2));
  ExpectShowsTheDrawings("after a drag");
  Key(Qt::Key_Down);
  ExpectShowsTheDrawings("after an arrow key");
  Wheel(PixelOf(0, 0), -1);
  ExpectShowsTheDrawings("after the wheel");
  window->yEdit->setText(QStringLiteral("-25"));
  ExpectShowsTheDrawings("after typing");
  Click(QPoint(60, 60));
  ExpectShowsTheDrawings("after a press on the mini-map");
  window->resize(900, 650);
  ExpectShowsTheDrawings("after a resize");
}

TEST_F(WindowTest, TheSelectionSquaresAppearAtTheClickedLocation) {
  StartWindow(QSize(1200, 800));
  window->overlayTimer.stop();
  const MapGeometry g = ComputeGeometry(State());
  // The blue centre of the top-left selection square of location (3, 2), on the window.
  const QPoint mark(static_cast<int>(kLeftColumn + g.Px(3) + 2), static_cast<int>(g.Py(2) + 2));
  const QRgb blue = kSelectionFill & 0xFFFFFFu;
  EXPECT_NE(Shown().pixel(mark) & 0xFFFFFFu, blue);
  Click(PixelOf(3, 2));
  EXPECT_EQ(Shown().pixel(mark) & 0xFFFFFFu, blue);
  // The location selected before is clean again.
  const QPoint before(static_cast<int>(kLeftColumn + g.Px(0) + 2), static_cast<int>(g.Py(0) + 2));
  EXPECT_NE(Shown().pixel(before) & 0xFFFFFFu, blue);
}

TEST_F(WindowTest, TimerTicksDrawTheOverlayAndShowIt) {
  StartWindow(QSize(1200, 800));
  EXPECT_TRUE(window->overlayTimer.isActive());
  window->overlayTimer.stop();
  const std::int32_t before = window->FrameCounter;
  window->advanceOverlay();
  window->advanceOverlay();
  EXPECT_EQ(window->FrameCounter, before + 2);
  ExpectShowsTheDrawings("after ticks");
  // The timer runs by itself.
  window->overlayTimer.start();
  for (int waited = 0; waited < 5000 && window->FrameCounter < before + 4; waited += 50) {
    QTest::qWait(50);
  }
  EXPECT_GE(window->FrameCounter, before + 4);
}

TEST_F(WindowTest, TinyAndHugeWindowsStillWork) {
  StartWindow(QSize(1200, 800));
  for (const QSize& size : {QSize(100, 100), QSize(4000, 3000), QSize(372, 30), QSize(1, 1)}) {
    window->resize(size);
    QCoreApplication::processEvents();
    window->advanceOverlay();
    Click(QPoint(size.width() - 1, size.height() - 1));
    window->PaintWindow();
    Shown();
    EXPECT_EQ(window->View.Screen().size(), size);
  }
}

}  // namespace
}  // namespace veldmap::ui::testing
