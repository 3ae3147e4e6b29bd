// The document tells what happened, once its history is in place: every kind of change by its
// own signal, once, and the modified state from where the history stands against the save.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogtesting.h"
#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "ui/mapdocument.h"

namespace veldmap::ui {
namespace {

// One signal as a listener saw it: its name (with the arguments that tell it apart) and the
// document's state a slot reads at that moment.
struct Told {
  std::string what;
  // Position and length of the undo history: after one edit both are 1, and after its undo the
  // index is 0 while the count stays 1.
  int index = 0;
  int count = 0;
  bool modified = false;
};

// A step without a single location is a merge, since it can touch the whole map.
std::string Where(const StepLocation& location) {
  if (!location) return "merge";
  return std::to_string(location->first) + "," + std::to_string(location->second);
}

// Each test gets its own folder with two map files and a document that has the first one open. The
// helpers are public because the case functions receive the fixture as a MapDocumentTest
// reference, and a test body, being a derived class, could not reach protected members through it.
class MapDocumentTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureWidgetApplication();
    ASSERT_TRUE(folder_.isValid());
    // The two files differ in one location each. Merging other.qdm into map.qdm therefore changes
    // something, while merging map.qdm into itself does not.
    WriteMap("map.qdm", 5, 5, kTerrainRocks);
    WriteMap("other.qdm", 6, 6, kTerrainGrass);
    // Connected before the open, so that lastToldModified follows the document from its start.
    // What the open itself tells is then cleared away.
    Listen();
    ASSERT_FALSE(document.open(Path("map.qdm"), {}).has_value());
    told.clear();
  }

  std::string Path(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }
  // A map file with one location of the given terrain.
  void WriteMap(const std::string& name, std::int32_t x, std::int32_t y, int terrain) {
    // Saved from a map of its own, so that the document under test takes no part in writing its
    // input.
    auto map = std::make_unique<TMap>();
    map->SetTerrain(x, y, terrain);
    std::string saved;
    ASSERT_FALSE(SaveToFile(*map, Path(name), saved).has_value());
  }

  // The names told since the last clear, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Told& t : told) names.push_back(t.what);
    return names;
  }

  MapDocument document;
  std::vector<Told> told;
  // Survives clearing the list, because a step that leaves the modified state as it was sends no
  // signal and the last value told still has to hold.
  bool lastToldModified = false;

 private:
  // Runs inside the signal, so it catches the state a slot would see at that moment and not the
  // state after the whole change is done.
  void Record(std::string what) {
    const QUndoStack& history = document.history();
    told.push_back({std::move(what), history.index(), history.count(), document.isModified()});
  }
  // The functions capture the fixture, which is sound because the document sending the signals is
  // its member.
  void Listen() {
    auto* d = &document;
    QObject::connect(d, &MapDocument::locationChanged, [this](std::int32_t x, std::int32_t y, int) {
      Record("locationChanged " + std::to_string(x) + "," + std::to_string(y));
    });
    QObject::connect(d, &MapDocument::wholeMapChanged, [this](int layers) {
      // Finding or clearing a route also repaints the whole map but names fewer layers than
      // kAllLayers, and this keeps the two kinds apart in the expected names.
      Record(layers == kAllLayers ? "wholeMapChanged" : "wholeMapChanged route");
    });
    QObject::connect(d, &MapDocument::opened, [this] { Record("opened"); });
    QObject::connect(d, &MapDocument::merged, [this] { Record("merged"); });
    QObject::connect(d, &MapDocument::locationEdited, [this](std::int32_t x, std::int32_t y, int) {
      Record("locationEdited " + std::to_string(x) + "," + std::to_string(y));
    });
    // The location is folded into the name, so a step reported for the wrong place fails the
    // comparison as well.
    QObject::connect(d, &MapDocument::stepUndone,
                     [this](const StepLocation& at) { Record("stepUndone " + Where(at)); });
    QObject::connect(d, &MapDocument::stepRedone,
                     [this](const StepLocation& at) { Record("stepRedone " + Where(at)); });
    QObject::connect(d, &MapDocument::routeFound, [this] { Record("routeFound"); });
    QObject::connect(d, &MapDocument::routeCleared, [this] { Record("routeCleared"); });
    QObject::connect(d, &MapDocument::changedFromOutside, [this] { Record("changedFromOutside"); });
    QObject::connect(d, &MapDocument::saved, [this] { Record("saved"); });
    QObject::connect(d, &MapDocument::modifiedChanged, [this](bool modified) {
      lastToldModified = modified;
      Record(modified ? "modifiedChanged true" : "modifiedChanged false");
    });
    QObject::connect(d, &MapDocument::fileNameChanged, [this] { Record("fileNameChanged"); });
    QObject::connect(d, &MapDocument::historyChanged, [this] { Record("historyChanged"); });
  }

  QTemporaryDir folder_;
};

// Each case opens the map afresh, brings the document to its start, forgets what was told so far
// and then makes the one change under test.
TEST_F(MapDocumentTest, EveryChangeIsToldOnceByItsOwnSignalAfterTheHistoryMoved) {
  using Do = std::function<void(MapDocument&, MapDocumentTest&)>;
  struct Case {
    const char* name;
    Do before;  // brings the document to where the case begins
    Do change;
    std::vector<std::string> expected;
  };
  const Do nothing = [](MapDocument&, MapDocumentTest&) {};
  // The file holds no radiation at (1, 2), so 9 is a change the first time and none when the same
  // edit is repeated.
  const Do edit = [](MapDocument& d, MapDocumentTest&) { d.setRadiation(1, 2, 9); };
  const Do merge = [](MapDocument& d, MapDocumentTest& t) { d.merge({t.Path("other.qdm")}, {}); };
  // The expected order is the changed map first, then the kind of change, then modifiedChanged if
  // the state flipped, and historyChanged last if the history moved. A second edit thus has no
  // modifiedChanged, a save has no historyChanged, and a route or an outside change has neither
  // here. A change of file name comes before all of these.
  const Case cases[] = {
      {"an edit",
       nothing,
       edit,
       {"locationChanged 1,2", "locationEdited 1,2", "modifiedChanged true", "historyChanged"}},
      {"a second edit",
       edit,
       [](MapDocument& d, MapDocumentTest&) { d.setTerrain(3, 3, kTerrainGrass); },
       {"locationChanged 3,3", "locationEdited 3,3", "historyChanged"}},
      {"an edit that changes nothing",
       edit,
       [](MapDocument& d, MapDocumentTest&) { d.setRadiation(1, 2, 9); },
       {}},
      {"an edit taken back",
       edit,
       [](MapDocument& d, MapDocumentTest&) { d.undo(); },
       {"locationChanged 1,2", "stepUndone 1,2", "modifiedChanged false", "historyChanged"}},
      {"an edit made again",
       [](MapDocument& d, MapDocumentTest&) {
         // The edit and its undo leave one step ahead in the history, which the redo then takes.
         d.setRadiation(1, 2, 9);
         d.undo();
       },
       [](MapDocument& d, MapDocumentTest&) { d.redo(); },
       {"locationChanged 1,2", "stepRedone 1,2", "modifiedChanged true", "historyChanged"}},
      {"nothing to take back", nothing, [](MapDocument& d, MapDocumentTest&) { d.undo(); }, {}},
      {"a merge",
       nothing,
       merge,
       {"wholeMapChanged", "merged", "modifiedChanged true", "historyChanged"}},
      {"a merge that changes nothing",
       nothing,
       [](MapDocument& d, MapDocumentTest& t) { d.merge({t.Path("map.qdm")}, {}); },
       {}},
      {"a merge taken back",
       merge,
       [](MapDocument& d, MapDocumentTest&) { d.undo(); },
       {"wholeMapChanged", "stepUndone merge", "modifiedChanged false", "historyChanged"}},
      {"a merge made again",
       [](MapDocument& d, MapDocumentTest& t) {
         // The same start as for the redone edit, but with a step that covers the whole map.
         d.merge({t.Path("other.qdm")}, {});
         d.undo();
       },
       [](MapDocument& d, MapDocumentTest&) { d.redo(); },
       {"wholeMapChanged", "stepRedone merge", "modifiedChanged true", "historyChanged"}},
      {"an open over unsaved changes",
       edit,
       [](MapDocument& d, MapDocumentTest& t) { d.open(t.Path("other.qdm"), {}); },
       {"fileNameChanged", "wholeMapChanged", "opened", "modifiedChanged false", "historyChanged"}},
      {"a map taken as read elsewhere",
       nothing,
       [](MapDocument& d, MapDocumentTest&) { d.adopt(std::make_unique<TMap>()); },
       {"wholeMapChanged", "opened", "historyChanged"}},
      {"a save",
       edit,
       [](MapDocument& d, MapDocumentTest& t) { d.save(t.Path("saved.qdm")); },
       {"fileNameChanged", "saved", "modifiedChanged false"}},
      {"a route found and cleared",
       nothing,
       [](MapDocument& d, MapDocumentTest&) {
         // Two changes in one case: each repaints the route and then sends its own signal, and
         // neither counts as an edit of the map.
         d.findRoute(0, 0, 2, 0);
         d.clearRoute();
       },
       {"wholeMapChanged route", "routeFound", "wholeMapChanged route", "routeCleared"}},
      {"another keeper's change",
       edit,
       [](MapDocument& d, MapDocumentTest&) {
         // Only the radiation differs from an empty location. The edit made before has already set
         // the modified state, so no modifiedChanged is expected.
         LocationContent content;
         content.Radiation = 4;
         d.applyFromOutside({{7, 8, content}});
       },
       {"locationChanged 7,8", "changedFromOutside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening also empties the history, so no case can undo or redo a step left by the case
    // before.
    ASSERT_FALSE(document.open(Path("map.qdm"), {}).has_value());
    c.before(document, *this);
    // The open and the preparation send signals too, and these must not be counted as part of the
    // change.
    told.clear();
    c.change(document, *this);
    // Comparing the whole list catches a missing signal, a repeated one and a wrong order alike.
    EXPECT_EQ(Names(), c.expected);
    // Every listener already saw the history where the change left it.
    for (const Told& t : told) {
      SCOPED_TRACE(t.what);
      // Holds for the first signal as much as for the last. For an edit, locationChanged must
      // already see index 1, count 1 and the modified state, so a listener can enable Undo from
      // whichever signal it uses.
      EXPECT_EQ(t.index, document.history().index());
      EXPECT_EQ(t.count, document.history().count());
      EXPECT_EQ(t.modified, document.isModified());
    }
  }
}

// Modified is where the history stands against the last save or open, and what was told agrees.
TEST_F(MapDocumentTest, ModifiedFollowsTheHistoryAndTheSave) {
  struct Step {
    const char* name;
    std::function<void(MapDocument&, MapDocumentTest&)> change;
    bool modified;
  };
  // The steps run on one document, each from where the last one left it, so their order matters.
  // The save is made at history index 1: undo to 0 is modified, redo to 1 is not, a merge moves to
  // 2 and its undo returns to the saved place.
  const Step steps[] = {
      {"opened", [](MapDocument&, MapDocumentTest&) {}, false},
      {"edited", [](MapDocument& d, MapDocumentTest&) { d.setRadiation(1, 1, 9); }, true},
      {"taken back", [](MapDocument& d, MapDocumentTest&) { d.undo(); }, false},
      {"made again", [](MapDocument& d, MapDocumentTest&) { d.redo(); }, true},
      {"saved",
       [](MapDocument& d, MapDocumentTest& t) {
         // Writes over map.qdm, which now holds the edit. That is why merging this file two steps
         // after the redo changes nothing.
         EXPECT_FALSE(d.save(t.Path("map.qdm")).has_value());
       },
       false},
      {"taken back behind the save", [](MapDocument& d, MapDocumentTest&) { d.undo(); }, true},
      {"made again up to the save", [](MapDocument& d, MapDocumentTest&) { d.redo(); }, false},
      {"a merge that changes nothing",
       [](MapDocument& d, MapDocumentTest& t) { d.merge({t.Path("map.qdm")}, {}); }, false},
      {"a merge that changes something",
       [](MapDocument& d, MapDocumentTest& t) { d.merge({t.Path("other.qdm")}, {}); }, true},
      {"the merge taken back", [](MapDocument& d, MapDocumentTest&) { d.undo(); }, false},
      {"edited again", [](MapDocument& d, MapDocumentTest&) { d.setBarrier(2, 2, 5); }, true},
      {"opened afresh", [](MapDocument& d, MapDocumentTest& t) { d.open(t.Path("map.qdm"), {}); },
       false},
      {"changes the file does not hold, with nothing to take back",
       [](MapDocument& d, MapDocumentTest&) { d.setModified(true); }, true},
      {"another keeper's change",
       [](MapDocument& d, MapDocumentTest&) {
         // The document is modified already, and the outside change must keep it so.
         LocationContent content;
         content.Monsters = 1;
         d.applyFromOutside({{4, 4, content}});
       },
       true},
      {"taken as read elsewhere",
       [](MapDocument& d, MapDocumentTest&) { d.adopt(std::make_unique<TMap>()); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(document, *this);
    EXPECT_EQ(document.isModified(), step.modified);
    // Checked beside the document's own answer, so a state that flips without a signal fails here
    // even if isModified is right.
    EXPECT_EQ(lastToldModified, step.modified);
  }
  EXPECT_FALSE(document.history().canUndo()) << "nothing to take back after a fresh map";
}

// Another keeper's change is set without a step: nothing to take back, and a step taken back
// elsewhere leaves it.
TEST_F(MapDocumentTest, ChangesFromOutsideStayOutOfTheHistory) {
  // One edit of the document's own, so that the history has a step which the outside change could
  // wrongly join or replace.
  document.setRadiation(1, 1, 9);
  LocationContent content;
  content.Radiation = 4;
  // The length is given so that the closing null byte is kept as part of the text; without it the
  // string would end after "far".
  content.Lines = std::string("far\0", 4);
  LocationContent same = ContentAt(document.map(), 2, 2);
  told.clear();
  // Three entries, one real change: the second equals what the map holds at (2, 2), and the third
  // lies one beyond the largest coordinate. Both are passed over without a signal of their own,
  // and changedFromOutside comes once for the whole call.
  document.applyFromOutside({{7, 8, content}, {2, 2, same}, {kMaxCoord + 1, 0, content}});
  EXPECT_EQ(Names(), (std::vector<std::string>{"locationChanged 7,8", "changedFromOutside"}));
  EXPECT_EQ(ContentAt(document.map(), 7, 8), content);
  // Still only the radiation edit, so the outside change added no step.
  EXPECT_EQ(document.history().count(), 1);
  EXPECT_TRUE(document.isModified());
  // Takes back the edit at (1, 1), though the outside change came later, and leaves (7, 8) as it
  // was set.
  document.undo();
  EXPECT_FALSE(document.history().canUndo());
  EXPECT_EQ(ContentAt(document.map(), 7, 8), content);
  EXPECT_EQ(document.map().GetRadiation(1, 1), 0);
  told.clear();
  // The same content again must send nothing at all, changedFromOutside included.
  document.applyFromOutside({{7, 8, content}});
  EXPECT_TRUE(told.empty()) << "what the map holds already is no change";
}

}  // namespace
}  // namespace veldmap::ui
