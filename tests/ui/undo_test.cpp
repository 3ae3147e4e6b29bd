// The history of the map: every edit and merge a step that the undo and redo buttons and keys
// take back and make again, the modified state following it, and saving without a dialog.
#include <QUndoStack>

#include "model/mapcontent.h"
#include "support/samplemap.h"
#include "text/cp1251.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class UndoTest : public WindowFixture {
 public:
  QString Q(const char* utf8) const { return QString::fromUtf8(utf8); }
  QToolButton* UndoButton() const { return ToolButton("undoButton"); }
  QToolButton* RedoButton() const { return ToolButton("redoButton"); }
  const QUndoStack& History() const { return window->document().history(); }
  LocationContent At(std::int32_t x, std::int32_t y) const { return ContentAt(Map(), x, y); }
  void ClickUndo() { Click(QPoint(12, 12), Qt::LeftButton, UndoButton()); }
  void ClickRedo() { Click(QPoint(12, 12), Qt::LeftButton, RedoButton()); }
  // A key pressed with Ctrl (and Shift) while `widget` has the focus.
  void CtrlKey(QWidget* widget, Qt::Key key, bool shift = false) {
    widget->setFocus();
    QTest::keyClick(widget, key,
                    Qt::ControlModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier));
  }
  // Types lines at the end of the memo and leaves it, which stores them.
  void TypeLines(const QStringList& lines) {
    Memo()->setFocus();
    Memo()->moveCursor(QTextCursor::End);
    for (const QString& line : lines) {
      test::TypeText(Memo(), line);
      QTest::keyClick(Memo(), Qt::Key_Return);
    }
    MainMap()->setFocus();
  }
  // Writes `map` as a map file of the test's folder.
  void WriteMap(const TMap& map, const std::string& name) {
    std::string saved;
    ASSERT_FALSE(SaveToFile(const_cast<TMap&>(map), Path(name), saved).has_value());
  }
};

TEST_F(UndoTest, EveryKindOfEditIsOneStepTakenBackAndMadeAgain) {
  struct Case {
    const char* name;  // the step's name in the tooltips
    std::function<void(UndoTest&)> edit;
  };
  const Case cases[] = {
      {"рельеф", [](UndoTest& t) { t.Click(QPoint(10, 10), Qt::LeftButton, t.Ground(3)); }},
      {"здания",
       [](UndoTest& t) {
         t.Find<QListWidget>("buildingsList")->item(0)->setCheckState(Qt::Checked);
       }},
      {"монстры",
       [](UndoTest& t) {
         t.Find<QListWidget>("monstersList")->item(2)->setCheckState(Qt::Checked);
       }},
      {"радиация", [](UndoTest& t) { t.Find<QSpinBox>("radiationSpin")->setValue(9); }},
      {"заслон", [](UndoTest& t) { t.Find<QSpinBox>("barrierSpin")->setValue(12); }},
      {"шоссе", [](UndoTest& t) { t.Find<QCheckBox>("highwayCheck")->setChecked(true); }},
      {"дороги",
       [](UndoTest& t) {
         t.Click(QPoint(144 + 38, 64 + 18), Qt::LeftButton, t.Find<QWidget>("inspector"));
       }},
      {"метка",
       [](UndoTest& t) {
         t.Click(QPoint(12 + 5, 5), Qt::LeftButton, t.Find<QWidget>("markerPicker"));
       }},
      {"описание",
       [](UndoTest& t) {
         t.TypeLines({QStringLiteral("first"), QStringLiteral("second")});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWindow(QSize(1000, 700));
    window->viewModel().setCurrent(3, 3);
    const LocationContent before = At(3, 3);
    c.edit(*this);
    const LocationContent after = At(3, 3);
    ASSERT_NE(after, before);
    EXPECT_EQ(History().count(), 1);
    EXPECT_TRUE(window->document().isModified());
    EXPECT_TRUE(UndoButton()->isEnabled());
    EXPECT_FALSE(RedoButton()->isEnabled());
    EXPECT_EQ(UndoButton()->toolTip(), Q("Отменить: ") + Q(c.name) + Q(" [3/3]"));

    ClickUndo();
    EXPECT_EQ(At(3, 3), before);
    EXPECT_FALSE(window->document().isModified());
    EXPECT_FALSE(UndoButton()->isEnabled());
    EXPECT_TRUE(RedoButton()->isEnabled());
    EXPECT_EQ(RedoButton()->toolTip(), Q("Повторить: ") + Q(c.name) + Q(" [3/3]"));

    ClickRedo();
    EXPECT_EQ(At(3, 3), after);
    EXPECT_TRUE(window->document().isModified());
    // The inspector and the memo show the location as it is now, and so does every view.
    EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), Map().GetRadiation(3, 3));
    EXPECT_EQ(Find<QSpinBox>("barrierSpin")->value(), Map().GetBarrier(3, 3));
    EXPECT_EQ(Find<QCheckBox>("highwayCheck")->isChecked(), Map().GetRoads(3, 3) >= kHighwayBit);
    EXPECT_EQ(Memo()->toPlainText().isEmpty(), Map().Descriptions(3, 3).empty());
    EXPECT_EQ(History().count(), 1);
    window->document().setModified(false);
    window.reset();
  }
}

TEST_F(UndoTest, ASpinBoxHeldAtOneLocationIsOneStep) {
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  auto* spin = Find<QSpinBox>("radiationSpin");
  for (int i = 0; i < 20; ++i) QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(Map().GetRadiation(3, 3), 20);
  EXPECT_EQ(History().count(), 1);
  // Another spin box, or the same one at another location, is a step of its own.
  QTest::keyClick(Find<QSpinBox>("barrierSpin"), Qt::Key_Up);
  window->viewModel().setCurrent(4, 3);
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(History().count(), 3);
  ClickUndo();
  ClickUndo();
  ClickUndo();
  EXPECT_EQ(Map().GetRadiation(3, 3), 0);
  EXPECT_EQ(Map().GetRadiation(4, 3), 0);
  EXPECT_FALSE(window->document().isModified());
  window.reset();
  // Turned up and back down again: no step is left.
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  spin = Find<QSpinBox>("radiationSpin");
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(History().count(), 0);
  EXPECT_FALSE(window->document().isModified());
}

TEST_F(UndoTest, TheLinesStoredFromTheMemoAreOneStep) {
  auto map = std::make_unique<TMap>();
  map->Descriptions(3, 3).Assign({"old"});
  WriteMap(*map, "map.qdm");
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  TypeLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
  EXPECT_EQ(History().count(), 1);
  EXPECT_EQ(Map().Descriptions(3, 3).size(), 4u);
  ClickUndo();
  EXPECT_EQ(Map().Descriptions(3, 3).Lines(), std::vector<std::string>{"old"});
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("old\n"));
  ClickRedo();
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("old\none\ntwo\nthree\n"));
}

TEST_F(UndoTest, AMergeIsOneStepAndUndoingItLeavesTheViewWhereItIs) {
  auto other = std::make_unique<TMap>();
  other->SetTerrain(5, 6, kTerrainGrass);
  other->SetBuildings(5, 6, kPortal);
  other->Descriptions(5, 6).Assign({"[40/41]"});
  other->SetRadiation(-20, 30, 7);
  WriteMap(*other, "other.qdm");
  StartWindow();
  SetView(50, 50, 51, 52);
  platform.dialogScripts.push_back([](QDialog&) { return QDialog::Accepted; });
  platform.openAnswers.push_back({QString::fromStdString(Path("other.qdm"))});
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("mergeButton"));
  ASSERT_EQ(Map().GetRadiation(-20, 30), 7);
  ASSERT_EQ(Map().PortalCount(), 1);
  EXPECT_EQ(History().count(), 1);
  EXPECT_EQ(UndoButton()->toolTip(), Q("Отменить: наложение карт"));
  auto merged = std::make_unique<TMap>();
  CopyContent(Map(), *merged);

  ClickUndo();
  EXPECT_TRUE(HoldsNothing(Map()));
  EXPECT_EQ(Map().PortalCount(), 0);
  EXPECT_FALSE(window->document().isModified());
  EXPECT_EQ(RedoButton()->toolTip(), Q("Повторить: наложение карт"));
  EXPECT_EQ(Record().ViewX, 50);
  EXPECT_EQ(Record().CurrentY, 52);

  ClickRedo();
  EXPECT_TRUE(SameContent(Map(), *merged));
  EXPECT_EQ(Map().PortalCount(), 1);
  EXPECT_EQ(Record().ViewY, 50);

  // A merge that changes nothing is no step.
  window->document().merge({Path("other.qdm")}, TMergeOptions{});
  EXPECT_EQ(History().count(), 1);
}

// Merges that change every location, one after the other: the history keeps within its memory
// by dropping the oldest, and what it keeps still goes back step by step.
TEST_F(UndoTest, TheHistoryDropsTheOldestStepsBeyondItsMemory) {
  auto map = std::make_unique<TMap>();
  veldmap::test::FillSampleMap(*map);
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) map->SetRadiation(x, y, 1);
  }
  WriteMap(*map, "one.qdm");
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) map->SetRadiation(x, y, 2);
  }
  WriteMap(*map, "two.qdm");
  StartWindow();
  TMergeOptions options;
  options.RadiationPolicy = LevelPolicy::kNew;
  const int merges = 8;
  for (int i = 1; i <= merges; ++i) {
    window->document().merge({Path(i % 2 == 1 ? "one.qdm" : "two.qdm")}, options);
    EXPECT_LE(window->document().historyBytes(), MapDocument::kHistoryLimit) << i;
  }
  const int kept = History().count();
  EXPECT_LT(kept, merges);
  EXPECT_GE(kept, 3) << "a merge of radiation alone keeps far less than the bound";
  EXPECT_EQ(History().index(), kept);
  for (int i = 0; i < kept; ++i) ClickUndo();
  EXPECT_FALSE(UndoButton()->isEnabled());
  // Back where the oldest step kept began: after merge number `merges - kept`.
  EXPECT_EQ(Map().GetRadiation(0, 0), (merges - kept) % 2 == 1 ? 1 : 2);
  EXPECT_EQ(Map().GetRadiation(179, -179), (merges - kept) % 2 == 1 ? 1 : 2);
  // The state the map was opened in is gone from the history: the map stays modified.
  EXPECT_TRUE(window->document().isModified());
  for (int i = 0; i < kept; ++i) ClickRedo();
  EXPECT_EQ(Map().GetRadiation(0, 0), 2);
}

TEST_F(UndoTest, ModifiedFollowsTheHistory) {
  StartWindow();
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("[*]")));
  window->viewModel().setCurrent(3, 3);
  Find<QSpinBox>("barrierSpin")->setValue(4);
  EXPECT_TRUE(window->isWindowModified());
  // Saved here: undoing leaves a map that differs from its file, redoing comes back to it.
  QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(window->isWindowModified());
  Find<QCheckBox>("highwayCheck")->setChecked(true);
  EXPECT_TRUE(window->document().isModified());
  ClickUndo();
  EXPECT_FALSE(window->document().isModified());
  EXPECT_FALSE(window->isWindowModified());
  ClickUndo();
  EXPECT_TRUE(window->document().isModified());
  ClickRedo();
  EXPECT_FALSE(window->document().isModified());
  // Undone back to the state saved, closing asks nothing.
  Find<QListWidget>("monstersList")->item(0)->setCheckState(Qt::Checked);
  ClickUndo();
  platform.calls.clear();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(platform.CallsOf("question").empty());
}

TEST_F(UndoTest, OpeningBeginsAFreshHistory) {
  auto other = std::make_unique<TMap>();
  other->SetRadiation(1, 1, 3);
  WriteMap(*other, "other.qdm");
  StartWindow();
  Find<QSpinBox>("barrierSpin")->setValue(4);
  platform.answers.push_back(Answer::kNo);
  platform.openAnswers.push_back({QString::fromStdString(Path("other.qdm"))});
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("openButton"));
  ASSERT_EQ(Map().GetRadiation(1, 1), 3);
  EXPECT_EQ(History().count(), 0);
  EXPECT_FALSE(UndoButton()->isEnabled());
  EXPECT_FALSE(window->isWindowModified());
}

TEST_F(UndoTest, TheKeysUndoTheTextOfAFocusedBoxAndTheMapElsewhere) {
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  Find<QListWidget>("buildingsList")->item(0)->setCheckState(Qt::Checked);
  ASSERT_EQ(History().count(), 1);

  // The memo: Ctrl+Z takes back the typing, Ctrl+Y makes it again; the map keeps its step.
  Memo()->setFocus();
  test::TypeText(Memo(), QStringLiteral("abc"));
  CtrlKey(Memo(), Qt::Key_Z);
  EXPECT_EQ(Memo()->toPlainText(), QString());
  CtrlKey(Memo(), Qt::Key_Y);
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("abc"));
  CtrlKey(Memo(), Qt::Key_Z);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), kDome);

  // A coordinate box.
  QLineEdit* x = XEdit();
  x->setFocus();
  x->selectAll();
  QTest::keyClicks(x, QStringLiteral("1"));
  CtrlKey(x, Qt::Key_Z);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), kDome);

  // A spin box: its text goes back, and with it the value, which leaves no step of its own.
  window->viewModel().setCurrent(3, 3);
  auto* spin = Find<QSpinBox>("radiationSpin");
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, QStringLiteral("7"));
  ASSERT_EQ(Map().GetRadiation(3, 3), 7);
  CtrlKey(spin, Qt::Key_Z);
  EXPECT_EQ(Map().GetRadiation(3, 3), 0);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), kDome);
  EXPECT_EQ(History().count(), 1);

  // The map has the focus: the keys take the map's steps.
  CtrlKey(MainMap(), Qt::Key_Z);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), 0);
  CtrlKey(MainMap(), Qt::Key_Y);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), kDome);
  CtrlKey(MainMap(), Qt::Key_Z);
  CtrlKey(MainMap(), Qt::Key_Z, true);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), kDome);
  // And so do they with a list focused.
  CtrlKey(Find<QListWidget>("monstersList"), Qt::Key_Z);
  EXPECT_EQ(Map().HasBuildings(3, 3, kDome), 0);
}

TEST_F(UndoTest, TheButtonsSitRightOfTheInformationButton) {
  StartWindow();
  struct Case {
    QToolButton* button;
    QRect place;
    const char* tip;
  };
  const Case cases[] = {{UndoButton(), {291, 0, 24, 24}, "Отменить"},
                        {RedoButton(), {315, 0, 24, 24}, "Повторить"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.button->geometry(), c.place);
    EXPECT_EQ(c.button->toolTip(), Q(c.tip));
    EXPECT_FALSE(c.button->isEnabled());
    EXPECT_FALSE(c.button->icon().pixmap(16, 16).toImage().isNull());
    EXPECT_EQ(window->childAt(c.place.center()), c.button);
  }
  // The row's spacing: as far from the information button as it is from the settings button.
  const QRect info = ToolButton("infoButton")->geometry();
  EXPECT_EQ(UndoButton()->x() - info.right(),
            info.x() - ToolButton("settingsButton")->geometry().right());
}

TEST_F(UndoTest, AStepTakenMakesItsLocationCurrentAndBringsItIntoView) {
  StartWindow(QSize(1200, 800));
  window->viewModel().setCurrent(3, 3);
  Find<QSpinBox>("radiationSpin")->setValue(5);
  // Elsewhere on the main map: the location becomes current, the view stays.
  SetView(0, 0, 8, -4);
  ClickUndo();
  EXPECT_EQ(Record().CurrentX, 3);
  EXPECT_EQ(Record().CurrentY, 3);
  EXPECT_EQ(Record().ViewX, 0);
  EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), 0);
  // Far away: the view moves to it.
  SetView(120, -100, 120, -100);
  ClickRedo();
  EXPECT_EQ(Record().CurrentX, 3);
  EXPECT_EQ(Record().ViewX, 3);
  EXPECT_EQ(Record().ViewY, 3);
  EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), 5);
}

TEST_F(UndoTest, CtrlSSavesToTheMapFileWithoutADialog) {
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  Find<QSpinBox>("barrierSpin")->setValue(9);
  platform.calls.clear();
  QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_FALSE(window->document().isModified());
  const OpenedMap saved = OpenMap(Path("map.qdm"), TMergeOptions{});
  ASSERT_NE(saved.map, nullptr);
  EXPECT_EQ(saved.map->GetBarrier(3, 3), 9);
  // Ctrl+Shift+S asks for the name.
  QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(platform.CallsOf("save").size(), 1u);
}

TEST_F(UndoTest, CtrlSWhileTypingSavesTheLinesAndTheTypingGoesOn) {
  StartWindow();
  window->viewModel().setCurrent(3, 3);
  Click({20, 10}, Qt::LeftButton, Memo()->viewport());
  ASSERT_TRUE(Memo()->hasFocus());
  test::TypeText(Memo(), QString::fromUtf8("шахта"));
  QTest::keyClick(Memo(), Qt::Key_S, Qt::ControlModifier);
  // Saved with the lines typed so far...
  EXPECT_FALSE(window->document().isModified());
  const OpenedMap saved = OpenMap(Path("map.qdm"), TMergeOptions{});
  ASSERT_NE(saved.map, nullptr);
  EXPECT_EQ(saved.map->Descriptions(3, 3).Lines(), std::vector<std::string>{Utf8ToCp1251("шахта")});
  // ...and the memo still has the focus, its colour and its cursor at the end of the text.
  EXPECT_TRUE(Memo()->hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), Memo());
  EXPECT_EQ(Memo()->palette().color(QPalette::Base), QColor(Qt::white));
  test::TypeText(Memo(), QString::fromUtf8(" урана"));
  EXPECT_EQ(Memo()->toPlainText(), QString::fromUtf8("шахта урана"));
  // Leaving the memo stores the rest, as any edit.
  Click(PixelOf(0, 0));
  EXPECT_EQ(Map().Descriptions(3, 3).Lines(),
            std::vector<std::string>{Utf8ToCp1251("шахта урана")});
  EXPECT_TRUE(window->document().isModified());
}

}  // namespace
}  // namespace veldmap::ui::testing
