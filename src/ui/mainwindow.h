#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "settings/mapparams.h"
#include "text/message.h"
#include "ui/clansession.h"
#include "ui/platform.h"
#include "view/mapview.h"

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace veldmap::ui {

class ClanDialog;
class ClanMembership;
class DescriptionMemo;
class InspectorWidget;
class LocationMenu;
class MainMapWidget;
class MapDocument;
class MapFileWatch;
class MapSettings;
class MiniMapWidget;
class Navigator;
class NewsWindow;
class Platform;
class RecoveryJournal;
class StatusLine;
class ViewModel;

// The main window: the tool row, the mini-map, the location inspector and the description memo
// in the left column, the main map to the right of it and the status bar along the bottom. It
// puts the views together, runs the commands of the tool row, the keys and the location menu,
// and starts and closes the run. The map lives in the document, the places in the view model;
// each view follows them by itself.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Starts up in the current directory: reads "config.cfg" and "map.qdm" from it, or the map
  // file `mapFile` when one is named (as the command line does). Every question, file dialog
  // and message goes through `platform`, which must outlive the window.
  explicit MainWindow(Platform& platform, const QString& mapFile = QString(),
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  MapDocument& document() const { return *document_; }
  ViewModel& viewModel() const { return *model_; }
  Navigator& navigator() const { return *navigator_; }
  // The journal of the map's unsaved changes.
  RecoveryJournal& recovery() const { return *recovery_; }
  // The display settings every view reads; the map file is the document's.
  MapSettings& settings() const { return *settings_; }
  const TMapParams& mapParams() const;
  // The views' own drawings, as they last drew them.
  const MainMapDrawing& mainMapDrawing() const;
  const MiniMapDrawing& miniMapDrawing() const;
  const RoadPanelDrawing& roadPanelDrawing() const;
  const TMergeOptions& mergeOptions() const { return mergeOptions_; }
  // What the settings dialog's OK does: takes the settings and the scale; the views follow.
  void applySettings(const TMapParams& params, std::int32_t scale);

  // The animated overlay ticks every 100 ms while the window is shown, unless switched off
  // (the tests drive it with advanceOverlay instead).
  void setAnimated(bool animated);
  bool isAnimating() const { return overlayTimer_.isActive(); }
  // The window caption's scratch text, without the mark of unsaved changes.
  const QString& caption() const { return caption_; }
  // The map file as this program last read or wrote it, watched on disk.
  MapFileWatch& fileWatch() const { return *fileWatch_; }
  // The map's clan: the session that shares it, and which clan it joins when.
  ClanSession& clanSession() const { return *clan_; }
  ClanMembership& clanMembership() const { return *membership_; }
  // The clan dialog once it was opened, and the "Что нового" window while it is open.
  ClanDialog* clanDialog() const { return clanDialog_; }
  NewsWindow* newsWindow() const;
  // The maps are tinted by the age of their sightings.
  bool isAgeTinted() const { return ageTinted_; }

 public slots:
  // The tool row's commands.
  void openMap();
  void saveMap();
  // Saves to the map file without a dialog; with no map file yet, as saveMap.
  void saveToMapFile();
  void mergeMaps();
  void exportToExcel();
  void findRoute();
  void searchDescriptions();
  void goToMarker();
  void openSettings();
  void showStatistics();
  // The clan dialog, which does not block the window.
  void openClanDialog();
  // "Что нового" of the clan joined.
  void showClanNews();
  // Takes the last step of the map back or makes it again; a focused text box or spin box takes
  // its own text's step instead. A step of one location makes it the current one, in view.
  void undoStep();
  void redoStep();
  // One tick of the animated overlay.
  void advanceOverlay();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Presses on the window's bare face and on the widgets that leave theirs to it (the status bar,
  // the frames); the views take their own.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Map files dropped from a file manager: opened, or merged with Ctrl held.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildToolRow();
  // The open button's list of the maps last opened or saved.
  void buildRecentMaps(QToolButton* openButton);
  // The recent maps' menu made afresh from the kept list; one of its items opened.
  void fillRecentMaps();
  void openRecentMap(QAction* item);
  // Opens a map file as the open command does, after the question about unsaved changes.
  void openMapFile(const QString& fileName);
  // The merge command on `files`: its dialog first, then the file chooser when none are given.
  void mergeMapFiles(QStringList files);
  void buildViews();
  void startUp(const QString& mapFile);
  // The clan's part of the window: its session's status, who saw what, the age tint; then the
  // map file's clan joined.
  void connectClan();
  // The memo and the status bar follow the client size.
  void fitPanels();
  // The location becomes current and centred, clamped to -179..180 as typed coordinates are.
  void goToLocation(std::int64_t x, std::int64_t y);
  void openLocationMenu(QPoint pos, std::int32_t x, std::int32_t y);
  // A description being typed is stored before a command acts.
  void storePendingEdit();
  // The close question and the save it may lead to: true when the map may be dropped.
  bool settleUnsavedChanges();
  // Saves to the map file, as saveMapAs without one. When another program changed the file
  // since this one read or wrote it, asks first: "Заменить" saves, "Сохранить как…" goes to
  // the save dialog, "Отмена" saves nothing. True when the map was saved.
  bool saveOverMapFile(bool addToRecent);
  // The save dialog, then the save (asking as above when the name chosen is the changed map
  // file); true when the map was saved.
  bool saveMapAs();
  // Puts `path` first in the recent maps, telling in the status bar when the list can't be kept.
  void rememberRecent(const QString& path);
  // What the save dialog proposes: the map file, or the file the map came from as a map file
  // beside it.
  QString proposedSaveName() const;
  // Saves to `target` and tells the message, if any; true when saved.
  bool saveTo(const std::string& target, bool addToRecent);
  ReplaceChoice askReplace(const std::string& target);
  // The map file changed on disk: while the map holds nothing unsaved, offers to read it again.
  void offerReload();
  // Says in the status bar which other maps left unsaved changes, and keeps them for the
  // information window.
  void showLeftChanges();
  // Shows a message of the core in a message box.
  void showCoreMessage(const Message& message);
  void showCaption(const QString& caption);
  // The title: the caption, then the file a save writes, then the mark of unsaved changes.
  void showTitle();
  // The file a save writes, in full, or "без имени" when there is none.
  QString saveTarget() const;
  // The undo and redo buttons name the steps they take.
  void showHistory();
  void showStepLocation(std::int32_t x, std::int32_t y);
  // The clan's fields of the status bar, the clan dialog, the notice of sightings refused.
  void showClanStatus();
  // Who saw the current location last, in a clan.
  void showSeen();
  // The views' age tint, as the clan's sightings are now; none when switched off.
  void showAgeTint();

  Platform& platform_;
  MapDocument* document_ = nullptr;
  ViewModel* model_ = nullptr;
  Navigator* navigator_ = nullptr;
  RecoveryJournal* recovery_ = nullptr;
  MapFileWatch* fileWatch_ = nullptr;
  QStringList leftMaps_;  // other maps with changes to recover, as the information window lists
  bool askingReload_ = false;
  MapSettings* settings_ = nullptr;
  TMergeOptions mergeOptions_;

  MainMapWidget* mainMap_ = nullptr;
  MiniMapWidget* miniMap_ = nullptr;
  InspectorWidget* inspector_ = nullptr;
  QFrame* descriptionPanel_ = nullptr;
  DescriptionMemo* memo_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  LocationMenu* locationMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QString caption_;

  ClanSession* clan_ = nullptr;
  ClanMembership* membership_ = nullptr;
  ClanDialog* clanDialog_ = nullptr;
  QPointer<NewsWindow> newsWindow_;
  bool ageTinted_ = false;
  std::uint64_t refusedTold_ = 0;        // the count of refused sightings the status bar told
  ClanLink shownLink_ = ClanLink::kOff;  // the link the status bar shows
  QTimer clanClock_;  // in a clan: the days of the sightings and their ages move on

  QTimer overlayTimer_;
  bool animated_ = true;
};

}  // namespace veldmap::ui
