// The document in a clan: undo and redo set only what their step changed, every step tells what
// it changed and when, and the clan's knowledge is laid on the map outside the history.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUndoStack>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogtesting.h"
#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "ui/mapdocument.h"
#include "windowfixture.h"

namespace veldmap::ui {
namespace {

// A location's lines as the list keeps them.
std::string Buffer(const std::vector<std::string>& lines) {
  std::string buffer;
  for (const std::string& line : lines) buffer += line + '\0';
  return buffer;
}

class ClanDocumentTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
    QObject::connect(&document, &MapDocument::stepTaken,
                     [this](const StepChanges& step) { steps.push_back(step); });
    QObject::connect(&document, &MapDocument::locationsChanged,
                     [this](const auto& locations, int) { batches.push_back(locations); });
    Reset();
  }

  // The location (3, 4) explored with some lines, the map unmodified with no history.
  void Reset() {
    document.changeWholeMap([](TMap& map) {
      map.Clear();
      map.SetTerrain(3, 4, kTerrainGrass);
      map.SetBuildings(3, 4, kDome);
      map.SetRadiation(3, 4, 10);
      map.Descriptions(3, 4).Assign({"первая", "вторая"});
    });
    document.setModified(false);
  }

  std::string Path(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }
  LocationContent At(std::int32_t x, std::int32_t y) const {
    return ContentAt(document.map(), x, y);
  }
  // What another player's knowledge makes of the location: `change` applied to what it holds.
  void FromClan(std::int32_t x, std::int32_t y,
                const std::function<void(LocationContent&)>& change) {
    LocationContent content = At(x, y);
    change(content);
    document.applyFromClan({{x, y, content}});
  }

  MapDocument document;
  std::vector<StepChanges> steps;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> batches;

 private:
  QTemporaryDir folder_;
};

// The player's step and another player's change of the same location meanwhile: undo takes back
// the player's layers only, and redo makes them again, leaving the other player's.
TEST_F(ClanDocumentTest, UndoAndRedoSetOnlyTheLayersTheStepChanged) {
  struct Case {
    const char* name;
    std::function<void(MapDocument&)> edit;
    std::function<void(LocationContent&)> other;
    std::function<void(const TMap&)> afterUndo;
    std::function<void(const TMap&)> afterRedo;
  };
  const std::vector<Case> cases = {
      {"buildings under monsters", [](MapDocument& d) { d.setBuildings(3, 4, kDome | kLab); },
       [](LocationContent& c) { c.Monsters = 7; },
       [](const TMap& m) {
         EXPECT_EQ(m.Buildings(3, 4), kDome);
         EXPECT_EQ(m.GetMonsters(3, 4), 7);
       },
       [](const TMap& m) {
         EXPECT_EQ(m.Buildings(3, 4), kDome | kLab);
         EXPECT_EQ(m.GetMonsters(3, 4), 7);
       }},
      // The marker and the terrain share a byte of the map, not a layer.
      {"marker under terrain", [](MapDocument& d) { d.setMarker(3, 4, 5); },
       [](LocationContent& c) {
         c.Ground = static_cast<std::uint8_t>((c.Ground & ~3) | kTerrainSand);
       },
       [](const TMap& m) {
         EXPECT_EQ(m.GetMarker(3, 4), 0);
         EXPECT_EQ(m.GetTerrain(3, 4), kTerrainSand);
       },
       [](const TMap& m) {
         EXPECT_EQ(m.GetMarker(3, 4), 5);
         EXPECT_EQ(m.GetTerrain(3, 4), kTerrainSand);
       }},
      {"highway under marker and terrain", [](MapDocument& d) { d.setHighway(3, 4, true); },
       [](LocationContent& c) {
         c.Ground = static_cast<std::uint8_t>((c.Ground & ~3) | kTerrainRocks);
       },
       [](const TMap& m) {
         EXPECT_EQ(m.GetRoads(3, 4), 0);
         EXPECT_EQ(m.GetTerrain(3, 4), kTerrainRocks);
       },
       [](const TMap& m) {
         EXPECT_EQ(m.GetRoads(3, 4), kHighwayBit);
         EXPECT_EQ(m.GetTerrain(3, 4), kTerrainRocks);
       }},
      {"radiation under lines", [](MapDocument& d) { d.setRadiation(3, 4, 20); },
       [](LocationContent& c) {
         c.Lines = Buffer({"первая", "вторая", "чужая"});
       },
       [](const TMap& m) {
         EXPECT_EQ(m.GetRadiation(3, 4), 10);
         EXPECT_EQ(m.Descriptions(3, 4).Lines(),
                   (std::vector<std::string>{"первая", "вторая", "чужая"}));
       },
       [](const TMap& m) { EXPECT_EQ(m.GetRadiation(3, 4), 20); }},
      // Lines are one layer per text: the player's line goes and comes back, another's stays.
      {"a line under another line",
       [](MapDocument& d) {
         d.setDescriptions(3, 4, {"первая", "вторая", "моя"});
       },
       [](LocationContent& c) {
         c.Lines = Buffer({"первая", "вторая", "моя", "чужая"});
       },
       [](const TMap& m) {
         EXPECT_EQ(m.Descriptions(3, 4).Lines(),
                   (std::vector<std::string>{"первая", "вторая", "чужая"}));
       },
       [](const TMap& m) {
         EXPECT_EQ(m.Descriptions(3, 4).Lines(),
                   (std::vector<std::string>{"первая", "вторая", "чужая", "моя"}));
       }},
      // Where the other player changed the step's own layer, undo still sets it back.
      {"the same layer", [](MapDocument& d) { d.setRadiation(3, 4, 20); },
       [](LocationContent& c) { c.Radiation = 30; },
       [](const TMap& m) { EXPECT_EQ(m.GetRadiation(3, 4), 10); },
       [](const TMap& m) { EXPECT_EQ(m.GetRadiation(3, 4), 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.edit(document);
    FromClan(3, 4, c.other);
    document.undo();
    c.afterUndo(document.map());
    document.redo();
    c.afterRedo(document.map());
  }
}

// Without anyone else, undo gives back exactly what the location held, lines in their order.
TEST_F(ClanDocumentTest, UndoWithoutOthersGivesBackTheLocationWhole) {
  const LocationContent before = At(3, 4);
  document.setDescriptions(3, 4, {"вторая"});
  document.setTerrain(3, 4, kTerrainRocks);
  const LocationContent after = At(3, 4);
  document.undo();
  document.undo();
  EXPECT_EQ(At(3, 4), before);
  document.redo();
  document.redo();
  EXPECT_EQ(At(3, 4), after);
}

// Every step, undo and redo tells what the location held before and after it; an edit, an undo
// and a redo are dated when they are taken.
TEST_F(ClanDocumentTest, EveryStepTellsWhatItChangedAndWhen) {
  const std::int64_t start = QDateTime::currentMSecsSinceEpoch();
  // The lines are told only where they changed.
  LocationContent before = At(3, 4);
  before.Lines.clear();
  document.setMonsters(3, 4, 9);
  LocationContent after = At(3, 4);
  after.Lines.clear();
  document.setMonsters(3, 4, 9);  // no change: no step
  document.undo();
  document.redo();
  const std::int64_t end = QDateTime::currentMSecsSinceEpoch();
  ASSERT_EQ(steps.size(), 3U);
  const std::pair<LocationContent, LocationContent> expected[] = {
      {before, after}, {after, before}, {before, after}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_EQ(steps[i].changes.size(), 1U) << i;
    const LocationChange& change = steps[i].changes.front();
    EXPECT_EQ(change.Index, Index(3, 4));
    EXPECT_EQ(change.Before, expected[i].first) << i;
    EXPECT_EQ(change.After, expected[i].second) << i;
    EXPECT_GE(steps[i].at, start);
    EXPECT_LE(steps[i].at, end);
  }
  // An undo that finds the clan agreeing already changes nothing and tells nothing.
  steps.clear();
  FromClan(3, 4, [](LocationContent& c) { c.Monsters = 0; });
  document.undo();
  EXPECT_TRUE(steps.empty());
}

// A merge is dated by its newest file, so that newer knowledge of the clan still wins over it.
TEST_F(ClanDocumentTest, AMergeIsDatedByItsFile) {
  auto other = std::make_unique<TMap>();
  other->SetTerrain(8, 8, kTerrainRocks);
  std::string saved;
  ASSERT_FALSE(SaveToFile(*other, Path("other.qdm"), saved).has_value());
  const QDateTime fileTime = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
  {
    QFile file(QString::fromStdString(Path("other.qdm")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
  }
  document.merge({Path("other.qdm")}, {});
  ASSERT_EQ(steps.size(), 1U);
  EXPECT_EQ(steps[0].at, fileTime.toMSecsSinceEpoch());
  ASSERT_EQ(steps[0].changes.size(), 1U);
  EXPECT_EQ(steps[0].changes[0].Index, Index(8, 8));
}

// The clan's changes: no step, the history untouched, one batch told; the map modified until
// saved, even where the history goes back to where it was saved.
TEST_F(ClanDocumentTest, TheClansChangesStayOutOfTheHistoryAndModifyTheMap) {
  document.setBuildings(3, 4, kLab);
  document.undo();
  ASSERT_FALSE(document.isModified());
  steps.clear();
  LocationContent changed = At(10, 10);
  changed.Ground = kTerrainRocks;
  const std::size_t applied =
      document.applyFromClan({{10, 10, changed}, {3, 4, At(3, 4)}, {500, 0, changed}});
  EXPECT_EQ(applied, 1U);
  EXPECT_EQ(document.history().count(), 1);
  EXPECT_EQ(document.history().index(), 0);
  EXPECT_TRUE(document.history().canRedo());
  EXPECT_TRUE(steps.empty());
  ASSERT_EQ(batches.size(), 1U);
  EXPECT_EQ(batches[0], (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 10}}));
  EXPECT_TRUE(document.isModified());
  document.redo();
  document.undo();
  EXPECT_TRUE(document.isModified());
  EXPECT_EQ(document.map().GetTerrain(10, 10), kTerrainRocks);
  ASSERT_FALSE(document.save(Path("saved.qdm")).has_value());
  EXPECT_FALSE(document.isModified());
  // The file watch's changes still leave the modified state as it is.
  changed.Ground = kTerrainSand;
  document.applyFromOutside({{10, 10, changed}});
  EXPECT_FALSE(document.isModified());
}

// The memo's lines stored against what it showed: the player's additions and removals, and the
// lines that came meanwhile stay.
TEST_F(ClanDocumentTest, StoredLinesKeepTheLinesThatCameMeanwhile) {
  const std::vector<std::string> baseline = {"первая", "вторая"};
  document.storeDescriptions(3, 4, {"вторая", "первая"}, baseline);
  EXPECT_EQ(document.map().Descriptions(3, 4).Lines(),
            (std::vector<std::string>{"вторая", "первая"}))
      << "unchanged since the typing began, the lines are taken as typed";
  FromClan(3, 4, [](LocationContent& c) { c.Lines = Buffer({"вторая", "первая", "чужая"}); });
  document.storeDescriptions(3, 4, {"первая", "моя"}, {"вторая", "первая"});
  EXPECT_EQ(document.map().Descriptions(3, 4).Lines(),
            (std::vector<std::string>{"первая", "чужая", "моя"}));
  // The step's sightings come from its before and after: "вторая" went, "моя" came.
  ASSERT_FALSE(steps.empty());
  const LocationChange& last = steps.back().changes.front();
  EXPECT_EQ(last.Before.Lines, Buffer({"вторая", "первая", "чужая"}));
  EXPECT_EQ(last.After.Lines, Buffer({"первая", "чужая", "моя"}));
}

// The first push needs the map as saved and the steps since, each with its moment.
TEST_F(ClanDocumentTest, UnsavedStepsLeadFromTheSavedMap) {
  ASSERT_FALSE(document.save(Path("saved.qdm")).has_value());
  auto saved = std::make_unique<TMap>();
  CopyContent(document.map(), *saved);
  document.setTerrain(20, 20, kTerrainRocks);
  document.setDescriptions(3, 4, {"новая"});
  document.setBuildings(21, 21, kMine);
  document.undo();
  auto base = std::make_unique<TMap>();
  std::vector<StepChanges> unsaved;
  ASSERT_TRUE(document.unsavedSteps(*base, unsaved));
  EXPECT_TRUE(SameContent(*base, *saved));
  ASSERT_EQ(unsaved.size(), 2U);
  EXPECT_EQ(unsaved[0].changes.front().Index, Index(20, 20));
  EXPECT_EQ(unsaved[1].changes.front().Index, Index(3, 4));
  EXPECT_LE(unsaved[0].at, unsaved[1].at);
  // Saved at a state a new step took out of the history, the history cannot lead there: the map
  // as it stands.
  ASSERT_FALSE(document.save(Path("saved.qdm")).has_value());
  document.undo();
  document.undo();
  document.setMarker(1, 1, 3);
  EXPECT_FALSE(document.unsavedSteps(*base, unsaved));
  EXPECT_TRUE(unsaved.empty());
  EXPECT_TRUE(SameContent(*base, document.map()));
}

// The memo being typed into keeps the player's text when the clan's lines for its location
// come; stored, both the typed lines and the clan's are kept.
class ClanMemoTest : public testing::WindowFixture {};

TEST_F(ClanMemoTest, ADescriptionBeingTypedIsNotOverwritten) {
  StartWindow();
  SetView(0, 0, 2, 2);
  MapDocument& document = window->document();
  document.setDescriptions(2, 2, {"old"});
  Click({20, 10}, Qt::LeftButton, Memo()->viewport());
  ASSERT_TRUE(Memo()->hasFocus());
  Memo()->setPlainText(QStringLiteral("old\nmine\n"));
  LocationContent content = ContentAt(document.map(), 2, 2);
  content.Lines = Buffer({"old", "theirs"});
  document.applyFromClan({{2, 2, content}});
  EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("old\nmine\n"));
  XEdit()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(Map().Descriptions(2, 2).Lines(), (std::vector<std::string>{"old", "theirs", "mine"}));
}

// The clan's change of the current location shows in the inspector at once; another location's
// leaves it as it is.
TEST_F(ClanMemoTest, TheInspectorFollowsTheClansChangeOfItsLocation) {
  StartWindow();
  SetView(0, 0, 2, 2);
  MapDocument& document = window->document();
  LocationContent here = ContentAt(document.map(), 2, 2);
  here.Radiation = 17;
  LocationContent there = ContentAt(document.map(), 3, 3);
  there.Radiation = 50;
  document.applyFromClan({{2, 2, here}, {3, 3, there}});
  EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), 17);
  SetView(0, 0, 3, 3);
  EXPECT_EQ(Find<QSpinBox>("radiationSpin")->value(), 50);
}

}  // namespace
}  // namespace veldmap::ui
