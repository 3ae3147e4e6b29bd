// The window's outer frame: start-up from a folder, the file commands and closing.
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "io/fileio.h"
#include "support/testfiles.h"
#include "text/cp1251.h"
#include "ui/exportdialog.h"
#include "ui/mergedialog.h"
#include "ui/recentmaps.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

namespace fs = std::filesystem;

// The file dialogs' filters as Qt writes them: each pattern once, every word Russian.
const char* const kOpenFilter = "Карты (*.qd* *.xml);;Все файлы (*)";
const char* const kMergeFilter = "Карты (*.qd*);;Все файлы (*)";
const char* const kSaveFilter = "Карты (*.qd*);;Все файлы (*)";

class ShellTest : public WindowFixture {
 protected:
  // Writes a native map file whose only content is terrain `terrain` at (x, y).
  void WriteMap(const std::string& name, std::int32_t x, std::int32_t y, int terrain) {
    auto map = std::make_unique<TMap>();
    map->SetTerrain(x, y, terrain);
    std::string fileName;
    ASSERT_FALSE(SaveToFile(*map, Path(name), fileName).has_value());
  }
  void WriteSettings(const TConfig& config) {
    ASSERT_FALSE(WriteConfig(Path("config.cfg"), config).has_value());
  }
  // The settings of a first run in the test's folder.
  TConfig DefaultSettings() {
    TConfig config;
    SetDefaultParams(config.MapParams);
    config.MapParams.ProgramDir = Folder().toStdString();
    config.MapParams.FileName = Path("map.qdm");
    return config;
  }
  TConfig ReadSettings() {
    TConfig config;
    EXPECT_FALSE(ReadConfig(Path("config.cfg"), config).has_value());
    return config;
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  QString Q(const char* utf8) const { return QString::fromUtf8(utf8); }
  QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

  // Drags `data` over the window and drops it there with `modifiers` held, as a file manager
  // does; true when the window accepted the drag.
  bool Drop(const QMimeData& data, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint pos(900, 500);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window.get(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }
  static void SetFiles(QMimeData& data, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
  }

  // Closes the window as its close button does; true when it closed.
  bool CloseWindow() { return window->close(); }

  // An XML map with rocks at (3, 4).
  void WriteXmlMap(const std::string& name) {
    veldmap::test::WriteBytes(
        Path(name),
        "<?xml version=\"1.0\"?><map><terrain><t type=\"2\"><o x=\"3\" y=\"4\"/>"
        "</t></terrain></map>");
  }
  // A native map file cut short inside its radiation section: terrain at (3, 4) was read.
  void WriteCutMap(const std::string& name) {
    auto map = std::make_unique<TMap>();
    map->SetTerrain(3, 4, kTerrainRocks);
    map->SetRadiation(-100, 100, 7);
    std::string ignored;
    ASSERT_FALSE(SaveToFile(*map, Path("whole.qdm"), ignored).has_value());
    const std::string bytes = veldmap::test::ReadBytes(Path("whole.qdm"));
    // The sections after the radiation, as an empty map has them: buildings, roads, markers and
    // descriptions.
    const std::size_t radiationEnd = bytes.size() - (1024 + 2037 + 64 + 8);
    veldmap::test::WriteBytes(Path(name), bytes.substr(0, radiationEnd - 1));
  }
  // What the player is told of the file `name` written by WriteCutMap.
  QString CutMessage(const std::string& name) const {
    return Q("Файл ") + QPath(name) +
           Q(" обрезан: карта загружена не полностью; прочитаны разделы: рельеф, монстры и "
             "заслоны");
  }
  // The window's title as it stands: the caption, the file a save writes, the mark.
  QString Title(const QString& file) const {
    return window->caption() + Q(" — ") + file + QStringLiteral("[*]");
  }
};

TEST_F(ShellTest, StartsInAnEmptyFolderWithAnEmptyMapAndDefaultSettings) {
  StartWindow();
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  EXPECT_EQ(window->mapParams().ProgramDir, Folder().toStdString());
  EXPECT_EQ(Record().Scale, 20);
  TMapParams defaults;
  SetDefaultParams(defaults);
  defaults.ProgramDir = window->mapParams().ProgramDir;
  defaults.FileName = window->document().fileName();
  EXPECT_EQ(window->mapParams(), defaults);
  window->setAnimated(true);
  EXPECT_TRUE(window->isAnimating()) << "the overlay ticks while the window is shown";
  EXPECT_TRUE(window->mergeOptions().OptimizeRoads);
  EXPECT_EQ(window->mergeOptions().TerrainPolicy, TerrainPolicy::kOld);

  // Closing asks nothing and writes the settings, with no map file.
  EXPECT_TRUE(CloseWindow());
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_TRUE(Exists("config.cfg"));
  EXPECT_FALSE(Exists("map.qdm"));
}

TEST_F(ShellTest, StartsWithTheMapAndSettingsOfTheFolderAtTheMarkedLocation) {
  WriteMap("map.qdm", 12, -30, kTerrainSand);
  TConfig config = DefaultSettings();
  config.Scale = 25;
  config.CurrentX = 3;
  config.CurrentY = 4;
  config.MarkerX = 12;
  config.MarkerY = -30;
  config.MapParams.ColorRock = 0x123456;
  WriteSettings(config);
  StartWindow();
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_EQ(Map().GetTerrain(12, -30), kTerrainSand);
  EXPECT_FALSE(Modified());
  EXPECT_EQ(Record().Scale, 25);
  EXPECT_EQ(window->mapParams().ColorRock, 0x123456);
  EXPECT_EQ(Drawings().GroundColor(1), 0x123456) << "the ground buttons take the colours";
  // The marked location replaces the current one and becomes the view centre.
  EXPECT_EQ(Record().CurrentX, 12);
  EXPECT_EQ(Record().CurrentY, -30);
  EXPECT_EQ(Record().ViewX, 12);
  EXPECT_EQ(Record().ViewY, -30);
  EXPECT_EQ(XEdit()->text(), QStringLiteral("12"));

  // The settings written at close carry the places of the run.
  window->viewModel().setCurrent(7, Record().CurrentY);
  window->viewModel().setMarker(-8, Record().MarkerY);
  EXPECT_TRUE(CloseWindow());
  const TConfig written = ReadSettings();
  EXPECT_EQ(written.CurrentX, 7);
  EXPECT_EQ(written.CurrentY, -30);
  EXPECT_EQ(written.MarkerX, -8);
  EXPECT_EQ(written.Scale, 25);
}

TEST_F(ShellTest, AHiddenWindowShowsWhatIsCurrentWhenShownWhateverTheTicksDid) {
  WriteMap("map.qdm", 0, 0, kTerrainSand);
  window = std::make_unique<MainWindow>(platform);
  EXPECT_FALSE(window->isAnimating()) << "a hidden window does not tick";
  window->setAnimated(false);
  // Ticks before the first show: the overlay is painted with the map, never into it.
  window->advanceOverlay();
  window->advanceOverlay();
  window->resize(900, 600);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QImage first = Shown();
  EXPECT_EQ(first.size(), QSize(900, 600));
  window->update();
  EXPECT_EQ(Shown(), first) << "a repaint shows the same picture";

  // A move made while hidden shows at the next show: the selection squares of (40, 0).
  window->hide();
  window->advanceOverlay();
  XEdit()->setText(QStringLiteral("40"));
  EXPECT_EQ(Record().CurrentX, 40);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const MapGeometry g = ComputeGeometry(State());
  const QPoint mark(static_cast<int>(kLeftColumn + g.Px(40) + 2), static_cast<int>(g.Py(0) + 2));
  EXPECT_EQ(Shown().pixel(mark) & 0xFFFFFFu, kSelectionFill & 0xFFFFFFu);
  const QImage again = Shown();
  window->update();
  EXPECT_EQ(Shown(), again);
}

TEST_F(ShellTest, AMapNamedOnTheCommandLineTakesTheSettingsPlace) {
  struct Case {
    const char* name;
    std::string bytes;   // empty: no such file
    int terrainAt55;     // what the map shows at (5, 5)
    const char* saveTo;  // the map file afterwards
    bool message;
  };
  const Case cases[] = {
      {"named.qdm", "native", kTerrainGrass, "named.qdm", false},
      {"new.qdm", "", 0, "new.qdm", false},
      {"junk.qdm", "junk", kTerrainRocks, "map.qdm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap("map.qdm", 5, 5, kTerrainRocks);
    if (std::string(c.bytes) == "native") {
      WriteMap(c.name, 5, 5, kTerrainGrass);
    } else if (!c.bytes.empty()) {
      veldmap::test::WriteBytes(Path(c.name), c.bytes);
    }
    StartWindow(QSize(1200, 800), QPath(c.name));
    EXPECT_EQ(Map().GetTerrain(5, 5), c.terrainAt55);
    EXPECT_EQ(window->document().fileName(), Path(c.saveTo));
    EXPECT_EQ(platform.Messages().size(), c.message ? 1u : 0u);
    EXPECT_FALSE(Modified());
    window.reset();
    platform.calls.clear();
  }
}

TEST_F(ShellTest, OpenedAndSavedMapsLeadTheRecentMaps) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("other.qdm", 6, 6, kTerrainGrass);
  StartWindow();
  platform.openAnswers.push_back({QPath("other.qdm")});
  window->openMap();
  EXPECT_EQ(RecentMaps().paths().value(0), QPath("other.qdm"));
  platform.saveAnswers.push_back(QPath("saved.qdm"));
  window->saveMap();
  EXPECT_EQ(RecentMaps().paths().value(0), QPath("saved.qdm"));
  EXPECT_EQ(RecentMaps().paths().value(1), QPath("other.qdm"));
  // A file that holds no map does not join the list.
  veldmap::test::WriteBytes(Path("junk.qdm"), "junk");
  platform.openAnswers.push_back({QPath("junk.qdm")});
  window->openMap();
  EXPECT_EQ(RecentMaps().paths().value(0), QPath("saved.qdm"));
  // The open button offers them when held.
  EXPECT_EQ(ToolButton("openButton")->popupMode(), QToolButton::DelayedPopup);
  ASSERT_NE(ToolButton("openButton")->menu(), nullptr);
}

// A right click on the open button lists the recent maps, newest first; the one chosen opens,
// once, and leads the list.
TEST_F(ShellTest, ARightClickOnTheOpenButtonOpensARecentMap) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("a.qdm", 6, 6, kTerrainGrass);
  WriteMap("b.qdm", 7, 7, kTerrainSand);
  StartWindow();
  RecentMaps().add(QPath("a.qdm"));
  RecentMaps().add(QPath("b.qdm"));
  QStringList shown;
  platform.menuScripts.push_back([&shown](QMenu& menu) -> QAction* {
    for (QAction* action : menu.actions()) shown.push_back(action->text());
    return menu.actions().value(1);
  });
  QToolButton* open = ToolButton("openButton");
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), open->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(open, &click);
  EXPECT_EQ(shown, (QStringList{QDir::toNativeSeparators(QPath("b.qdm")),
                                QDir::toNativeSeparators(QPath("a.qdm"))}));
  EXPECT_EQ(platform.CallsOf("menu").size(), 1u);
  EXPECT_EQ(window->document().fileName(), Path("a.qdm"));
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainGrass);
  EXPECT_EQ(RecentMaps().paths().value(0), QPath("a.qdm"));
  // With nothing to list, no menu at all.
  QSettings().remove(QStringLiteral("recentMaps"));
  QApplication::sendEvent(open, &click);
  EXPECT_EQ(platform.CallsOf("menu").size(), 1u);
}

TEST_F(ShellTest, TheSettingsMayNameAnotherMapFile) {
  fs::create_directory(Path("maps"));
  WriteMap("maps/world.qdm", 1, 1, kTerrainRocks);
  TConfig config = DefaultSettings();
  config.MapParams.FileName = Path("maps/world.qdm");
  WriteSettings(config);
  StartWindow();
  EXPECT_EQ(Map().GetTerrain(1, 1), kTerrainRocks);
  EXPECT_EQ(window->document().fileName(), Path("maps/world.qdm"));
}

TEST_F(ShellTest, HostileSettingsStartAWorkingWindow) {
  struct Case {
    std::int32_t coordinate;
    std::int32_t scale;
    std::int32_t color;
  };
  const Case cases[] = {
      {2000000000, 1, -1},       {-2000000000, 7, -1}, {-1000, 1000, 0x7FFFFFFF},
      {180, 0, -2147483647 - 1}, {-180, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinate);
    TConfig config = DefaultSettings();
    config.Scale = c.scale;
    config.CurrentX = config.CurrentY = c.coordinate;
    config.MarkerX = config.MarkerY = c.coordinate;
    config.MapParams.ColorRock = config.MapParams.ColorGrid = config.MapParams.FrameColor = c.color;
    WriteSettings(config);
    // What the settings reader makes of the file (it cuts long values).
    TConfig read = DefaultSettings();
    ASSERT_FALSE(ReadConfig(Path("config.cfg"), read).has_value());
    const std::int32_t expected = std::clamp(read.MarkerX, -179, 180);
    StartWindow();
    EXPECT_TRUE(platform.Messages().empty());
    EXPECT_EQ(Record().CurrentX, expected);
    EXPECT_EQ(Record().CurrentY, expected);
    EXPECT_EQ(Record().MarkerX, read.MarkerX) << "the mark is kept as it was read";
    Click(QPoint(800, 400));
    Click(QPoint(100, 100));
    Key(Qt::Key_Up);
    window->advanceOverlay();
    // A mark far outside the world is reached clamped.
    window->viewModel().setMarker(c.coordinate, -c.coordinate / 2);
    window->goToMarker();
    EXPECT_EQ(Record().CurrentX, std::clamp(c.coordinate, -179, 180));
    EXPECT_EQ(Record().CurrentY, std::clamp(-c.coordinate / 2, -179, 180));
    window->advanceOverlay();
    window->document().setModified(false);
    EXPECT_TRUE(CloseWindow());
    const std::string written = veldmap::test::ReadBytes(Path("config.cfg"));
    EXPECT_NE(written.find("MarkerX=" + std::to_string(c.coordinate) + "\r\n"), std::string::npos)
        << written;
    window.reset();
  }
}

TEST_F(ShellTest, ASettingsValueThatIsNoNumberIsReported) {
  veldmap::test::WriteBytes(Path("config.cfg"), "Scale=big\r\nMarkerX=5\r\n");
  StartWindow();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0],
            Q("В файле настроек ") + QPath("config.cfg") +
                Q(" неверное значение, взято значение по умолчанию: строка 1 (Scale)."));
  EXPECT_EQ(Record().Scale, 20);
  EXPECT_EQ(Record().MarkerX, 5) << "the line after the bad one was read";
}

TEST_F(ShellTest, AMapFileOfNoKnownKindIsReportedAndLeavesAnEmptyMap) {
  veldmap::test::WriteBytes(Path("map.qdm"), "PK\x03\x04 not a map at all");
  StartWindow();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0], Q("Файл ") + QPath("map.qdm") + Q(" непонятного формата"));
  EXPECT_FALSE(Modified());
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
}

TEST_F(ShellTest, ATruncatedMapFileIsReportedAndWhatWasReadStays) {
  auto map = std::make_unique<TMap>();
  for (int x = -179; x <= 179; ++x) {
    for (int y = -179; y <= 179; ++y) map->SetTerrain(x, y, 1 + (x + y + 400) % 3);
  }
  std::string fileName;
  ASSERT_FALSE(SaveToFile(*map, Path("whole.qdm"), fileName).has_value());
  const std::string bytes = veldmap::test::ReadBytes(Path("whole.qdm"));
  veldmap::test::WriteBytes(Path("map.qdm"), bytes.substr(0, bytes.size() / 2));
  StartWindow();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0], Q("Файл ") + QPath("map.qdm") +
                                        Q(" обрезан: карта загружена не полностью; прочитаны "
                                          "разделы: нет"));
  EXPECT_FALSE(Modified());
  EXPECT_EQ(Map().GetTerrain(-179, -179), map->GetTerrain(-179, -179));
  EXPECT_EQ(window->document().fileName(), "");
}

TEST_F(ShellTest, AFolderNamedLikeTheMapFileIsNoMap) {
  fs::create_directory(Path("map.qdm"));
  StartWindow();
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(CloseWindow());
  EXPECT_TRUE(Exists("config.cfg"));
}

TEST_F(ShellTest, OpenLoadsTheFirstChosenFileIntoAClearedMap) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("other.qdm", 6, 6, kTerrainGrass);
  StartWindow();
  platform.openAnswers.push_back({QPath("other.qdm"), QPath("map.qdm")});
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("openButton"));
  ASSERT_EQ(platform.CallsOf("open").size(), 1u);
  EXPECT_EQ(platform.CallsOf("open")[0].filter, Q(kOpenFilter));
  EXPECT_TRUE(platform.CallsOf("open")[0].multiple);
  EXPECT_EQ(Map().GetTerrain(5, 5), 0) << "the map is cleared first";
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainGrass);
  EXPECT_EQ(window->document().fileName(), Path("other.qdm"));
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(platform.CallsOf("question").empty());
}

TEST_F(ShellTest, OpenCancelledChangesNothing) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  StartWindow();
  EditMap([&](TMap& m) { m.SetRadiation(1, 1, 9); });
  window->openMap();
  EXPECT_EQ(Map().GetTerrain(5, 5), kTerrainRocks);
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(platform.CallsOf("question").empty());
}

TEST_F(ShellTest, OpenWithUnsavedChangesAsksFirst) {
  struct Case {
    Answer answer;
    bool opens;
    bool saves;
  };
  const Case cases[] = {
      {Answer::kCancel, false, false}, {Answer::kNo, true, false}, {Answer::kYes, true, true}};
  for (const Case& c : cases) {
    WriteMap("map.qdm", 5, 5, kTerrainRocks);
    WriteMap("other.qdm", 6, 6, kTerrainGrass);
    StartWindow();
    EditMap([&](TMap& m) { m.SetRadiation(1, 1, 9); });
    platform.openAnswers.push_back({QPath("other.qdm")});
    platform.answers.push_back(c.answer);
    window->openMap();
    ASSERT_EQ(platform.CallsOf("question").size(), 1u);
    EXPECT_EQ(platform.CallsOf("question")[0].text,
              Q("Сохранить текущую карту ") + QPath("map.qdm") + u'?');
    EXPECT_EQ(Map().GetTerrain(6, 6), c.opens ? kTerrainGrass : 0);
    EXPECT_EQ(Modified(), !c.opens);
    auto saved = std::make_unique<TMap>();
    std::string name;
    EXPECT_FALSE(LoadFromFile(*saved, Path("map.qdm"), {}, name).has_value());
    EXPECT_EQ(saved->GetRadiation(1, 1), c.saves ? 9 : 0);
    // Dropped as the fixture drops a run's changes: a window gone with unsaved changes leaves
    // them for the next start to offer.
    window->document().setModified(false);
    window.reset();
    platform.calls.clear();
  }
}

// The title names the file a save writes, whatever the caption's scratch text.
TEST_F(ShellTest, TheTitleNamesTheFileASaveWrites) {
  WriteMap("other.qdm", 6, 6, kTerrainGrass);
  WriteXmlMap("world.xml");
  StartWindow();
  // A first run: the map is new, saved to the settings' map file.
  EXPECT_EQ(window->windowTitle(), Title(QPath("map.qdm")));
  // The caption's scratch text changes before the file.
  Move(PixelOf(4, 5));
  EXPECT_EQ(window->caption(), QStringLiteral("[4/5]"));
  EXPECT_EQ(window->windowTitle(), Title(QPath("map.qdm")));
  // The mark of unsaved changes comes right after the file.
  window->document().setRadiation(1, 1, 9);
  EXPECT_TRUE(window->isWindowModified());
  EXPECT_EQ(window->windowHandle()->title(),
            window->caption() + Q(" — ") + QPath("map.qdm") + QStringLiteral("*"));
  window->document().setModified(false);
  EXPECT_EQ(window->windowHandle()->title(), window->caption() + Q(" — ") + QPath("map.qdm"));
  // An opened native file; an XML map, which no save writes.
  platform.openAnswers.push_back({QPath("other.qdm")});
  window->openMap();
  EXPECT_EQ(window->windowTitle(), Title(QPath("other.qdm")));
  platform.openAnswers.push_back({QPath("world.xml")});
  window->openMap();
  EXPECT_EQ(window->windowTitle(), Title(Q("без имени")));
  // A save names the file again.
  platform.saveAnswers.push_back(QPath("saved"));
  window->saveMap();
  EXPECT_EQ(window->windowTitle(), Title(QPath("saved.qdm")));
}

// An XML map is not the player's map file: Ctrl+S, the save button and the close question's Yes
// ask where to save it, beside the XML file, and the player's map stays as it is.
TEST_F(ShellTest, AnOpenedXmlMapHasNoFileToSaveTo) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  const std::string own = veldmap::test::ReadBytes(Path("map.qdm"));
  WriteXmlMap("world.xml");
  StartWindow();
  platform.openAnswers.push_back({QPath("world.xml")});
  window->openMap();
  EXPECT_EQ(Map().GetTerrain(3, 4), kTerrainRocks);
  EXPECT_EQ(window->document().fileName(), "");
  EXPECT_EQ(window->document().openedFile(), Path("world.xml"));
  EXPECT_FALSE(Modified());
  window->document().setRadiation(1, 1, 3);
  // Ctrl+S and the save button: the dialog, proposing the XML file's name as a map file.
  QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier);
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("saveButton"));
  ASSERT_EQ(platform.CallsOf("save").size(), 2u);
  for (const PlatformCall& call : platform.CallsOf("save")) {
    EXPECT_EQ(call.text, QPath("world.qdm"));
  }
  // The close question's Yes: the dialog again; cancelled, the window stays.
  platform.answers.push_back(Answer::kYes);
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(platform.CallsOf("question").back().text, Q("Сохранить текущую карту?"));
  EXPECT_EQ(platform.CallsOf("save").size(), 3u);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(veldmap::test::ReadBytes(Path("map.qdm")), own);
  EXPECT_FALSE(Exists("world.qdm"));
  // Yes with a name chosen: saved there, and that file is the map file the settings name.
  platform.answers.push_back(Answer::kYes);
  platform.saveAnswers.push_back(QPath("world"));
  EXPECT_TRUE(CloseWindow());
  EXPECT_EQ(veldmap::test::ReadBytes(Path("map.qdm")), own);
  auto saved = std::make_unique<TMap>();
  std::string ignored;
  EXPECT_FALSE(LoadFromFile(*saved, Path("world.qdm"), {}, ignored).has_value());
  EXPECT_EQ(saved->GetTerrain(3, 4), kTerrainRocks);
  EXPECT_EQ(saved->GetRadiation(1, 1), 3);
  EXPECT_EQ(ReadSettings().MapParams.FileName, Path("world.qdm"));
}

// A native file cut short opens with what was read and says how far that was; the map then has
// no file to save to, whether the file was opened by the open command, named on the command
// line or named by the settings. The settings keep their map file.
TEST_F(ShellTest, AMapReadOnlyInPartHasNoFileToSaveTo) {
  enum class How { kOpen, kCommandLine, kSettings };
  struct Case {
    const char* what;
    How how;
  };
  const Case cases[] = {
      {"the open command", How::kOpen},
      {"the command line", How::kCommandLine},
      {"the settings", How::kSettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteMap("map.qdm", 5, 5, kTerrainGrass);
    const std::string own = veldmap::test::ReadBytes(Path("map.qdm"));
    WriteCutMap("cut.qdm");
    fs::remove(Path("config.cfg"));
    if (c.how == How::kSettings) {
      TConfig config = DefaultSettings();
      config.MapParams.FileName = Path("cut.qdm");
      WriteSettings(config);
    }
    StartWindow(QSize(1200, 800), c.how == How::kCommandLine ? QPath("cut.qdm") : QString());
    if (c.how == How::kOpen) {
      platform.openAnswers.push_back({QPath("cut.qdm")});
      window->openMap();
    }
    ASSERT_EQ(platform.Messages().size(), 1u);
    EXPECT_EQ(platform.Messages()[0], CutMessage("cut.qdm"));
    EXPECT_EQ(Map().GetTerrain(3, 4), kTerrainRocks);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(window->document().fileName(), "");
    EXPECT_EQ(window->document().openedFile(), Path("cut.qdm"));
    EXPECT_EQ(window->windowTitle(), Title(Q("без имени")));
    // Ctrl+S asks for a name, proposing the file's own; cancelled, nothing is written.
    const std::string cutBytes = veldmap::test::ReadBytes(Path("cut.qdm"));
    window->document().setRadiation(1, 1, 4);
    QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(platform.CallsOf("save").size(), 1u);
    EXPECT_EQ(platform.CallsOf("save")[0].text, QPath("cut.qdm"));
    EXPECT_EQ(veldmap::test::ReadBytes(Path("cut.qdm")), cutBytes);
    EXPECT_TRUE(Modified());
    // No at close: nothing saved, and the settings name the map file they named before.
    platform.answers.push_back(Answer::kNo);
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(veldmap::test::ReadBytes(Path("map.qdm")), own);
    EXPECT_EQ(veldmap::test::ReadBytes(Path("cut.qdm")), cutBytes);
    EXPECT_EQ(ReadSettings().MapParams.FileName,
              Path(c.how == How::kSettings ? "cut.qdm" : "map.qdm"));
    window.reset();
    platform.calls.clear();
  }
}

// An XML map named on the command line is opened as the open command opens it: no file to save
// to, and the settings keep theirs.
TEST_F(ShellTest, AnXmlMapNamedOnTheCommandLineHasNoFileToSaveTo) {
  WriteMap("map.qdm", 5, 5, kTerrainGrass);
  WriteXmlMap("world.xml");
  StartWindow(QSize(1200, 800), QPath("world.xml"));
  EXPECT_EQ(Map().GetTerrain(3, 4), kTerrainRocks);
  EXPECT_EQ(Map().GetTerrain(5, 5), 0);
  EXPECT_EQ(window->document().fileName(), "");
  EXPECT_EQ(window->windowTitle(), Title(Q("без имени")));
  window->document().setRadiation(1, 1, 4);
  platform.answers.push_back(Answer::kYes);
  platform.saveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(CloseWindow()) << "a cancelled save dialog cancels the close";
  ASSERT_EQ(platform.CallsOf("save").size(), 1u);
  EXPECT_EQ(platform.CallsOf("save")[0].text, QPath("world.qdm"));
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(CloseWindow());
  EXPECT_EQ(ReadSettings().MapParams.FileName, Path("map.qdm"));
}

TEST_F(ShellTest, AnOpenThatReadsNoMapChangesNothing) {
  // Whatever the file is, the map on screen, its file and its changes stay, so the close
  // question can never write an empty map over the good file.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // after "Файл " + the path
  };
  const Case cases[] = {
      {"junk.qdm", "junk", " непонятного формата"},
      {"empty.qdm", "", " не содержит карты"},
      {"header.qdm", std::string("QDM\x02", 4), " не содержит карты"},
      {"newer.qdm", std::string("QDM\x07", 4) + std::string(100, '\0'),
       " записан другой версией программы"},
  };
  for (const Case& c : cases) {
    WriteMap("map.qdm", 5, 5, kTerrainRocks);
    veldmap::test::WriteBytes(Path(c.name), c.bytes);
    StartWindow();
    EditMap([&](TMap& m) { m.SetRadiation(1, 1, 9); });
    platform.answers.push_back(Answer::kNo);
    platform.openAnswers.push_back({QPath(c.name)});
    window->openMap();
    ASSERT_EQ(platform.Messages().size(), 1u) << c.name;
    EXPECT_EQ(platform.Messages()[0], Q("Файл ") + QPath(c.name) + Q(c.message));
    EXPECT_EQ(Map().GetTerrain(5, 5), kTerrainRocks) << c.name;
    EXPECT_EQ(Map().GetRadiation(1, 1), 9) << c.name;
    EXPECT_TRUE(Modified()) << c.name;
    EXPECT_EQ(window->document().fileName(), Path("map.qdm")) << c.name;
    window->document().setModified(false);
    window.reset();
    platform.calls.clear();
  }
}

TEST_F(ShellTest, AMessageNamingAFileKeepsEveryCharacterOfItsPath) {
  fs::create_directory(Path("日本 карты"));
  const std::string path = Path("日本 карты/map.qdm");
  veldmap::test::WriteBytes(path, "junk");
  StartWindow();
  platform.openAnswers.push_back({QString::fromStdString(path)});
  window->openMap();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0],
            Q("Файл ") + QString::fromStdString(path) + Q(" непонятного формата"));
}

TEST_F(ShellTest, AMergeNeverChangesTheFileTheMapIsSavedTo) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("friend.qdm", 6, 6, kTerrainGrass);
  StartWindow();
  platform.dialogScripts.push_back([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  platform.openAnswers.push_back({QPath("friend.qdm")});
  window->mergeMaps();
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainGrass);
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  platform.answers.push_back(Answer::kYes);
  EXPECT_TRUE(CloseWindow());
  EXPECT_EQ(platform.CallsOf("question").back().text,
            Q("Сохранить текущую карту ") + QPath("map.qdm") + u'?');
  EXPECT_NE(veldmap::test::ReadBytes(Path("config.cfg")).find("FileName=" + Path("map.qdm")),
            std::string::npos);
}

TEST_F(ShellTest, SaveAppendsTheExtensionUnlessTheNameHasIt) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  const Case cases[] = {
      {"world", "world.qdm"},         {"world.qdm.bak", "world.qdm.bak"},
      {"WORLD.QDM", "WORLD.QDM.qdm"}, {"a.qdm", "a.qdm"},
      {"карта", "карта.qdm"},
  };
  StartWindow();
  for (const Case& c : cases) {
    EditMap([&](TMap& m) { m.SetRadiation(2, 2, 4); });
    const std::string before = window->document().fileName();
    platform.saveAnswers.push_back(QPath(c.chosen));
    Click(QPoint(12, 12), Qt::LeftButton, ToolButton("saveButton"));
    const PlatformCall call = platform.CallsOf("save").back();
    EXPECT_EQ(call.filter, Q(kSaveFilter));
    EXPECT_EQ(call.text, QString::fromStdString(before)) << "preset with the map file's name";
    EXPECT_TRUE(Exists(c.written)) << c.written;
    EXPECT_EQ(window->document().fileName(), Path(c.written));
    EXPECT_FALSE(Modified());
  }
  EXPECT_FALSE(Exists("world"));
  EXPECT_TRUE(platform.Messages().empty());
}

TEST_F(ShellTest, AFailedSaveShowsTheErrorAndKeepsNameAndChanges) {
  StartWindow();
  EditMap([&](TMap& m) { m.SetRadiation(2, 2, 4); });
  platform.saveAnswers.push_back(QPath("missing/folder/world.qdm"));
  window->saveMap();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0], Q("Не удалось сохранить файл ") +
                                        QPath("missing/folder/world.qdm") +
                                        Q(": нет такого файла или папки."));
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  EXPECT_TRUE(Modified());
  // A cancelled save dialog does nothing at all.
  window->saveMap();
  EXPECT_EQ(platform.Messages().size(), 1u);
  EXPECT_TRUE(Modified());
}

TEST_F(ShellTest, MergeCancelledInTheOptionsDialogShowsNoFileDialog) {
  StartWindow();
  const TMergeOptions before = window->mergeOptions();
  platform.dialogScripts.push_back([](QDialog& dialog) {
    auto& merge = dynamic_cast<MergeDialog&>(dialog);
    merge.barrierGroup->button(2)->setChecked(true);
    return static_cast<int>(QDialog::Rejected);
  });
  window->mergeMaps();
  ASSERT_EQ(platform.CallsOf("dialog").size(), 1u);
  EXPECT_EQ(platform.CallsOf("dialog")[0].text, QStringLiteral("veldmap::ui::MergeDialog"));
  EXPECT_TRUE(platform.CallsOf("open").empty());
  EXPECT_EQ(window->mergeOptions().BarrierPolicy, before.BarrierPolicy);
  EXPECT_FALSE(Modified());
}

TEST_F(ShellTest, MergeLoadsEveryChosenFileInOrderOnTopOfTheMap) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("a.qdm", 6, 6, kTerrainSand);
  WriteMap("b.qdm", 6, 6, kTerrainGrass);
  StartWindow();
  TMergeOptions shown;
  platform.dialogScripts.push_back([&shown](QDialog& dialog) {
    auto& merge = dynamic_cast<MergeDialog&>(dialog);
    shown = merge.Options();
    merge.terrainGroup->button(1)->setChecked(true);
    merge.radiationGroup->button(2)->setChecked(true);
    return static_cast<int>(QDialog::Accepted);
  });
  platform.openAnswers.push_back({QPath("a.qdm"), QPath("b.qdm")});
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("mergeButton"));
  EXPECT_TRUE(shown.OptimizeRoads) << "the dialog shows the options of the run";
  EXPECT_EQ(shown.TerrainPolicy, TerrainPolicy::kOld);
  ASSERT_EQ(platform.CallsOf("open").size(), 1u);
  EXPECT_EQ(platform.CallsOf("open")[0].filter, Q(kMergeFilter));
  EXPECT_TRUE(platform.CallsOf("open")[0].multiple);
  EXPECT_EQ(window->mergeOptions().TerrainPolicy, TerrainPolicy::kNew);
  EXPECT_EQ(window->mergeOptions().RadiationPolicy, LevelPolicy::kLarger);
  EXPECT_EQ(window->mergeOptions().BarrierPolicy, LevelPolicy::kOld);
  EXPECT_EQ(Map().GetTerrain(5, 5), kTerrainRocks) << "nothing is cleared";
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainGrass) << "b.qdm came last and is trusted";
  EXPECT_TRUE(Modified());

  // The open command sets its own filter again.
  window->openMap();
  EXPECT_EQ(platform.CallsOf("open").back().filter, Q(kOpenFilter));
}

TEST_F(ShellTest, ADroppedMapFileIsOpenedAfterTheQuestionAboutUnsavedChanges) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("friend.qdm", 6, 6, kTerrainSand);
  StartWindow();
  EditMap([](TMap& map) { map.SetTerrain(1, 1, kTerrainGrass); });
  QMimeData data;
  SetFiles(data, {Path("friend.qdm"), Path("map.qdm")});

  // Cancel keeps everything as it was.
  platform.answers.push_back(Answer::kCancel);
  EXPECT_TRUE(Drop(data));
  ASSERT_EQ(platform.CallsOf("question").size(), 1u);
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  EXPECT_EQ(Map().GetTerrain(1, 1), kTerrainGrass);

  // No: the first dropped file is opened as the open command opens it, without a file dialog.
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(Drop(data));
  EXPECT_TRUE(platform.CallsOf("open").empty());
  EXPECT_TRUE(platform.CallsOf("dialog").empty());
  EXPECT_EQ(window->document().fileName(), Path("friend.qdm"));
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainSand);
  EXPECT_EQ(Map().GetTerrain(5, 5), 0);
  EXPECT_FALSE(Modified());
}

TEST_F(ShellTest, AMapFileDroppedWithCtrlIsMergedThroughTheMergeDialog) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  WriteMap("a.qdm", 6, 6, kTerrainSand);
  WriteMap("b.qdm", 7, 7, kTerrainGrass);
  StartWindow();
  QMimeData data;
  SetFiles(data, {Path("a.qdm"), Path("b.qdm")});

  // The dialog cancelled: nothing is merged.
  platform.dialogScripts.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  EXPECT_TRUE(Drop(data, Qt::ControlModifier));
  EXPECT_EQ(Map().GetTerrain(6, 6), 0);

  platform.dialogScripts.push_back([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  EXPECT_TRUE(Drop(data, Qt::ControlModifier));
  ASSERT_EQ(platform.CallsOf("dialog").size(), 2u);
  EXPECT_EQ(platform.CallsOf("dialog")[1].text, QStringLiteral("veldmap::ui::MergeDialog"));
  EXPECT_TRUE(platform.CallsOf("open").empty()) << "the dropped files need no chooser";
  EXPECT_TRUE(platform.CallsOf("question").empty());
  EXPECT_EQ(Map().GetTerrain(5, 5), kTerrainRocks);
  EXPECT_EQ(Map().GetTerrain(6, 6), kTerrainSand);
  EXPECT_EQ(Map().GetTerrain(7, 7), kTerrainGrass);
  EXPECT_EQ(window->document().fileName(), Path("map.qdm")) << "a merge never changes the file";
  EXPECT_TRUE(Modified());
}

TEST_F(ShellTest, ADragWithoutLocalFilesIsRefused) {
  StartWindow();
  QMimeData text;
  text.setText(QStringLiteral("map.qdm"));
  EXPECT_FALSE(Drop(text));
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/map.qdm"))});
  EXPECT_FALSE(Drop(remote));
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(ShellTest, AMergeOfNothingNewIsNoChange) {
  WriteMap("map.qdm", 5, 5, kTerrainRocks);
  StartWindow();
  platform.dialogScripts.push_back([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  platform.openAnswers.push_back({QPath("map.qdm")});
  window->mergeMaps();
  EXPECT_FALSE(Modified()) << "closing asks nothing";
  // A cancelled file dialog after the options: the options are kept, the map is untouched.
  window->document().setModified(false);
  platform.dialogScripts.push_back([](QDialog& dialog) {
    dynamic_cast<MergeDialog&>(dialog).barrierGroup->button(1)->setChecked(true);
    return static_cast<int>(QDialog::Accepted);
  });
  window->mergeMaps();
  EXPECT_EQ(window->mergeOptions().BarrierPolicy, LevelPolicy::kNew);
  EXPECT_FALSE(Modified());
}

TEST_F(ShellTest, ExportAsksForThePartThenTheFileAndWritesTheWorkbook) {
  StartWindow();
  const ExportRect shown = VisiblePart(ComputeGeometry(State()));
  ExportRect preset;
  platform.dialogScripts.push_back([&preset](QDialog& dialog) {
    auto& d = dynamic_cast<ExportDialog&>(dialog);
    preset = d.Part();
    d.x1Box->setValue(5);
    return static_cast<int>(QDialog::Accepted);
  });
  platform.saveAnswers.push_back(QPath("part"));
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("excelButton"));
  EXPECT_EQ(preset, shown) << "preset with what the main map shows";
  ASSERT_EQ(platform.CallsOf("save").size(), 1u);
  EXPECT_EQ(platform.CallsOf("save")[0].filter, Q("Excel (*.xlsx);;Все файлы (*)"));
  EXPECT_TRUE(platform.Messages().empty());
  EXPECT_EQ(platform.waitCursorDepth, 0);
  // The name gets its suffix; the file is a zip archive.
  EXPECT_EQ(veldmap::test::ReadBytes(Path("part.xlsx")).substr(0, 2), "PK");
  EXPECT_FALSE(Exists("part"));
}

TEST_F(ShellTest, ExportCancelledOrFailedWritesNothing) {
  StartWindow();
  // Cancelled in the dialog: no file dialog.
  Click(QPoint(12, 12), Qt::LeftButton, ToolButton("excelButton"));
  EXPECT_TRUE(platform.CallsOf("save").empty());
  // Cancelled in the file dialog: nothing written.
  const auto accept = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
  platform.dialogScripts.push_back(accept);
  window->exportToExcel();
  EXPECT_EQ(platform.CallsOf("save").size(), 1u);
  // A folder that is not there: the system's text in a message box.
  platform.dialogScripts.push_back(accept);
  platform.saveAnswers.push_back(QPath("missing/part.xlsx"));
  window->exportToExcel();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0], QString::fromUtf8("Не удалось сохранить файл ") +
                                        QPath("missing/part.xlsx") +
                                        QString::fromUtf8(": нет такого файла или папки."));
  EXPECT_FALSE(Exists("missing"));
  for (const auto& entry : fs::directory_iterator(Folder().toStdString())) {
    EXPECT_NE(entry.path().extension(), ".xlsx") << entry.path();
  }
}

TEST_F(ShellTest, CloseWithChangesAsks) {
  struct Case {
    Answer answer;
    bool closes;
    bool saves;
  };
  const Case cases[] = {
      {Answer::kYes, true, true}, {Answer::kNo, true, false}, {Answer::kCancel, false, false}};
  for (const Case& c : cases) {
    fs::remove(Path("map.qdm"));
    fs::remove(Path("config.cfg"));
    StartWindow();
    EditMap([&](TMap& m) { m.SetBarrier(3, 3, 12); });
    platform.answers.push_back(c.answer);
    EXPECT_EQ(CloseWindow(), c.closes);
    ASSERT_EQ(platform.CallsOf("question").size(), 1u);
    EXPECT_EQ(platform.CallsOf("question")[0].text,
              Q("Сохранить текущую карту ") + QPath("map.qdm") + u'?');
    EXPECT_EQ(Exists("map.qdm"), c.saves);
    EXPECT_EQ(Exists("config.cfg"), c.closes) << "the settings are written only at a real close";
    EXPECT_EQ(window->isVisible(), !c.closes);
    window.reset();
    platform.calls.clear();
  }
}

TEST_F(ShellTest, AFailedSaveAtCloseKeepsTheWindowOpen) {
  TConfig config = DefaultSettings();
  config.MapParams.FileName = Path("missing/map.qdm");
  WriteSettings(config);
  StartWindow();
  EditMap([&](TMap& m) { m.SetBarrier(3, 3, 12); });
  platform.answers.push_back(Answer::kYes);
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(platform.Messages().size(), 1u);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Modified());
  EXPECT_EQ(ReadSettings().MapParams.FileName, Path("missing/map.qdm"))
      << "the settings file is still the one read at start";
  // Answering No then lets it close.
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(CloseWindow());
}

// What fails at close says so in Russian and names its file: the map's save on a full disk, and
// the settings file's when a folder stands in its place or the disk is full.
TEST_F(ShellTest, FailuresAtCloseNameTheirFileInRussian) {
  StartWindow();
  EditMap([&](TMap& m) { m.SetBarrier(3, 3, 12); });
  fileio_testing::FailWritesAfter(100);
  platform.answers.push_back(Answer::kYes);
  EXPECT_FALSE(CloseWindow());
  fileio_testing::Reset();
  ASSERT_EQ(platform.Messages().size(), 1u);
  EXPECT_EQ(platform.Messages()[0],
            Q("Не удалось сохранить файл ") + QPath("map.qdm") + Q(": нет места на диске."));

  // The map is not saved; the settings are written and fail in turn.
  fs::create_directory(Path("config.cfg"));
  platform.answers.push_back(Answer::kNo);
  EXPECT_TRUE(CloseWindow());
  ASSERT_EQ(platform.Messages().size(), 2u);
  EXPECT_EQ(platform.Messages()[1],
            Q("Не удалось сохранить файл ") + QPath("config.cfg") + Q(": это папка, а не файл."));
  fs::remove(Path("config.cfg"));

  window.reset();
  StartWindow();
  fileio_testing::FailWritesAfter(0);
  EXPECT_TRUE(CloseWindow());
  fileio_testing::Reset();
  ASSERT_EQ(platform.Messages().size(), 3u);
  EXPECT_EQ(platform.Messages()[2],
            Q("Не удалось сохранить файл ") + QPath("config.cfg") + Q(": нет места на диске."));
}

TEST_F(ShellTest, ShortcutsRunTheCommands) {
  StartWindow();
  QTest::keyClick(MainMap(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(platform.CallsOf("open").size(), 1u);
  QTest::keyClick(MainMap(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(platform.CallsOf("save").size(), 1u);
  QTest::keyClick(MainMap(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(platform.CallsOf("dialog").size(), 1u);
  window->document().setModified(true);
  platform.answers.push_back(Answer::kCancel);
  QTest::keyClick(MainMap(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(platform.CallsOf("question").size(), 1u);
  EXPECT_TRUE(window->isVisible());
  platform.answers.push_back(Answer::kNo);
  QTest::keyClick(MainMap(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace veldmap::ui::testing
