// The main window's layout, its tool row, and that every view shows what the map and the places
// hold, at once and where the drawings put it.
#include <QHash>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>

#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

// The tests here drive the window by clicks, keys and setters, then compare what it shows with
// drawings made afresh from the same map and places. A view that missed an update thus shows up as
// a count of differing pixels.
class WindowTest : public WindowFixture {
 protected:
  // Counts the pixels of `rect` of `shown` (window pixels) where `drawn` (whose top-left is the
  // rect's) differs.
  static int Differences(const QImage& shown, const QImage& drawn, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        // `drawn` starts at its own (0, 0), so the corner of `rect` is subtracted: with
        // rect.left() at 10, window column 12 is compared with drawn column 2.
        const QRgb want = drawn.pixel(x - rect.left(), y - rect.top());
        // The top byte is masked off because it holds the alpha, which may differ between image
        // formats while the colour is the same.
        if ((shown.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++count;
      }
    }
    return count;
  }

  // The mini-map panel and the main map above the status bar show exactly the drawings of the
  // map and the places as they are now: a fresh view draws them for comparison.
  void ExpectShowsTheDrawings(const char* when) {
    const QImage shown = Shown();
    // A failing ASSERT leaves only this helper, not the test that called it. `when` names the step
    // in the message, as one test calls this many times.
    ASSERT_GE(shown.width(), window->width()) << when;
    MapView fresh;
    fresh.BuildPalette(window->mapParams());
    fresh.BuildMiniMap(Map(), window->mapParams());
    fresh.PaintMiniMap(window->mapParams(), State());
    fresh.DrawMap(Map(), window->mapParams(), State());
    const QImage mainMap = fresh.ComposeMainMap(Map(), State());
    // The status bar lies over the map's lowest rows, so the comparison stops at the last row
    // above it.
    const int mapBottom = Find<QStatusBar>("statusBar")->geometry().top() - 1;
    EXPECT_EQ(Differences(shown, fresh.MiniPanel(),
                          QRect(kMiniPanelLeft, kMiniPanelTop, kMiniPanelSide, kMiniPanelSide)),
              0)
        << when << " on the mini-map";
    // Both corners of this QRect are inside it, hence the - 1 on the width and the height. The
    // smaller of the two bottoms keeps the reading within the composed image when that ends above
    // the status bar.
    const QRect mapPart(QPoint(kLeftColumn, 0), QPoint(kLeftColumn + mainMap.width() - 1,
                                                       std::min(mapBottom, mainMap.height() - 1)));
    EXPECT_EQ(Differences(shown, mainMap, mapPart), 0) << when << " on the main map";
  }
};

TEST_F(WindowTest, EachToolButtonSitsInTheRowAndRunsItsCommand) {
  StartWindow();
  struct Case {
    const char* button;
    QRect place;
    const char* hint;
    std::string call;  // what the command asks of the desktop first
    const char* text;  // and with what
  };
  const Case cases[] = {
      {"openButton", {0, 0, 24, 24}, "Загрузить всю карту из файла", "open", ""},
      {"saveButton", {24, 0, 24, 24}, "Сохранить всю карту в файл", "save", ""},
      {"mergeButton",
       {48, 0, 24, 24},
       "Добавить к текущей карте другие карты из файлов",
       "dialog",
       "veldmap::ui::MergeDialog"},
      {"excelButton",
       {88, 0, 24, 24},
       "Сохранить часть карты в формате Excel",
       "dialog",
       "veldmap::ui::ExportDialog"},
      {"routeButton",
       {128, 0, 24, 24},
       "Поиск кратчайшего пути между локациями",
       "dialog",
       "veldmap::ui::RouteDialog"},
      {"searchButton",
       {152, 0, 24, 24},
       "Поиск зданий на карте",
       "dialog",
       "veldmap::ui::SearchWindow"},
      {"settingsButton",
       {211, 0, 24, 24},
       "Настройка интерфейса карты",
       "dialog",
       "veldmap::ui::SettingsDialog"},
      {"infoButton",
       {251, 0, 24, 24},
       "Информация о карте и программе",
       "dialog",
       "veldmap::ui::StatisticsDialog"},
  };
  for (const Case& c : cases) {
    QToolButton* button = ToolButton(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), c.place) << c.button;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << c.button;
    EXPECT_FALSE(button->icon().pixmap(16, 16).toImage().isNull()) << c.button;
    // childAt gives the topmost child at the point, so this fails when another widget covers the
    // middle of the button.
    EXPECT_EQ(window->childAt(button->geometry().center()), button) << c.button;
    // Emptied before each click, so that the front call below is the first thing this command
    // asked for and not a leftover of the button before.
    platform.calls.clear();
    Click(QPoint(12, 12), Qt::LeftButton, button);
    // Must stop the test here, since front() of an empty list is undefined.
    ASSERT_FALSE(platform.calls.empty()) << c.button << " ran nothing";
    EXPECT_EQ(platform.calls.front().kind, c.call) << c.button;
    // The open and save rows have an empty text: for them only the kind of call is compared.
    if (*c.text != 0) {
      EXPECT_EQ(platform.calls.front().text, QString::fromUtf8(c.text));
    }
  }
  // The marker button goes to the marked location.
  window->viewModel().setMarker(12, -30);
  // The marker was set at (12, -30). The checks below take x from the current location and y from
  // the view, so both have to follow the click.
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("markerButton"));
  EXPECT_EQ(ToolButton("markerButton")->geometry(), QRect(176, 0, 23, 24));
  EXPECT_EQ(Record().CurrentX, 12);
  EXPECT_EQ(Record().ViewY, -30);
}

TEST_F(WindowTest, TheInspectorHasEveryControlInPlace) {
  StartWindow();
  EXPECT_EQ(Find<QWidget>("inspector")->geometry(), QRect(0, 398, 371, 104));
  struct Case {
    QWidget* control;
    QRect place;
  };
  const Case cases[] = {
      // The two lists are a little wider than 64 and 73, so that "Портал", "Прочее" and
      // "Хомячки" are seen whole in the program's font, at a ratio of 2 too.
      {Find<QListWidget>("buildingsList"), {2, 4, 67, 96}},
      {Find<QSpinBox>("radiationSpin"), {140, 4, 50, 22}},
      {Find<QSpinBox>("barrierSpin"), {140, 34, 50, 22}},
      {Find<QCheckBox>("highwayCheck"), {78, 82, 59, 17}},
      {Find<QLabel>("roadPanel"), {144, 64, 42, 36}},
      {Find<QListWidget>("monstersList"), {198, 4, 74, 96}},
      {Ground(0), {277, 3, 20, 20}},
      {Ground(1), {277, 28, 20, 20}},
      {Ground(2), {277, 53, 20, 20}},
      {Ground(3), {277, 78, 20, 20}},
      {XEdit(), {324, 4, 40, 21}},
      {YEdit(), {324, 28, 40, 21}},
      {Find<PressArea>("markerPicker"), {316, 55, 45, 45}},
  };
  for (const Case& c : cases) {
    // geometry() is relative to the parent, so the places in the table mean something only while
    // each control is a direct child of the inspector.
    EXPECT_EQ(c.control->parentWidget(), Find<QWidget>("inspector"));
    EXPECT_EQ(c.control->geometry(), c.place) << c.control->metaObject()->className();
  }
  for (QSpinBox* spin : {Find<QSpinBox>("radiationSpin"), Find<QSpinBox>("barrierSpin")}) {
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 125);
  }
  EXPECT_EQ(Find<QLabel>("radiationLabel")->text(), QString::fromUtf8("Радиация"));
  EXPECT_EQ(Find<QLabel>("barrierLabel")->text(), QString::fromUtf8("Монстры"));
  EXPECT_EQ(Find<QCheckBox>("highwayCheck")->text(), QString::fromUtf8("Шоссе"));
  const char* buildings[] = {"Купол", "Шахта", "Завод", "Лаба", "Офис", "Портал", "Прочее"};
  const char* monsters[] = {"Хомячки", "Стичики", "Жужики", "Студень",
                            "Собачки", "Скорпи",  "Прочее"};
  // These two counts guard the loop below: item(i) is null past the end of a list and would be
  // dereferenced.
  ASSERT_EQ(Find<QListWidget>("buildingsList")->count(), 7);
  ASSERT_EQ(Find<QListWidget>("monstersList")->count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Find<QListWidget>("buildingsList")->item(i)->text(), QString::fromUtf8(buildings[i]));
    EXPECT_EQ(Find<QListWidget>("monstersList")->item(i)->text(), QString::fromUtf8(monsters[i]));
    EXPECT_TRUE(Find<QListWidget>("buildingsList")->item(i)->flags() & Qt::ItemIsUserCheckable);
  }
  const char* grounds[] = {"Прочее", "Камни", "Трава", "Песок"};
  // The tooltip, the button and the colour are all looked up by the same number k, so two swapped
  // buttons fail even if each is right in itself.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Ground(k)->toolTip(), QString::fromUtf8(grounds[k]));
    EXPECT_EQ(Ground(k)->cursor().shape(), Qt::PointingHandCursor);
    // The face shows the terrain's colour of the settings.
    EXPECT_EQ(Ground(k)->palette().color(QPalette::Window).rgb(),
              ToQRgb(Drawings().GroundColor(k)));
  }
  EXPECT_EQ(Find<PressArea>("markerPicker")->pixmap().size(), QSize(45, 45));
  // The road panel shows the view's drawing of it.
  EXPECT_EQ(Find<QLabel>("roadPanel")->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            Drawings().RoadPanel().convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowTest, TheMemoAndTheStatusBarFollowTheWindowSize) {
  StartWindow(QSize(1000, 700));
  // The last size is the tight one: 510 - 502 leaves 8 rows for the memo and the status bar
  // together, and the expected memo height is held at 0 when the bar needs more than that.
  const QSize sizes[] = {{1000, 700}, {745, 562}, {1920, 1080}, {400, 510}};
  for (const QSize& size : sizes) {
    window->resize(size);
    QCoreApplication::processEvents();
    const int statusHeight = Find<QStatusBar>("statusBar")->height();
    EXPECT_EQ(Find<QStatusBar>("statusBar")->geometry(),
              QRect(0, size.height() - statusHeight, size.width(), statusHeight));
    // The 66 is two panels of 32 and 2 pixels at the left edge. At a width of 1000 the first panel
    // starts at 2 and is 934 wide, the second starts at 936 and the third at 968, ending at 1000.
    EXPECT_EQ(StatusPanel(0)->width(), size.width() - 66) << size.width();
    EXPECT_EQ(StatusPanel(1)->width(), 32);
    EXPECT_EQ(StatusPanel(2)->width(), 32);
    // Side by side without overlapping, the last one ending at the window's right edge.
    const auto left = [this](int i) { return StatusPanel(i)->mapTo(window.get(), QPoint()).x(); };
    EXPECT_EQ(left(1), left(0) + size.width() - 66);
    EXPECT_EQ(left(2), left(1) + 32);
    EXPECT_EQ(left(2) + 32, size.width());
    EXPECT_EQ(StatusPanel(1)->alignment(), Qt::AlignCenter);
    // Mapped to the window because a widget's own position is relative to its parent, which need
    // not be the window.
    const QRect memo(Memo()->mapTo(window.get(), QPoint()), Memo()->size());
    EXPECT_EQ(memo, QRect(0, 502, 371, std::max(0, size.height() - 502 - statusHeight)));
    EXPECT_EQ(MainMap()->geometry(),
              QRect(kLeftColumn, 0, std::max(0, size.width() - kLeftColumn), size.height()));
    EXPECT_EQ(Shown().size(), size);
  }
  // The status bar lies over the map's lowest rows.
  window->resize(1000, 700);
  const QRect bar = Find<QStatusBar>("statusBar")->geometry();
  EXPECT_EQ(window->childAt(QPoint(800, bar.center().y()))->window(), window.get());
  // childAt returns the deepest widget, which may be a panel inside the status bar, so the bar
  // itself and its descendants are both accepted. The main map here would mean that the stacking
  // order is wrong.
  QWidget* top = window->childAt(QPoint(800, bar.center().y()));
  EXPECT_TRUE(top == Find<QStatusBar>("statusBar") ||
              Find<QStatusBar>("statusBar")->isAncestorOf(top));
}

TEST_F(WindowTest, EveryViewShowsThePlacesAndTheMapAtOnce) {
  auto map = std::make_unique<TMap>();
  for (int x = -30; x <= 30; ++x) {
    for (int y = -30; y <= 30; ++y) map->SetTerrain(x, y, 1 + (x * 7 + y * 3 + 100) % 3);
  }
  map->SetBuildings(2, 2, kPortal);
  std::string name;
  // The file has to be written before StartWindow, as the window opens the map.qdm of the test's
  // folder when it starts.
  ASSERT_FALSE(SaveToFile(*map, Path("map.qdm"), name).has_value());
  StartWindow(QSize(1200, 800));
  ExpectShowsTheDrawings("at start");
  Click(PixelOf(4, 6));
  ExpectShowsTheDrawings("after a click");
  Drag(PixelOf(4, 6), PixelOf(9, 2));
  ExpectShowsTheDrawings("after a drag");
  Key(Qt::Key_Down);
  ExpectShowsTheDrawings("after an arrow key");
  Wheel(PixelOf(0, 0), -1);
  ExpectShowsTheDrawings("after the wheel");
  YEdit()->setText(QStringLiteral("-25"));
  ExpectShowsTheDrawings("after typing");
  Click(QPoint(60, 60));
  ExpectShowsTheDrawings("after a press on the mini-map");
  // The overlay is moved by hand because its timer is off in the tests. A timer running between
  // the grab of the window and the fresh drawing could make the two differ by a frame.
  window->advanceOverlay();
  window->advanceOverlay();
  window->advanceOverlay();
  ExpectShowsTheDrawings("after ticks");
  window->resize(900, 650);
  ExpectShowsTheDrawings("after a resize");
}

TEST_F(WindowTest, AfterAnyEditEveryViewOfTheLayerShowsIt) {
  // Each inspector control at location (3, 3), seen by the views that show its layer: the main
  // map, the mini-map (barriers only from MiniDanger, 7 by default, on) and the road panel.
  struct Case {
    const char* what;
    std::function<void(WindowTest&)> edit;
    bool mainMap, miniMap, roadPanel;
  };
  // Makes an edit for the table below. The name and value are captured by copy, since the returned
  // function runs long after this call has ended.
  auto spin = [](const char* name, int value) {
    return [name, value](WindowTest& t) { t.Find<QSpinBox>(name)->setValue(value); };
  };
  auto check = [](const char* list, int item) {
    return [list, item](WindowTest& t) {
      t.Find<QListWidget>(list)->item(item)->setCheckState(Qt::Checked);
    };
  };
  // The flags are main map, mini-map and road panel, and they bind both ways: a true one fails
  // when the view stays the same, a false one when the location's pixels change there.
  const Case cases[] = {
      {"terrain", [](WindowTest& t) { t.Click(QPoint(10, 10), Qt::LeftButton, t.Ground(3)); }, true,
       true, true},
      {"buildings", check("buildingsList", 0), true, true, true},
      {"monsters", check("monstersList", 2), false, false, false},
      {"radiation", spin("radiationSpin", 9), true, false, false},
      {"barrier below MiniDanger", spin("barrierSpin", 6), false, false, false},
      {"barrier at MiniDanger", spin("barrierSpin", 7), true, true, false},
      {"barrier above MiniDanger", spin("barrierSpin", 12), true, true, false},
      {"highway", [](WindowTest& t) { t.Find<QCheckBox>("highwayCheck")->setChecked(true); }, false,
       true, false},
      {"road link",
       [](WindowTest& t) {
         // The click goes to the inspector, not to the label. The road panel stands at (144, 64)
         // in it and is 42 by 36, so (182, 82) is the panel's point (38, 18), halfway down near
         // its right edge.
         t.Click(QPoint(144 + 38, 64 + 18), Qt::LeftButton, t.Find<QWidget>("inspector"));
       },
       true, true, true},
      {"marker",
       [](WindowTest& t) {
         t.Click(QPoint(12 + 5, 5), Qt::LeftButton, t.Find<QWidget>("markerPicker"));
       },
       true, false, false},
      {"descriptions",
       [](WindowTest& t) {
         t.Memo()->setFocus();
         QTest::keyClicks(t.Memo(), QStringLiteral("x"));
         // Moving the focus away is what stores the typed line in the map; without it the edit
         // would still be only in the memo.
         t.MainMap()->setFocus();
       },
       false, false, false},
  };
  for (const Case& c : cases) {
    StartWindow(QSize(1000, 700));
    window->viewModel().setCurrent(3, 3);
    // Taken after setCurrent, so the marks of the selected location are in both pictures and do
    // not count as a change.
    const QImage before = Shown();
    // A deep copy, so that a later drawing into the view's own image cannot change this picture as
    // well.
    const QImage roadBefore = Drawings().RoadPanel().copy();
    c.edit(*this);
    const QImage after = Shown();
    const QPoint onMain = PixelOf(3, 3);
    // 20 by 20 pixels around the point of the location: for a point at (500, 300) these are
    // columns 490 to 509 and rows 290 to 309.
    const QRect square(onMain - QPoint(10, 10), QSize(20, 20));
    const GridPoint mini = MiniMapPixelOf(3, 3);
    auto differs = [&](const QRect& r) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
          if (before.pixel(x, y) != after.pixel(x, y)) return true;
        }
      }
      return false;
    };
    SCOPED_TRACE(c.what);
    EXPECT_EQ(differs(square), c.mainMap);
    EXPECT_EQ(differs(QRect(static_cast<int>(mini.x), static_cast<int>(mini.y), 1, 1)), c.miniMap);
    EXPECT_EQ(Drawings().RoadPanel() != roadBefore, c.roadPanel);
    // The checks above look only at the location itself. This one compares the two map views as a
    // whole, so stale pixels elsewhere are found too.
    ExpectShowsTheDrawings(c.what);
    window->document().setModified(false);
    // Each case has a window of its own. The edit was never saved, so the next case starts without
    // it and its own change is seen alone.
    window.reset();
  }
}

// Counts the paints of some widgets and the region each painted.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(std::initializer_list<QWidget*> widgets) {
    // Counting begins here, so paints still pending from earlier steps must be carried out before
    // the counter is made.
    for (QWidget* widget : widgets) widget->installEventFilter(this);
  }
  // value() gives 0, and an empty region below, for a widget that was not painted, without adding
  // an entry.
  int Paints(QWidget* widget) const { return counts_.value(widget); }
  QRegion Painted(QWidget* widget) const { return regions_.value(widget); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++counts_[watched];
      // The regions of successive paints are united, in the coordinates of the painted widget and
      // not of the window.
      regions_[watched] += static_cast<QPaintEvent*>(event)->region();
    }
    // False lets the event go on to the widget; true would swallow it and the widget would never
    // be drawn.
    return false;
  }

 private:
  QHash<QObject*, int> counts_;
  QHash<QObject*, QRegion> regions_;
};

TEST_F(WindowTest, AnEditOfOneLocationRepaintsOnlyWhatItChanged) {
  StartWindow(QSize(1000, 700));
  window->viewModel().setCurrent(3, 3);
  // Carries out the paints due from the start and from selecting (3, 3), so that the counter sees
  // only those of the edit.
  Shown();
  QWidget* mainMap = MainMap();
  QWidget* miniMap = Find<QWidget>("miniMap");
  const PaintCounter counter({mainMap, miniMap});
  // 12 is above the MiniDanger default of 7, so the mini-map has a pixel to change as well.
  Find<QSpinBox>("barrierSpin")->setValue(12);
  Shown();
  // The location's squares and what its icons reach of the neighbours: far less than the map.
  const QRect painted = counter.Painted(mainMap).boundingRect();
  EXPECT_FALSE(painted.isEmpty());
  // PixelOf gives window coordinates while the region is in those of the map widget, hence the
  // subtraction of its position.
  EXPECT_TRUE(painted.contains(PixelOf(3, 3) - mainMap->pos()));
  // The bound comes to 68 pixels each way, against a map several hundred pixels wide.
  EXPECT_LE(painted.width(), 20 + 2 * 16 + 16);
  EXPECT_LE(painted.height(), 20 + 2 * 16 + 16);
  // One pixel of the mini-map.
  const GridPoint mini = MiniMapPixelOf(3, 3);
  // The region must be equal, not merely contain the pixel. The panel's corner is subtracted
  // because a paint region is relative to its widget.
  EXPECT_EQ(counter.Painted(miniMap), QRegion(static_cast<int>(mini.x) - kMiniPanelLeft,
                                              static_cast<int>(mini.y) - kMiniPanelTop, 1, 1));
  // The other half of the test: the bounds above catch repainting too much, this catches
  // repainting too little, which would leave old pixels on the screen.
  ExpectShowsTheDrawings("after the edit");
}

TEST_F(WindowTest, ASettingsChangeRepaintsEachViewOnce) {
  StartWindow(QSize(1000, 700));
  Shown();
  QWidget* mainMap = MainMap();
  QWidget* miniMap = Find<QWidget>("miniMap");
  QWidget* roadPanel = Find<QWidget>("roadPanel");
  const PaintCounter counter({mainMap, miniMap, roadPanel});
  TMapParams changed = window->mapParams();
  changed.ColorRock = 0x123456;
  changed.ColorUnknow = 0x654321;
  // Flipped rather than set, so that the value changes whatever the default is.
  changed.ShowGrid = !changed.ShowGrid;
  changed.ShowMiniGrid = !changed.ShowMiniGrid;
  // Colours, both grids and the scale change in this one call, yet each view may be painted only
  // once. Repainting at once for each changed value, instead of asking for an update that Qt
  // merges, would raise the counts.
  window->applySettings(changed, Record().Scale + 1);
  Shown();
  EXPECT_EQ(counter.Paints(mainMap), 1);
  EXPECT_EQ(counter.Paints(miniMap), 1);
  EXPECT_EQ(counter.Paints(roadPanel), 1);
  // The whole map, but for the rows the status bar hides.
  EXPECT_EQ(counter.Painted(mainMap).boundingRect().width(), mainMap->width());
  ExpectShowsTheDrawings("after the settings changed");
}

TEST_F(WindowTest, TheSelectionSquaresAppearAtTheClickedLocation) {
  StartWindow(QSize(1200, 800));
  // Computed before the click and used after it as well, so the test relies on a click at (3, 2)
  // leaving the view where it is.
  const MapGeometry g = ComputeGeometry(State());
  // The blue centre of the top-left selection square of location (3, 2), on the window.
  const QPoint mark(static_cast<int>(kLeftColumn + g.Px(3) + 2), static_cast<int>(g.Py(2) + 2));
  const QRgb blue = kSelectionFill & 0xFFFFFFu;
  // Checked before the click too, so that the blue found afterwards can only come from the click.
  EXPECT_NE(Shown().pixel(mark) & 0xFFFFFFu, blue);
  Click(PixelOf(3, 2));
  EXPECT_EQ(Shown().pixel(mark) & 0xFFFFFFu, blue);
  // The location selected before is clean again.
  const QPoint before(static_cast<int>(kLeftColumn + g.Px(0) + 2), static_cast<int>(g.Py(0) + 2));
  EXPECT_NE(Shown().pixel(before) & 0xFFFFFFu, blue);
}

TEST_F(WindowTest, TheOverlayTicksOnlyWhileTheWindowIsShown) {
  StartWindow(QSize(1200, 800));
  EXPECT_FALSE(window->isAnimating()) << "switched off for the tests";
  window->setAnimated(true);
  EXPECT_TRUE(window->isAnimating());
  // Animation needs both the switch and a shown window: hiding stops it, and showing the window
  // again resumes it without another setAnimated.
  window->hide();
  EXPECT_FALSE(window->isAnimating());
  window->show();
  EXPECT_TRUE(window->isAnimating());
  window->setAnimated(false);
  EXPECT_FALSE(window->isAnimating());
  const std::int32_t before = Record().FrameCounter;
  window->advanceOverlay();
  window->advanceOverlay();
  // The expected value goes through NextFrameCounter twice instead of adding 2, so the test
  // follows whatever rule steps the counter. The two advances work although the animation is off.
  EXPECT_EQ(Record().FrameCounter, NextFrameCounter(NextFrameCounter(before)));
}

TEST_F(WindowTest, TheMainMapFillsLargeWindowsAroundTheViewCentre) {
  StartWindow(QSize(1200, 800));
  for (const QSize& size : {QSize(3840, 2160), QSize(4096, 4096)}) {
    window->resize(size);
    const QImage shown = Shown();
    ASSERT_EQ(shown.size(), size);
    // Taken again for each size, after the window has been resized and shown.
    const MapGeometry g = ComputeGeometry(State());
    // The view centre's square lies in the middle of the map area, the label margins aside.
    const QPoint centre = PixelOf(0, 0);
    EXPECT_LE(std::abs(centre.x() - (kLeftColumn + size.width()) / 2), g.S + kMarginLeft)
        << size.width();
    EXPECT_LE(std::abs(centre.y() - size.height() / 2), g.S + kMarginTop) << size.width();
    // Terrain reaches the far right and the lowest rows above the status bar.
    const int bottom = Find<QStatusBar>("statusBar")->geometry().top() - 2;
    // The far right near the top, the far right at the bottom and the left part at the bottom. The
    // plain button face colour at any of them means that the drawing ended short of the widget's
    // edge.
    for (const QPoint p : {QPoint(size.width() - 2, 100), QPoint(size.width() - 2, bottom),
                           QPoint(kLeftColumn + 40, bottom)}) {
      EXPECT_NE(shown.pixel(p) & 0xFFFFFFu, kButtonFace & 0xFFFFFFu)
          << size.width() << " at " << p.x() << "," << p.y();
    }
  }
}

TEST_F(WindowTest, TinyAndHugeWindowsStillWork) {
  StartWindow(QSize(1200, 800));
  // One window goes through all the sizes in turn, so each starts from the state the last one
  // left, including the jump from 5000 by 3000 down to a few pixels.
  for (const QSize& size : {QSize(100, 100), QSize(5000, 3000), QSize(372, 30), QSize(1, 1)}) {
    window->resize(size);
    // Lets the resize be handled before the tick and the click, so that both meet the new size.
    QCoreApplication::processEvents();
    window->advanceOverlay();
    // The last pixel inside the window: (99, 99) for the first size and (0, 0) for 1 by 1.
    Click(QPoint(size.width() - 1, size.height() - 1));
    // Equality also shows that nothing in the layout forces a minimum size on the window.
    EXPECT_EQ(Shown().size(), size);
  }
}

}  // namespace
}  // namespace veldmap::ui::testing
