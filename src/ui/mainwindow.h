#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "settings/mapparams.h"
#include "view/mapview.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QCheckBox;
class QStatusBar;
class QToolButton;

namespace veldmap::ui {

class Platform;
class PressArea;

// The main window: the tool row, the mini-map, the location inspector and the description memo
// in the left column, the main map to the right of it and the status bar along the bottom.
// The window's own surface shows MapView::Screen(), an image of the whole client area, so client
// coordinates are the drawings' coordinates; the controls are children placed at fixed spots.
//
// The methods are spread over files by concern: mainwindow.cpp (construction, layout, painting),
// shell.cpp (start-up, close and the file commands), navigation.cpp (mouse, wheel, keys, typed
// coordinates), inspector.cpp (the location inspector), contextmenu.cpp (the location menu) and
// routecommand.cpp (the route command) and dialogcommands.cpp (the search window, the settings
// and the statistics).
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Starts up in the current directory: reads "config.cfg" and "map.qdm" from it. Every
  // question, file dialog and message goes through `platform`, which must outlive the window.
  explicit MainWindow(Platform& platform, QWidget* parent = nullptr);
  ~MainWindow() override;

  // --- State, open to the tests and to the windows the commands open. ---
  std::unique_ptr<TMap> Map;  // the one map of the run
  MapView View;               // the drawings: screen image, back buffer, mini-map, road panel
  TMapParams MapParams;       // the display settings, ProgramDir and FileName among them
  std::int32_t Scale = 20;    // pixels per location on the main map
  TMergeOptions MergeOptions;

  std::int32_t ViewX = 0;  // the location in the middle of the main map, not kept in range
  std::int32_t ViewY = 0;
  std::int32_t CurrentX = 0;  // the location the inspector shows
  std::int32_t CurrentY = 0;
  std::int32_t MarkerX = 0;  // the marked location
  std::int32_t MarkerY = 0;
  std::int32_t RouteStartX = 0;
  std::int32_t RouteStartY = 0;
  std::int32_t RouteEndX = 0;
  std::int32_t RouteEndY = 0;
  std::int32_t FrameCounter = 0;  // ticks of the animated overlay
  // Set while the program itself writes into the inspector's controls, so that their change
  // handlers leave the map alone.
  bool Updating = false;

  // The view state the drawings read, with the current client size.
  ViewState CurrentViewState() const;
  // The filter the open dialog shows next: the open command's, or the merge command's after a
  // merge.
  const QString& OpenFilter() const { return openFilter_; }

  // --- Redraws: each draws into View's screen image and marks the changed part for showing. ---
  void BuildPalette();   // terrain textures and the colours of the ground buttons
  void BuildMiniMap();   // every pixel of the mini-map image
  void PaintMiniMap();   // the mini-map with its rulers and the frame of the visible part
  void DrawMap();        // the main map
  void DrawRoadPanel();  // the inspector's road panel
  void PaintWindow();    // PaintMiniMap, DrawMap and DrawRoadPanel, in this order; put off
                         // until the window is shown
  void FitToWindow();    // FitPanels, then PaintWindow
  void ShowLocation();   // fills the inspector from the current location

  // --- Widgets, named by what they do. ---
  // Tool row.
  QToolButton* openButton = nullptr;
  QToolButton* saveButton = nullptr;
  QToolButton* mergeButton = nullptr;
  QToolButton* excelButton = nullptr;
  QToolButton* routeButton = nullptr;
  QToolButton* searchButton = nullptr;
  QToolButton* markerButton = nullptr;
  QToolButton* settingsButton = nullptr;
  QToolButton* infoButton = nullptr;
  // Holds the keyboard focus for the arrow keys, hidden under infoButton.
  QLineEdit* focusHolder = nullptr;

  // Inspector panel and its controls (positions inside it).
  PressArea* inspectorPanel = nullptr;  // presses on its bare face toggle road links
  QListWidget* buildingsList = nullptr;
  QLabel* radiationLabel = nullptr;
  QSpinBox* radiationSpin = nullptr;
  QLabel* barrierLabel = nullptr;
  QSpinBox* barrierSpin = nullptr;
  QCheckBox* highwayCheck = nullptr;
  QLabel* roadPanel = nullptr;  // shows View.RoadPanel(); presses pass through to the panel
  QListWidget* monstersList = nullptr;
  std::array<PressArea*, 4> groundButtons{};  // terrain 0..3
  QLabel* xLabel = nullptr;
  QLabel* yLabel = nullptr;
  QLineEdit* xEdit = nullptr;
  QLineEdit* yEdit = nullptr;
  PressArea* markerPicker = nullptr;
  std::array<QFrame*, 6> dividers{};

  // Description panel.
  QFrame* descriptionPanel = nullptr;
  QPlainTextEdit* descriptionMemo = nullptr;

  // Status bar: descriptions, x and y of the location under the pointer.
  QStatusBar* statusBar = nullptr;
  std::array<QLabel*, 3> statusPanels{};

  // The location menu: item 0 names the location, item 1 starts a route search to it, items
  // 2..11 lead to the portal's destinations.
  QMenu* contextMenu = nullptr;
  QAction* locationAction = nullptr;
  QAction* routeAction = nullptr;
  std::array<QAction*, 10> destinationActions{};

  // The animation timer, 100 ms.
  QTimer overlayTimer;

 public slots:
  // Shell.
  void openMap();
  void saveMap();
  void mergeMaps();
  void exportToExcel();
  // Navigation.
  void goToMarker();
  void takeTypedCoordinates();
  // The tick of the animated overlay.
  void advanceOverlay();
  // Inspector.
  void setTerrain(int terrain);
  void storeRadiation(int value);
  void storeBarrier(int value);
  void storeBuildings();
  void storeMonsters();
  void storeHighway();
  void pressInspectorPanel(QPoint pos);
  void pickMarker(QPoint pos);
  void beginDescriptionEdit();
  void storeDescriptions();
  // Context menu.
  void openContextMenu(QPoint clientPos);
  void goToMenuLocation(QAction* item);
  void findRouteToMenuLocation();
  // Route.
  void findRoute();
  // Commands of later tool buttons; they open nothing yet.
  void searchDescriptions();
  void openSettings();
  void showStatistics();

 public:
  // --- Navigation, each a mouse or key event of the window in client pixels. ---
  void pressAt(QPoint pos, Qt::MouseButton button);
  void releaseAt(QPoint pos);
  void pointerAt(QPoint pos);
  void wheelSteps(int steps);  // > 0 up, < 0 down
  // The double click's mark; `screenPos` is the pointer on the screen.
  void markAt(QPoint screenPos);
  // An arrow key reaching the focus holder; other keys do nothing.
  void moveCurrentByKey(int key);
  // The location column or row under a pixel of the main map, not wrapped.
  std::int64_t ColumnAt(int x) const;
  std::int64_t RowAt(int y) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolRow();
  void BuildInspector();
  void BuildDescriptionPanel();
  void BuildStatusBar();
  void BuildContextMenu();
  void BuildShortcuts();
  // The memo's panel and the status bar follow the client size.
  void FitPanels();
  void StartUp();
  // The close question and the save it may lead to: true when the map may be dropped.
  bool SettleUnsavedChanges();
  // Moves the keyboard focus to the focus holder, so a memo edit is stored first.
  void TakeFocus();
  // Shows a message of the core (Windows-1251) in a message box.
  void ShowCoreMessage(const Message& message);
  // Marks parts of the window for showing again.
  void UpdateMiniMapRegion();
  void UpdateMapRegion();

  Platform& platform_;
  QString openFilter_;
  int wheelRemainder_ = 0;     // wheel angle not yet worth a whole step
  bool paintPending_ = false;  // a whole repaint was asked for while the window was hidden
};

}  // namespace veldmap::ui
