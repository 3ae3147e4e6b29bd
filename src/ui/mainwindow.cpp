#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <filesystem>

#include "model/statistics.h"
#include "text/cp1251.h"
#include "ui/clandialog.h"
#include "ui/clanmembership.h"
#include "ui/clansession.h"
#include "ui/clansettings.h"
#include "ui/descriptionmemo.h"
#include "ui/exportdialog.h"
#include "ui/inspectorwidget.h"
#include "ui/locationmenu.h"
#include "ui/mainmapwidget.h"
#include "ui/mapdocument.h"
#include "ui/mapfilewatch.h"
#include "ui/mapsettings.h"
#include "ui/menucaptions.h"
#include "ui/mergedialog.h"
#include "ui/minimapwidget.h"
#include "ui/nativepath.h"
#include "ui/navigator.h"
#include "ui/newswindow.h"
#include "ui/platform.h"
#include "ui/recentmaps.h"
#include "ui/recoveryjournal.h"
#include "ui/routechoices.h"
#include "ui/routedialog.h"
#include "ui/searchwindow.h"
#include "ui/seentext.h"
#include "ui/settingsdialog.h"
#include "ui/startupmap.h"
#include "ui/statisticsdialog.h"
#include "ui/statusline.h"
#include "ui/viewmodel.h"

namespace veldmap::ui {
namespace {

// Where the inspector and the description panel sit in the left column.
constexpr QRect kInspectorRect(0, 398, 371, 104);
constexpr int kDescriptionTop = 502;
constexpr int kDescriptionWidth = 371;
constexpr int kToolRowHeight = 24;
constexpr int kOverlayInterval = 100;      // milliseconds between two ticks of the overlay
constexpr int kNoticeTime = 15000;         // milliseconds a notice stays in the status bar
constexpr int kLeftChangesTime = 60000;    // milliseconds the other maps' changes are said
constexpr int kClanClockInterval = 60000;  // milliseconds between two looks at the sightings' age

// The file dialogs' filters.
const char* const kOpenFilter = "Карты (*.qd* *.xml);;Все файлы (*)";
const char* const kMergeFilter = "Карты (*.qd*);;Все файлы (*)";
const char* const kSaveFilter = "Карты (*.qd*);;Все файлы (*)";
const char* const kExcelFilter = "Excel (*.xlsx);;Все файлы (*)";

// A tool button of the top row and the command it runs.
struct ToolCommand {
  const char* name;  // the button's object name
  const char* picture;
  int x;
  int width;
  const char* hint;
  QKeySequence key;  // empty: none
  void (MainWindow::*command)();
  QKeySequence secondKey = {};  // empty: none
};

const ToolCommand kToolRow[] = {
    {"openButton", "toolbar_open.png", 0, 24, "Загрузить всю карту из файла",
     QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::openMap},
    {"saveButton", "toolbar_save.png", 24, 24, "Сохранить всю карту в файл",
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &MainWindow::saveMap},
    {"mergeButton", "toolbar_merge.png", 48, 24, "Добавить к текущей карте другие карты из файлов",
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), &MainWindow::mergeMaps},
    {"excelButton", "toolbar_excel.png", 88, 24, "Сохранить часть карты в формате Excel",
     QKeySequence(), &MainWindow::exportToExcel},
    {"routeButton", "toolbar_route.png", 128, 24, "Поиск кратчайшего пути между локациями",
     QKeySequence(), &MainWindow::findRoute},
    {"searchButton", "toolbar_search.png", 152, 24, "Поиск зданий на карте", QKeySequence(),
     &MainWindow::searchDescriptions},
    {"markerButton", "toolbar_marker.png", 176, 23, "Перейти к помеченной локации", QKeySequence(),
     &MainWindow::goToMarker},
    {"settingsButton", "toolbar_settings.png", 211, 24, "Настройка интерфейса карты",
     QKeySequence(), &MainWindow::openSettings},
    {"infoButton", "toolbar_info.png", 251, 24, "Информация о карте и программе", QKeySequence(),
     &MainWindow::showStatistics},
    // Redo has the keys of both kinds of desktop: X11's standard redo lacks Ctrl+Y.
    {"undoButton", "toolbar_undo.png", 291, 24, "Отменить", QKeySequence(Qt::CTRL | Qt::Key_Z),
     &MainWindow::undoStep},
    {"redoButton", "toolbar_redo.png", 315, 24, "Повторить", QKeySequence(Qt::CTRL | Qt::Key_Y),
     &MainWindow::redoStep, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
    {"clanButton", "toolbar_clan.png", 339, 24, "Общая карта клана", QKeySequence(),
     &MainWindow::openClanDialog},
};

// A focused text box or spin box takes its own text's step back or again: true when there is
// one.
bool TakeTextStep(QWidget* focused, bool redo) {
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(focused)) {
    focused = spin->findChild<QLineEdit*>();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
    if (redo) {
      edit->redo();
    } else {
      edit->undo();
    }
    return true;
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
    if (redo) {
      text->redo();
    } else {
      text->undo();
    }
    return true;
  }
  return false;
}

}  // namespace

MainWindow::MainWindow(Platform& platform, const QString& mapFile, QWidget* parent)
    : QWidget(parent),
      platform_(platform),
      document_(new MapDocument(this)),
      model_(new ViewModel(this)),
      settings_(new MapSettings(this)) {
  setObjectName(QStringLiteral("mainWindow"));
  showCaption(QStringLiteral("..."));
  setMouseTracking(true);
  setAcceptDrops(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ButtonFace());
  palette.setColor(QPalette::Button, ButtonFace());
  setPalette(palette);
  navigator_ = new Navigator(*document_, *model_, *this);
  // The session follows the document from the first map on.
  clan_ = new ClanSession(*document_, this);

  buildViews();
  buildToolRow();
  overlayTimer_.setInterval(kOverlayInterval);
  connect(&overlayTimer_, &QTimer::timeout, this, &MainWindow::advanceOverlay);
  connect(navigator_, &Navigator::captionChanged, this, &MainWindow::showCaption);
  connect(inspector_, &InspectorWidget::captionChanged, this, &MainWindow::showCaption);
  connect(document_, &MapDocument::modifiedChanged, this, &QWidget::setWindowModified);
  connect(document_, &MapDocument::fileNameChanged, this, [this] {
    // The settings name the last map file: a map without one leaves them as they were.
    if (!document_->fileName().empty()) settings_->setFileName(document_->fileName());
    showTitle();
  });
  connect(navigator_, &Navigator::descriptionsUnderPointer, statusLine_,
          &StatusLine::showDescriptions);
  connect(navigator_, &Navigator::locationUnderPointer, statusLine_, &StatusLine::showLocation);
  connect(navigator_, &Navigator::locationMenuRequested, this, &MainWindow::openLocationMenu);
  connect(mainMap_, &MainMapWidget::keyPressed, navigator_, &Navigator::moveCurrentByKey);
  recovery_ = new RecoveryJournal(*document_, this);
  fileWatch_ = new MapFileWatch(this);
  connect(fileWatch_, &MapFileWatch::changedOnDisk, this, &MainWindow::offerReload);
  // A step taken back or made again shows where it was.
  const auto showStep = [this](const StepLocation& where) {
    if (where) showStepLocation(where->first, where->second);
  };
  connect(document_, &MapDocument::stepUndone, this, showStep);
  connect(document_, &MapDocument::stepRedone, this, showStep);
  // Over the panels for a while, then the panels again.
  connect(recovery_, &RecoveryJournal::unavailable, statusLine_,
          [this](const QString& text) { statusLine_->showMessage(text, kNoticeTime); });
  resize(745, 562);
  startUp(mapFile);
  // The map file as this program just read it or wrote it (none for a map without one); the
  // start-up reads the file's stamp once, when it is done.
  const auto remember = [this] { fileWatch_->remember(document_->fileName()); };
  connect(document_, &MapDocument::opened, this, remember);
  connect(document_, &MapDocument::saved, this, remember);
  // A map file the program takes up without reading it (a recovered map's own name) is known
  // as it is then.
  connect(document_, &MapDocument::fileNameChanged, this, [this] {
    if (document_->fileName() != fileWatch_->path()) fileWatch_->remember(document_->fileName());
  });
  connectClan();
}

void MainWindow::connectClan() {
  membership_ = new ClanMembership(*document_, *clan_, platform_, this);
  connect(clan_, &ClanSession::statusChanged, this, &MainWindow::showClanStatus);
  connect(clan_, &ClanSession::viewChanged, this, [this] {
    showSeen();
    if (ageTinted_) showAgeTint();
  });
  connect(model_, &ViewModel::changed, this, [this](int changes) {
    if ((changes & ViewModel::kCurrent) != 0) showSeen();
  });
  // The player's own edit of the current location is a sighting too.
  connect(document_, &MapDocument::locationChanged, this, [this](std::int32_t x, std::int32_t y) {
    if (x == model_->record().CurrentX && y == model_->record().CurrentY) showSeen();
  });
  connect(document_, &MapDocument::wholeMapChanged, this, &MainWindow::showSeen);
  clanClock_.setInterval(kClanClockInterval);
  connect(&clanClock_, &QTimer::timeout, this, [this] {
    showSeen();
    if (ageTinted_) showAgeTint();
  });
  // The map file's clan, when it was in one.
  membership_->joinRemembered();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildViews() {
  // The main map first: the mini-map's frame and the navigation rules measure with it. It is
  // stacked and put in the focus chain where it always was, after the description panel.
  mainMap_ = new MainMapWidget(*document_, *model_, *settings_, *navigator_, this);
  navigator_->setMainMap(*mainMap_);
  miniMap_ = new MiniMapWidget(*document_, *model_, *settings_, *mainMap_, *navigator_, this);
  inspector_ = new InspectorWidget(*document_, *model_, *settings_, this);
  inspector_->setGeometry(kInspectorRect);
  descriptionPanel_ = new QFrame(this);
  descriptionPanel_->setGeometry(0, kDescriptionTop, kDescriptionWidth, 60);
  memo_ = new DescriptionMemo(*document_, *model_, descriptionPanel_);
  memo_->setGeometry(descriptionPanel_->rect());
  mainMap_->raise();
  statusLine_ = new StatusLine(this);
  // It lies over the main map's lowest rows and hides them.
  statusLine_->raise();
  locationMenu_ = new LocationMenu(this);

  // The map takes the keyboard focus for every press outside a text box or spin box, so the
  // arrow keys move the current location after it and a description being typed is stored
  // first.
  setFocusPolicy(Qt::ClickFocus);
  setFocusProxy(mainMap_);
  miniMap_->setFocusPolicy(Qt::ClickFocus);
  miniMap_->setFocusProxy(mainMap_);
  inspector_->setFocusTarget(mainMap_);
  setTabOrder(inspector_->yEdit(), memo_);
  setTabOrder(memo_, mainMap_);
}

void MainWindow::buildToolRow() {
  for (const ToolCommand& tool : kToolRow) {
    auto* action =
        new QAction(QIcon(QStringLiteral(":/assets/") + QString::fromLatin1(tool.picture)),
                    QString::fromUtf8(tool.hint), this);
    action->setObjectName(
        QString::fromLatin1(tool.name).replace(QStringLiteral("Button"), QStringLiteral("Action")));
    action->setToolTip(QString::fromUtf8(tool.hint));
    QList<QKeySequence> keys;
    for (const QKeySequence& key : {tool.key, tool.secondKey}) {
      if (!key.isEmpty()) keys.append(key);
    }
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, [this, command = tool.command] {
      // The undo and redo keys belong to a focused text box first (see undoStep).
      if (command != &MainWindow::undoStep && command != &MainWindow::redoStep) {
        storePendingEdit();
      }
      (this->*command)();
    });
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(tool.name));
    button->setDefaultAction(action);
    button->setGeometry(tool.x, 0, tool.width, kToolRowHeight);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setFocusProxy(mainMap_);
    button->setCursor(Qt::PointingHandCursor);
    if (tool.command == &MainWindow::openMap) buildRecentMaps(button);
    if (tool.command == &MainWindow::undoStep) undoAction_ = action;
    if (tool.command == &MainWindow::redoStep) redoAction_ = action;
  }
  connect(document_, &MapDocument::historyChanged, this, &MainWindow::showHistory);
  showHistory();
  // Ctrl+S saves to the map file at once; the save button and Ctrl+Shift+S ask for a name.
  auto* quickSave = new QAction(this);
  quickSave->setObjectName(QStringLiteral("quickSaveAction"));
  quickSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(quickSave, &QAction::triggered, this, [this] {
    // The lines being typed are saved too, and the typing goes on where it was.
    memo_->storeWhileTyping();
    saveToMapFile();
  });
  addAction(quickSave);
  // Quitting takes the same way as the window's close button.
  auto* quit = new QAction(this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  addAction(quit);
}

void MainWindow::buildRecentMaps(QToolButton* openButton) {
  recentMenu_ = new QMenu(openButton);
  recentMenu_->setObjectName(QStringLiteral("recentMapsMenu"));
  connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentMaps);
  connect(recentMenu_, &QMenu::triggered, this, &MainWindow::openRecentMap);
  // Pressed and held, or pressed with the right button: the list; clicked: the open dialog.
  openButton->setMenu(recentMenu_);
  openButton->setPopupMode(QToolButton::DelayedPopup);
  openButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(openButton, &QWidget::customContextMenuRequested, this, [openButton, this](QPoint pos) {
    fillRecentMaps();
    if (recentMenu_->isEmpty()) return;
    // Run as the location menu is (a menu merely popped up here was closed at once under some
    // window managers); its own signals wait, so the map chosen is opened once, below.
    QAction* chosen = nullptr;
    {
      const QSignalBlocker quiet(recentMenu_);
      chosen = platform_.RunMenu(*recentMenu_, openButton->mapToGlobal(pos));
    }
    openRecentMap(chosen);
  });
}

void MainWindow::fillRecentMaps() {
  recentMenu_->clear();
  for (const QString& path : RecentMaps().paths()) {
    recentMenu_->addAction(QDir::toNativeSeparators(path))->setData(path);
  }
}

void MainWindow::openRecentMap(QAction* item) {
  if (item == nullptr || item->data().toString().isEmpty()) return;
  storePendingEdit();
  openMapFile(item->data().toString());
}

void MainWindow::startUp(const QString& mapFile) {
  const std::string dir = ToNative(QDir::currentPath());
  TConfig config = StartupConfig(dir);
  const Message configMessage = ReadConfig(ConfigPathIn(dir), config);
  settings_->setParams(config.MapParams);
  ViewRecord record;
  record.Place() = config.Place();
  model_->reset(record);
  showCoreMessage(configMessage);
  mergeOptions_ = TMergeOptions{};
  document_->setFileName(mapParams().FileName);
  bool started = false;
  if (!mapFile.isEmpty()) {
    // A map named on the command line takes the settings' place, opened as the open command
    // opens it; one that does not exist yet is a new map that saves there.
    const QString absolute = QFileInfo(mapFile).absoluteFilePath();
    const std::string file = ToNative(absolute);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
      document_->setFileName(file);
      started = true;
    } else {
      showCoreMessage(document_->open(file, mergeOptions_, &started));
      if (started) rememberRecent(absolute);
    }
  }
  if (!started) {
    // The file read on a thread of its own since the program started, or read now.
    FreshMap loaded = TakeStartupMap(mapParams().FileName, mergeOptions_);
    document_->adopt(std::move(loaded.map));
    if (!loaded.savedToItsFile) document_->setOpenedFile(mapParams().FileName);
    showCoreMessage(loaded.message);
  }
  mergeOptions_.OptimizeRoads = true;
  fitPanels();
  goToMarker();
  document_->setModified(false);
  setWindowModified(false);
  fileWatch_->remember(document_->fileName());
  recovery_->offer(platform_, this);
  if (document_->fileName() != fileWatch_->path()) fileWatch_->remember(document_->fileName());
  showLeftChanges();
}

void MainWindow::showLeftChanges() {
  const std::vector<RecoveryJournal::LeftChanges> left = recovery_->leftInOtherMaps();
  leftMaps_.clear();
  for (const RecoveryJournal::LeftChanges& map : left) {
    leftMaps_.push_back(QDir::toNativeSeparators(map.mapFile) + QString::fromUtf8(" от ") +
                        map.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
  }
  if (left.empty()) return;
  QString text = QString::fromUtf8("Несохранённые изменения карты ") + leftMaps_.front() +
                 QString::fromUtf8(" можно восстановить: откройте эту карту");
  if (left.size() > 1) text += QString::fromUtf8(" (всего карт: %1)").arg(left.size());
  statusLine_->showMessage(text, kLeftChangesTime);
}

void MainWindow::setAnimated(bool animated) {
  animated_ = animated;
  if (!animated) {
    overlayTimer_.stop();
  } else if (isVisible()) {
    overlayTimer_.start();
  }
}

void MainWindow::advanceOverlay() {
  model_->setFrameCounter(NextFrameCounter(model_->record().FrameCounter));
}

const TMapParams& MainWindow::mapParams() const {
  return settings_->params();
}

const MainMapDrawing& MainWindow::mainMapDrawing() const {
  return mainMap_->drawing();
}

const MiniMapDrawing& MainWindow::miniMapDrawing() const {
  return miniMap_->drawing();
}

const RoadPanelDrawing& MainWindow::roadPanelDrawing() const {
  return inspector_->roadPanelDrawing();
}

void MainWindow::applySettings(const TMapParams& params, std::int32_t scale) {
  TMapParams taken = params;
  taken.FileName = mapParams().FileName;
  model_->setScale(scale);
  settings_->setParams(taken);
}

void MainWindow::fitPanels() {
  const int statusHeight = statusLine_->sizeHint().height();
  statusLine_->setGeometry(0, height() - statusHeight, width(), statusHeight);
  descriptionPanel_->resize(kDescriptionWidth,
                            std::max(0, height() - kDescriptionTop - statusHeight));
  memo_->setGeometry(descriptionPanel_->rect());
  mainMap_->setGeometry(kLeftColumn, 0, std::max(0, width() - kLeftColumn), height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The views follow their own sizes.
  fitPanels();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (animated_) overlayTimer_.start();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  overlayTimer_.stop();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  navigator_->pressAt(EventArea::kFace, event->position().toPoint(), event->button());
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  navigator_->releaseAt(EventArea::kFace, event->position().toPoint());
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  navigator_->pointerAt(EventArea::kFace, event->position().toPoint());
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Both presses of the double click have come as presses already.
  navigator_->markAt(event->globalPosition().toPoint());
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  navigator_->wheelTurned(event->angleDelta().y());
  event->ignore();
}

void MainWindow::storePendingEdit() {
  if (memo_->hasFocus()) mainMap_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::goToLocation(std::int64_t x, std::int64_t y) {
  model_->goTo(ClampCoord(x), ClampCoord(y));
  // The inspector shows the location again, its caption and boxes too.
  inspector_->showLocation();
}

void MainWindow::goToMarker() {
  goToLocation(model_->record().MarkerX, model_->record().MarkerY);
}

void MainWindow::openLocationMenu(QPoint pos, std::int32_t x, std::int32_t y) {
  showCaption(DistanceCaption(x, y));
  locationMenu_->prepare(document_->map(), x, y);
  locationMenu_->showAgeItem(clan_->status().link != ClanLink::kOff, ageTinted_);
  QAction* chosen = platform_.RunMenu(*locationMenu_, mapToGlobal(pos));
  if (chosen == nullptr) return;
  if (chosen == locationMenu_->ageAction()) {
    ageTinted_ = !ageTinted_;
    showAgeTint();
    return;
  }
  const std::optional<QPoint> place = LocationMenu::LocationOf(chosen);
  if (!place) return;
  if (chosen == locationMenu_->routeAction()) {
    model_->setRouteEnd(place->x(), place->y());
    findRoute();
  } else if (chosen == locationMenu_->viaAction()) {
    // The next route dialog offers it after the points already kept; beyond the last one
    // nothing is added.
    AddStoredViaPoint(place->x(), place->y());
  } else {
    // As if typed: the location, clamped, becomes the current one and the view's centre.
    goToLocation(place->x(), place->y());
  }
}

bool MainWindow::settleUnsavedChanges() {
  if (!document_->isModified()) return true;
  const std::string& file = document_->fileName();
  const Answer answer = platform_.AskYesNoCancel(
      this, QString::fromUtf8("Сохранить текущую карту") +
                (file.empty() ? QString() : QStringLiteral(" ") + FromNative(file)) +
                QLatin1Char('?'));
  if (answer == Answer::kCancel) return false;
  if (answer == Answer::kNo) return true;
  return saveOverMapFile(false);
}

ReplaceChoice MainWindow::askReplace(const std::string& target) {
  return platform_.AskReplace(
      this, QString::fromUtf8("Файл ") + QDir::toNativeSeparators(FromNative(target)) +
                QString::fromUtf8(" изменён другой программой после того, как карта была открыта. "
                                  "Заменить его этой картой?"));
}

bool MainWindow::saveTo(const std::string& target, bool addToRecent) {
  const Message message = document_->save(target);
  showCoreMessage(message);
  if (message) return false;
  if (addToRecent) rememberRecent(FromNative(document_->fileName()));
  return true;
}

bool MainWindow::saveOverMapFile(bool addToRecent) {
  const std::string target = document_->fileName();
  if (target.empty()) return saveMapAs();
  if (fileWatch_->replacesChangedFile(target)) {
    switch (askReplace(target)) {
      case ReplaceChoice::kCancel:
        return false;
      case ReplaceChoice::kSaveAs:
        return saveMapAs();
      case ReplaceChoice::kReplace:
        break;
    }
  }
  return saveTo(target, addToRecent);
}

QString MainWindow::proposedSaveName() const {
  QString preset = FromNative(document_->fileName());
  if (preset.isEmpty() && !document_->openedFile().empty()) {
    // The file the map came from, as a map file beside it.
    const QFileInfo opened(FromNative(document_->openedFile()));
    preset = opened.dir().filePath(opened.completeBaseName() + QStringLiteral(".qdm"));
  }
  return preset;
}

bool MainWindow::saveMapAs() {
  while (true) {
    const std::optional<QString> chosen =
        platform_.SaveFile(this, QString::fromUtf8(kSaveFilter), proposedSaveName());
    if (!chosen) return false;
    QString name = *chosen;
    if (!name.contains(QStringLiteral(".qdm"))) name += QStringLiteral(".qdm");
    const std::string target = ToNative(name);
    if (fileWatch_->replacesChangedFile(target)) {
      const ReplaceChoice choice = askReplace(target);
      if (choice == ReplaceChoice::kCancel) return false;
      if (choice == ReplaceChoice::kSaveAs) continue;
    }
    return saveTo(target, true);
  }
}

void MainWindow::offerReload() {
  // Unsaved changes are the player's: the save asks before it replaces the file.
  if (askingReload_ || document_->isModified()) return;
  const std::string path = fileWatch_->path();
  if (path != document_->fileName()) return;
  askingReload_ = true;
  const Answer answer = platform_.AskYesNo(
      this, QString::fromUtf8("Файл ") + QDir::toNativeSeparators(FromNative(path)) +
                QString::fromUtf8(" изменён другой программой. Загрузить его заново?"));
  askingReload_ = false;
  if (answer != Answer::kYes) return;
  // A description being typed meanwhile is a change: it is not dropped without the question.
  storePendingEdit();
  openMapFile(FromNative(path));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A description being typed belongs to the map that may be saved now.
  storePendingEdit();
  if (!settleUnsavedChanges()) {
    event->ignore();
    return;
  }
  // Saved, unchanged, or dropped by the player's word.
  recovery_->discard();
  // What waits to be sent stays in the clan's queue for the next start.
  membership_->windowClosing();
  TConfig config;
  config.Place() = model_->record().Place();
  config.MapParams = mapParams();
  showCoreMessage(WriteConfig(ConfigPathIn(mapParams().ProgramDir), config));
  overlayTimer_.stop();
  event->accept();
}

void MainWindow::openMap() {
  const QStringList files = platform_.OpenFiles(this, QString::fromUtf8(kOpenFilter), true);
  if (files.isEmpty()) return;
  openMapFile(files.front());
}

void MainWindow::rememberRecent(const QString& path) {
  // The list is a convenience: its failure is told in the status bar, not in a message box.
  const QString failure = RecentMaps().add(path);
  if (!failure.isEmpty()) statusLine_->showMessage(failure, kNoticeTime);
}

void MainWindow::openMapFile(const QString& fileName) {
  if (!settleUnsavedChanges()) return;
  bool taken = false;
  const std::string file = ToNative(fileName);
  showCoreMessage(document_->open(file, mergeOptions_, &taken));
  if (!taken) return;
  rememberRecent(fileName);
  recovery_->offer(platform_, this);
}

void MainWindow::saveMap() {
  saveMapAs();
}

void MainWindow::saveToMapFile() {
  saveOverMapFile(true);
}

void MainWindow::undoStep() {
  if (TakeTextStep(focusWidget(), false)) return;
  document_->undo();
}

void MainWindow::redoStep() {
  if (TakeTextStep(focusWidget(), true)) return;
  document_->redo();
}

void MainWindow::showStepLocation(std::int32_t x, std::int32_t y) {
  // A location on the main map stays where it is; any other is brought to the middle.
  const MapGeometry g = ComputeGeometry(mainMap_->drawState());
  if (x > g.L && x < g.R && y > g.T && y < g.B) {
    model_->setCurrent(x, y);
  } else {
    model_->goTo(x, y);
  }
}

void MainWindow::showHistory() {
  const QUndoStack& history = document_->history();
  undoAction_->setEnabled(history.canUndo());
  undoAction_->setToolTip(history.canUndo() ? QString::fromUtf8("Отменить: ") + history.undoText()
                                            : QString::fromUtf8("Отменить"));
  redoAction_->setEnabled(history.canRedo());
  redoAction_->setToolTip(history.canRedo() ? QString::fromUtf8("Повторить: ") + history.redoText()
                                            : QString::fromUtf8("Повторить"));
}

void MainWindow::showCaption(const QString& caption) {
  caption_ = caption;
  showTitle();
}

QString MainWindow::saveTarget() const {
  const std::string& file = document_->fileName();
  if (file.empty()) return QString::fromUtf8("без имени");
  return QDir::toNativeSeparators(QFileInfo(FromNative(file)).absoluteFilePath());
}

void MainWindow::showTitle() {
  // The player always sees which file a save writes; the mark of unsaved changes follows it.
  setWindowTitle(caption_ + QString::fromUtf8(" — ") + saveTarget() + QStringLiteral("[*]"));
}

void MainWindow::mergeMaps() {
  mergeMapFiles({});
}

void MainWindow::mergeMapFiles(QStringList files) {
  MergeDialog dialog(mergeOptions_, this);
  if (!platform_.RunDialog(dialog)) return;
  mergeOptions_ = dialog.Options();
  if (files.isEmpty()) files = platform_.OpenFiles(this, QString::fromUtf8(kMergeFilter), true);
  if (files.isEmpty()) return;
  std::vector<std::string> names;
  for (const QString& file : files) names.push_back(ToNative(file));
  for (const Message& message : document_->merge(names, mergeOptions_)) showCoreMessage(message);
}

namespace {

// The local files a drag carries, in its order; a drag of anything else carries none.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile());
  }
  return files;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // The commands ask their questions and show their dialogs; the drag is over by then.
  const bool merge = event->modifiers().testFlag(Qt::ControlModifier);
  QMetaObject::invokeMethod(
      this,
      [this, files, merge] {
        if (merge) {
          mergeMapFiles(files);
        } else {
          openMapFile(files.front());
        }
      },
      Qt::QueuedConnection);
}

void MainWindow::exportToExcel() {
  ExportDialog dialog(VisiblePart(ComputeGeometry(mainMap_->drawState())), this);
  if (!platform_.RunDialog(dialog)) return;
  const std::optional<QString> chosen =
      platform_.SaveFile(this, QString::fromUtf8(kExcelFilter), QString());
  if (!chosen) return;
  QString name = *chosen;
  if (!name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  platform_.SetWaitCursor(true);
  const Message message = ExportXlsx(document_->map(), mapParams(), dialog.Part(), ToNative(name));
  platform_.SetWaitCursor(false);
  showCoreMessage(message);
}

void MainWindow::findRoute() {
  const ViewRecord& r = model_->record();
  RouteDialog dialog(this);
  dialog.SetEnds({r.CurrentX, r.CurrentY, r.RouteEndX, r.RouteEndY});
  dialog.SetChoices(StoredRouteChoices());
  const bool find = platform_.RunDialog(dialog);
  // The choices are kept per user however the dialog closed.
  StoreRouteChoices(dialog.Choices());
  const std::optional<RouteEnds> ends = dialog.Ends();
  const std::optional<RouteOptions> options = dialog.Options();
  if (dialog.ClearRequested()) {
    document_->clearRoute();
    statusLine_->showRoute(QString());
  }
  if (!find || !options) return;
  const bool nearest = dialog.NearestRequested();
  // The find button is enabled only for ends the search takes, the nearest unexplored button for
  // a start it takes.
  RouteGoal goal{0, 0, true};
  std::int32_t startX = 0;
  std::int32_t startY = 0;
  if (nearest) {
    startX = dialog.StartXEdit()->text().toInt();
    startY = dialog.StartYEdit()->text().toInt();
    model_->setRouteStart(startX, startY);
  } else {
    if (!ends) return;
    startX = ends->startX;
    startY = ends->startY;
    goal = {ends->endX, ends->endY, false};
    model_->setRouteStart(ends->startX, ends->startY);
    model_->setRouteEnd(ends->endX, ends->endY);
  }
  platform_.SetWaitCursor(true);
  // The window is not repainted while the wave runs; only its caption counts the minutes.
  const RouteProgress progress = [this](int minutes) { showCaption(QString::number(minutes)); };
  const RouteResult route =
      nearest ? document_->findNearestUnexplored(startX, startY, *options, progress)
              : document_->findRoute(startX, startY, goal.x, goal.y, *options, progress);
  std::optional<RouteOpening> opening;
  if (!route.Reached()) opening = FindOpening(document_->map(), {startX, startY}, goal, *options);
  platform_.SetWaitCursor(false);
  if (route.status == RouteStatus::kFound) {
    statusLine_->showRoute(RouteSummaryText(SummarizeRoute(document_->map(), route)));
    return;
  }
  // The marks of the route before stay.
  QString message = QStringLiteral("Путь не найден");
  statusLine_->showRoute(message);
  if (opening) {
    message += QStringLiteral("\nПуть есть, если снять «%1»: %2 мин")
                   .arg(ChoiceText(*options, opening->choice))
                   .arg(opening->time / 60);
  }
  platform_.ShowMessage(this, message);
}

void MainWindow::searchDescriptions() {
  // A double click on a result makes it the current location and the view centre.
  SearchWindow window(
      document_->map(), platform_,
      [this](std::int32_t x, std::int32_t y) {
        model_->goTo(x, y);
        inspector_->showLocation();
      },
      this);
  platform_.RunDialog(window);
}

void MainWindow::openSettings() {
  SettingsDialog dialog(platform_, this);
  dialog.Fill(mapParams(), model_->record().Scale);
  if (!platform_.RunDialog(dialog)) return;
  TMapParams params = mapParams();
  std::int32_t scale = model_->record().Scale;
  dialog.CopyBack(params, scale);
  applySettings(params, scale);
}

void MainWindow::showStatistics() {
  StatisticsDialog dialog(CountStatistics(document_->map()), saveTarget(), this);
  dialog.listLeftMaps(leftMaps_);
  platform_.RunDialog(dialog);
}

void MainWindow::openClanDialog() {
  if (clanDialog_ == nullptr) {
    clanDialog_ = new ClanDialog(platform_, this);
    connect(clanDialog_, &ClanDialog::connectRequested, membership_, &ClanMembership::join);
    connect(clanDialog_, &ClanDialog::leaveRequested, membership_, &ClanMembership::leave);
    connect(clanDialog_, &ClanDialog::newsRequested, this, &MainWindow::showClanNews);
    // The boxes start with the clan joined, or the one last connected to.
    if (membership_->joined()) {
      clanDialog_->fill(membership_->connection());
    } else if (const std::optional<ClanConnection> last = ClanSettings().lastConnection()) {
      clanDialog_->fill(*last);
    }
    clanDialog_->showStatus(clan_->status());
  }
  clanDialog_->show();
  clanDialog_->raise();
  clanDialog_->activateWindow();
}

NewsWindow* MainWindow::newsWindow() const {
  return newsWindow_.data();
}

void MainWindow::showClanNews() {
  if (newsWindow_) newsWindow_->close();
  const std::int64_t since = membership_->newsSince();
  newsWindow_ = new NewsWindow(
      clan_->newsSince(since), since,
      [this](std::int32_t x, std::int32_t y) {
        model_->goTo(x, y);
        inspector_->showLocation();
      },
      this);
  newsWindow_->setAttribute(Qt::WA_DeleteOnClose);
  newsWindow_->show();
  newsWindow_->raise();
  newsWindow_->activateWindow();
}

void MainWindow::showClanStatus() {
  const ClanStatus& status = clan_->status();
  statusLine_->showClanState(ClanStateText(status));
  if (clanDialog_ != nullptr) clanDialog_->showStatus(status);
  if (status.link == ClanLink::kOff) {
    clanClock_.stop();
    refusedTold_ = 0;
    if (ageTinted_) {
      ageTinted_ = false;
      showAgeTint();
    }
  } else {
    clanClock_.start();
  }
  // Said once for every new count.
  if (status.refused > refusedTold_) {
    statusLine_->showMessage(QStringLiteral("Клан: ") + RefusedText(status.refused), kNoticeTime);
  }
  refusedTold_ = status.refused;
  if (status.link != shownLink_) {
    // Once joined, the player learns whether "Что нового" has anything; the window is not put
    // in front of the map unasked, at every start.
    if (status.link == ClanLink::kConnected && shownLink_ == ClanLink::kConnecting) {
      const std::size_t news = clan_->newsSince(membership_->newsSince()).size();
      if (news > 0) {
        statusLine_->showMessage(
            QStringLiteral("Клан: другие игроки изменили %1 %2 с вашего прошлого подключения "
                           "(«Что нового» в окне «Общая карта клана»)")
                .arg(news)
                .arg(RussianPlural(news, "локацию", "локации", "локаций")),
            kNoticeTime);
      }
    }
    shownLink_ = status.link;
    showSeen();
  }
}

void MainWindow::showSeen() {
  if (clan_->status().link == ClanLink::kOff) {
    statusLine_->showSeen(QString());
    return;
  }
  const ViewRecord& r = model_->record();
  const std::optional<ClanSeen> seen = clan_->seenAt(r.CurrentX, r.CurrentY);
  statusLine_->showSeen(seen ? SeenText(*seen, QDateTime::currentMSecsSinceEpoch())
                             : QStringLiteral("нет наблюдений"));
}

void MainWindow::showAgeTint() {
  std::vector<std::uint8_t> classes;
  if (ageTinted_) classes = clan_->ageClasses(QDateTime::currentMSecsSinceEpoch());
  // Empty: no tint.
  mainMap_->setAgeClasses(classes);
  miniMap_->setAgeClasses(std::move(classes));
}

void MainWindow::showCoreMessage(const Message& message) {
  if (message) platform_.ShowMessage(this, QString::fromStdString(*message));
}

}  // namespace veldmap::ui
