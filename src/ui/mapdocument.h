#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "model/tmap.h"
#include "route/route.h"
#include "text/message.h"

class QUndoStack;

namespace veldmap::ui {

class MapStep;
struct StepRecord;

// The layers an edit or a load touches, as bits.
enum MapLayer : int {
  kTerrainLayer = 1,
  kBuildingsLayer = 2,
  kMonstersLayer = 4,
  kRadiationLayer = 8,
  kBarrierLayer = 16,
  kRoadsLayer = 32,  // the eight links and the highway bit
  kMarkerLayer = 64,
  kDescriptionsLayer = 128,
  kRouteLayer = 256,
  kPortalLinks = 512,
  kAllLayers = 1023,
};

// What one edit of one location sets.
enum class EditKind {
  kTerrain,       // value: terrain 0..3; the ground rule follows
  kBuildings,     // value: the building bits
  kMonsters,      // value: the monster bits
  kRadiation,     // value: the level
  kBarrier,       // value: the level
  kHighway,       // value: the whole roads value, highway bit and links
  kRoads,         // value: the whole roads value, highway bit and links
  kMarker,        // value: the marker index 0..15
  kDescriptions,  // lines: the location's lines, Windows-1251
};

// One edit of one location, as a value: where, what and the new value.
struct LocationEdit {
  std::int32_t x = 0;
  std::int32_t y = 0;
  EditKind what = EditKind::kTerrain;
  int value = 0;
  std::vector<std::string> lines;
};

// The layers an edit of this kind may change.
int LayersOf(EditKind what);

// The location of a step of the history; none for a merge.
using StepLocation = std::optional<std::pair<std::int32_t, std::int32_t>>;

// What one step of the player did to the map: every location it changed, with what the location
// held just before and just after (lines only when they changed), and when it was taken.
struct StepChanges {
  std::vector<LocationChange> changes;
  // ms since 1970: an edit, an undo or a redo is dated when it is taken; a merge by the newest
  // of the merged files' times, so that newer knowledge from elsewhere is not overruled by it.
  std::int64_t at = 0;
};

// What another keeper of the map has at one location (lines as the list keeps them).
struct OutsideChange {
  std::int32_t x = 0;
  std::int32_t y = 0;
  LocationContent content;
};

// The map being worked on: the one TMap of the run, the file it is saved to, the history of its
// edits and merges and whether it has unsaved changes. It is the only writer of the map: every
// edit, load, undo and redo goes through it, and it tells what happened, so the views and the
// window follow.
//
// Every change is told once its history is in place (a slot reading history() or isModified()
// sees the new state), in this order: where the map changed (locationChanged or wholeMapChanged,
// for the views), what happened (opened, merged, locationEdited, stepUndone, stepRedone,
// routeFound, routeCleared, changedFromOutside), then what that did to the document's state
// (modifiedChanged when it turned, historyChanged when the history moved).
//
// The map is modified exactly when the history stands elsewhere than where the map was last
// opened or saved; a map taken with changes the file does not hold (a recovered journal) has no
// such place until it is saved.
class MapDocument : public QObject {
  Q_OBJECT
 public:
  explicit MapDocument(QObject* parent = nullptr);
  ~MapDocument() override;

  const TMap& map() const { return *map_; }
  // The map file (a native path) that saving offers and the settings name; empty when the map
  // has none.
  const std::string& fileName() const { return fileName_; }
  void setFileName(const std::string& fileName);
  // The file the map was read from while a save does not write it (an XML file, a native file
  // read only in part): the save dialog proposes a name beside it and the recovery journal is
  // kept under its name. Empty while the map has a map file.
  const std::string& openedFile() const { return openedFile_; }
  // The map was read from `fileName`, which is not its map file: it has none until a save names
  // one.
  void setOpenedFile(const std::string& fileName);
  // Modified: the history stands elsewhere than where the map was last opened or saved, or the
  // clan's changes came in since then.
  bool isModified() const;
  // Unmodified: the history's present state counts as saved. Modified: no state of the history
  // does any more.
  void setModified(bool modified);

  // --- The history. Every edit that changes something and every merge that does is a step;
  // opening, adopting and changeWholeMap begin a fresh history. ---
  const QUndoStack& history() const { return *history_; }
  // Takes the last step back, or makes the last step taken back again, and tells so.
  void undo();
  void redo();
  // The memory the steps hold; beyond kHistoryLimit the oldest steps are dropped.
  std::size_t historyBytes() const;
  static constexpr std::size_t kHistoryLimit = std::size_t{64} << 20;

  // --- Files. Messages are text for the player, empty when all went well. ---
  // Opens `fileName` as the map, as the start-up and the open command do: the map is taken
  // only when the file holds one, unmodified (a native file read whole then becomes the map file;
  // any other leaves the map without one, see setOpenedFile); otherwise the map, its file and its
  // modified state stay as they were.
  // `taken`, when given, tells whether the file held a map.
  Message open(const std::string& fileName, const TMergeOptions& options, bool* taken = nullptr);
  // Takes a map read elsewhere (start-up's, read while the window was made) as the map,
  // unmodified; the map file stays.
  void adopt(std::unique_ptr<TMap> map);
  // Reads every file on top of the map under the merge policies, then builds the portal links
  // once. One message per file that had one. The map file stays; a merge that changes nothing
  // leaves the map unmodified.
  std::vector<Message> merge(const std::vector<std::string>& fileNames,
                             const TMergeOptions& options);
  // Saves as a version 2 file; on success the name becomes the map file and the map is saved.
  Message save(const std::string& fileName);

  // --- Edits. ---
  // Applies one edit; an edit that changes nothing is no edit (the map stays unmodified).
  void apply(const LocationEdit& edit);
  void setTerrain(std::int32_t x, std::int32_t y, int terrain);
  void setBuildings(std::int32_t x, std::int32_t y, int mask);
  void setMonsters(std::int32_t x, std::int32_t y, int mask);
  void setRadiation(std::int32_t x, std::int32_t y, int level);
  void setBarrier(std::int32_t x, std::int32_t y, int level);
  void setHighway(std::int32_t x, std::int32_t y, bool highway);
  void toggleRoad(std::int32_t x, std::int32_t y, int bit);
  void setMarker(std::int32_t x, std::int32_t y, int index);
  void setDescriptions(std::int32_t x, std::int32_t y, const std::vector<std::string>& lines);
  // Stores the lines typed for a location whose lines were `baseline` when the typing began: the
  // lines the player added and removed against `baseline` are added to and removed from what
  // the location holds now, so lines that came in meanwhile stay. When it still holds
  // `baseline`, this is setDescriptions.
  void storeDescriptions(std::int32_t x, std::int32_t y, const std::vector<std::string>& typed,
                         const std::vector<std::string>& baseline);

  // --- The route layer. ---
  void clearRoute();
  RouteResult findRoute(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        const RouteProgress& progress = {});
  RouteResult findRoute(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        const RouteOptions& options, const RouteProgress& progress);
  RouteResult findNearestUnexplored(std::int32_t x, std::int32_t y, const RouteOptions& options,
                                    const RouteProgress& progress);

  // Sets what another keeper of the map has at the given locations, outside the history: no
  // step takes them back, and a step taken later sets only what it recorded. Locations outside
  // the grid and those that hold it already are left alone; the modified state stays as it is.
  void applyFromOutside(const std::vector<OutsideChange>& changes);
  // The same for the clan's knowledge laid over the map: outside the history too, but the map is
  // modified afterwards (the map file does not hold what came), until it is saved. Returns how
  // many locations changed; all of them are told by one locationsChanged.
  std::size_t applyFromClan(const std::vector<OutsideChange>& changes);
  // True while applyFromClan tells what it changed: a description being typed stays as typed.
  bool applyingFromClan() const { return applyingFromClan_; }

  // The map as it was when last opened or saved (`base`) and the steps taken since, oldest
  // first, each with what it changed and its moment; false, with `base` the map as it stands
  // and no steps, when the history does not reach that state from below.
  bool unsavedSteps(TMap& base, std::vector<StepChanges>& steps) const;

  // Takes the map as a whole as `change` makes it, with a fresh history, as opening does (told
  // as opened): for set-ups that do not come from the window (the tests and the benchmarks).
  // The map is then modified when it was, or when `change` raised TMap::Modified.
  void changeWholeMap(const std::function<void(TMap&)>& change);

 signals:
  // --- Where the map changed, for the views. ---
  // The layers of one location changed.
  void locationChanged(std::int32_t x, std::int32_t y, int layers);
  // The layers may have changed anywhere.
  void wholeMapChanged(int layers);
  // The layers of many locations changed at once (x, y pairs): told instead of a locationChanged
  // for each, so that a view draws them all in one go.
  void locationsChanged(const std::vector<std::pair<std::int32_t, std::int32_t>>& locations,
                        int layers);

  // --- What happened. ---
  // The map was taken as a whole with a fresh history: read from a file (open), taken as read
  // elsewhere (adopt) or set up whole (changeWholeMap). Unmodified, it is what its file holds.
  void opened();
  // A merge changed the map and is the newest step.
  void merged();
  // An edit changed one location and is the newest step (or joined the one before it).
  void locationEdited(std::int32_t x, std::int32_t y, int layers);
  // The player took a step, took one back or made one again: what the map held before and after
  // at every location that changed. Told before anything else of the step, so that its sightings
  // are kept before the views show it.
  void stepTaken(const veldmap::ui::StepChanges& step);
  // A step was taken back, or made again; `location`: the edit's, none for a merge.
  void stepUndone(veldmap::ui::StepLocation location);
  void stepRedone(veldmap::ui::StepLocation location);
  // The route layer holds a search's marks now, or none.
  void routeFound();
  void routeCleared();
  // Another keeper's locations were set (applyFromOutside); each was told by locationChanged.
  void changedFromOutside();
  // The clan's knowledge was laid on locations (applyFromClan), told by locationsChanged.
  void changedFromClan();
  // The map was written to its map file (fileName()).
  void saved();

  // --- The document's state. ---
  void modifiedChanged(bool modified);
  void fileNameChanged(const QString& fileName);
  // The steps of the history, or where it stands among them, changed.
  void historyChanged();

 private:
  friend class MapStep;
  // Sets the contents a step recorded before it (undo) or after it; the document tells what
  // changed once the history stands after the step.
  // Only the layers the step changed are set, so another keeper's change of another layer of a
  // location survives; the changes made are kept for stepTaken.
  void replayStep(const StepRecord& step, bool forward);
  // Tells where a step taken back or made again changed the map, and that it was.
  void tellStep(const StepRecord& step, bool forward);
  // Tells the modified state when it turned since last told.
  void tellModified();
  // Tells the modified state when it turned, and the history.
  void tellState();
  bool rebuildingHistory() const { return rebuilding_; }
  // Puts a step whose change is in the map already on the history.
  void pushStep(std::shared_ptr<StepRecord> step);
  // Drops the oldest steps while the history holds more than kHistoryLimit.
  void boundHistory();
  // Empties the history; `modified`: the map differs from its file.
  void restartHistory(bool modified);
  const MapStep* stepAt(int index) const;

  std::unique_ptr<TMap> map_;
  std::string fileName_;
  std::string openedFile_;
  QUndoStack* history_ = nullptr;
  bool toldModified_ = false;  // as modifiedChanged last told it
  bool rebuilding_ = false;
  bool clanUnsaved_ = false;  // the clan's changes came in since the map was last saved
  bool applyingFromClan_ = false;
  StepChanges replayed_;  // what the last replayStep changed
};

}  // namespace veldmap::ui
