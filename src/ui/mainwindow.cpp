// The main window's construction, layout and painting.
#include "ui/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QValidator>
#include <algorithm>

#include "ui/menucaptions.h"
#include "ui/platform.h"
#include "ui/pressarea.h"

namespace veldmap::ui {
namespace {

// Where the inspector and the description panel sit in the left column.
constexpr QRect kInspectorRect(0, 398, 371, 104);
constexpr int kDescriptionTop = 502;
constexpr int kDescriptionWidth = 371;
// The mini-map region with its rulers and outline.
constexpr QRect kMiniMapRegion(0, 25, 371, 371);

// A tool button of the top row.
struct ToolButtonPlace {
  QToolButton* MainWindow::*button;
  const char* picture;
  int x;
  int width;
  const char* hint;
  void (MainWindow::*command)();
};

constexpr ToolButtonPlace kToolRow[] = {
    {&MainWindow::openButton, "toolbar_open.png", 0, 24, "Загрузить всю карту из файла",
     &MainWindow::openMap},
    {&MainWindow::saveButton, "toolbar_save.png", 24, 24, "Сохранить всю карту в файл",
     &MainWindow::saveMap},
    {&MainWindow::mergeButton, "toolbar_merge.png", 48, 24,
     "Добавить к текущей карте другие карты из файлов", &MainWindow::mergeMaps},
    {&MainWindow::excelButton, "toolbar_excel.png", 88, 24, "Сохранить часть карты в формате Excel",
     &MainWindow::exportToExcel},
    {&MainWindow::routeButton, "toolbar_route.png", 128, 24,
     "Поиск кратчайшего пути между локациями", &MainWindow::findRoute},
    {&MainWindow::searchButton, "toolbar_search.png", 152, 24, "Поиск зданий на карте",
     &MainWindow::searchDescriptions},
    {&MainWindow::markerButton, "toolbar_marker.png", 176, 23, "Перейти к помеченой локации",
     &MainWindow::goToMarker},
    {&MainWindow::settingsButton, "toolbar_settings.png", 211, 24, "Настройка интефейса карты",
     &MainWindow::openSettings},
    {&MainWindow::infoButton, "toolbar_info.png", 251, 24, "Информация о карте и программе",
     &MainWindow::showStatistics},
};

// The check lists' items; the last one stands for bit 128.
constexpr const char* kBuildingItems[] = {"Купол", "Шахта",  "Завод", "Лаба",
                                          "Офис",  "Портал", "Прочее"};
constexpr const char* kMonsterItems[] = {"Хомячки", "Стичики", "Жужики", "Студень",
                                         "Собачки", "Скорпи",  "Прочее"};
constexpr const char* kGroundHints[] = {"Прочее", "Камни", "Трава", "Песок"};

// The coordinate boxes take at most four typed characters, like an edit box's length limit, but
// keep whatever longer text the program writes into them, so that a location named far outside
// the world reaches the coordinate handler whole and is clamped there.
class TypedLengthLimit : public QValidator {
 public:
  TypedLengthLimit(QLineEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit) {}
  State validate(QString& input, int&) const override {
    if (input.size() <= limit_ || input.size() < edit_->text().size()) return Acceptable;
    return Invalid;
  }

 private:
  QLineEdit* edit_;
  int limit_;
};

// True when a press on `widget` gives the focus to it or to a control it lies in: the toolkit
// has done so before the press reaches the window's event filter.
bool TakesClickFocus(const QWidget* widget) {
  for (; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) != 0) return true;
  }
  return false;
}

QColor ButtonFace() {
  return QColor::fromRgb(kButtonFace);
}

QListWidget* MakeCheckList(QWidget* parent, QRect place, const char* const (&items)[7]) {
  auto* list = new QListWidget(parent);
  list->setGeometry(place);
  list->setFrameStyle(QFrame::Panel | QFrame::Raised);
  list->setFocusPolicy(Qt::ClickFocus);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setUniformItemSizes(true);
  // The lists are narrow: cut a long item's text at the edge rather than shorten it with dots.
  list->setTextElideMode(Qt::ElideNone);
  list->setStyleSheet(
      QStringLiteral("QListWidget::item { padding: 0px; margin: 0px; }"
                     "QListWidget::indicator { width: 11px; height: 11px; }"));
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, ButtonFace());
  list->setPalette(palette);
  for (const char* text : items) {
    auto* item = new QListWidgetItem(QString::fromUtf8(text), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(place.width() - 4, 13));
  }
  return list;
}

QSpinBox* MakeSpin(QWidget* parent, QRect place) {
  auto* spin = new QSpinBox(parent);
  spin->setGeometry(place);
  spin->setRange(0, 125);
  spin->setFocusPolicy(Qt::ClickFocus);
  return spin;
}

QLabel* MakeLabel(QWidget* parent, const char* text, QPoint place) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(place);
  label->adjustSize();
  return label;
}

}  // namespace

MainWindow::MainWindow(Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {
  setWindowTitle(QStringLiteral("..."));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ButtonFace());
  palette.setColor(QPalette::Button, ButtonFace());
  setPalette(palette);
  setAutoFillBackground(false);

  BuildToolRow();
  BuildInspector();
  BuildDescriptionPanel();
  BuildStatusBar();
  BuildContextMenu();
  BuildShortcuts();
  overlayTimer.setInterval(100);
  connect(&overlayTimer, &QTimer::timeout, this, &MainWindow::advanceOverlay);
  // Every press anywhere in the window moves the focus first: see eventFilter.
  qApp->installEventFilter(this);
  resize(745, 562);
  StartUp();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
}

void MainWindow::BuildToolRow() {
  // The focus holder lies under the info button, which covers it completely.
  focusHolder = new QLineEdit(this);
  focusHolder->setGeometry(256, 0, 17, 21);
  for (const ToolButtonPlace& place : kToolRow) {
    auto* button = new QToolButton(this);
    button->setGeometry(place.x, 0, place.width, 24);
    button->setIcon(QIcon(QStringLiteral(":/assets/") + QString::fromLatin1(place.picture)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QString::fromUtf8(place.hint));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, place.command);
    this->*place.button = button;
  }
  infoButton->raise();
}

void MainWindow::BuildInspector() {
  inspectorPanel = new PressArea(this);
  inspectorPanel->setGeometry(kInspectorRect);
  inspectorPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  inspectorPanel->setAutoFillBackground(true);
  connect(inspectorPanel, &PressArea::pressed, this,
          [this](QPoint pos, Qt::MouseButton) { pressInspectorPanel(pos); });

  QWidget* panel = inspectorPanel;
  buildingsList = MakeCheckList(panel, QRect(2, 4, 64, 96), kBuildingItems);
  connect(buildingsList, &QListWidget::itemChanged, this, &MainWindow::storeBuildings);
  radiationLabel = MakeLabel(panel, "Радиация", QPoint(82, 6));
  radiationSpin = MakeSpin(panel, QRect(140, 4, 50, 22));
  connect(radiationSpin, &QSpinBox::valueChanged, this, &MainWindow::storeRadiation);
  barrierLabel = MakeLabel(panel, "Монстры", QPoint(80, 36));
  barrierSpin = MakeSpin(panel, QRect(140, 34, 50, 22));
  connect(barrierSpin, &QSpinBox::valueChanged, this, &MainWindow::storeBarrier);
  highwayCheck = new QCheckBox(QString::fromUtf8("Шоссе"), panel);
  highwayCheck->setGeometry(78, 82, 59, 17);
  highwayCheck->setFocusPolicy(Qt::ClickFocus);
  connect(highwayCheck, &QCheckBox::toggled, this, &MainWindow::storeHighway);
  roadPanel = new QLabel(panel);
  roadPanel->setGeometry(144, 64, kRoadPanelWidth, kRoadPanelHeight);
  // Presses on the road panel belong to the inspector panel, which finds the link pressed.
  roadPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
  monstersList = MakeCheckList(panel, QRect(198, 4, 73, 96), kMonsterItems);
  connect(monstersList, &QListWidget::itemChanged, this, &MainWindow::storeMonsters);
  for (int k = 0; k < 4; ++k) {
    auto* ground = new PressArea(panel);
    ground->setGeometry(277, 3 + 25 * k, 20, 20);
    ground->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ground->setAlignment(Qt::AlignCenter);
    ground->setAutoFillBackground(true);
    ground->setCursor(Qt::PointingHandCursor);
    ground->setToolTip(QString::fromUtf8(kGroundHints[k]));
    connect(ground, &PressArea::pressed, this, [this, k](QPoint, Qt::MouseButton button) {
      if (button == Qt::LeftButton) setTerrain(k);
    });
    groundButtons[static_cast<std::size_t>(k)] = ground;
  }
  xLabel = MakeLabel(panel, "X", QPoint(312, 8));
  yLabel = MakeLabel(panel, "Y", QPoint(312, 32));
  xEdit = new QLineEdit(QStringLiteral("0"), panel);
  xEdit->setGeometry(324, 4, 40, 21);
  xEdit->setValidator(new TypedLengthLimit(xEdit, 4));
  yEdit = new QLineEdit(QStringLiteral("0"), panel);
  yEdit->setGeometry(324, 28, 40, 21);
  yEdit->setValidator(new TypedLengthLimit(yEdit, 4));
  connect(xEdit, &QLineEdit::textChanged, this, &MainWindow::takeTypedCoordinates);
  connect(yEdit, &QLineEdit::textChanged, this, &MainWindow::takeTypedCoordinates);
  markerPicker = new PressArea(panel);
  markerPicker->setGeometry(316, 55, 45, 45);
  markerPicker->setAlignment(Qt::AlignCenter);
  markerPicker->setPixmap(QPixmap(QStringLiteral(":/assets/markers.png")));
  markerPicker->setCursor(Qt::ArrowCursor);
  connect(markerPicker, &PressArea::pressed, this,
          [this](QPoint pos, Qt::MouseButton) { pickMarker(pos); });
  const QRect lines[] = {{72, 2, 2, 100},  {192, 2, 2, 100}, {272, 2, 2, 100},
                         {300, 2, 2, 100}, {73, 28, 120, 2}, {73, 58, 120, 2}};
  for (std::size_t i = 0; i < dividers.size(); ++i) {
    auto* line = new QFrame(panel);
    line->setGeometry(lines[i]);
    line->setFrameStyle((lines[i].width() == 2 ? QFrame::VLine : QFrame::HLine) | QFrame::Sunken);
    dividers[i] = line;
  }
}

void MainWindow::BuildDescriptionPanel() {
  descriptionPanel = new QFrame(this);
  descriptionPanel->setGeometry(0, kDescriptionTop, kDescriptionWidth, 60);
  descriptionMemo = new QPlainTextEdit(descriptionPanel);
  descriptionMemo->setFocusPolicy(Qt::ClickFocus);
  descriptionMemo->setGeometry(descriptionPanel->rect());
  QPalette palette = descriptionMemo->palette();
  palette.setColor(QPalette::Base, ButtonFace());
  descriptionMemo->setPalette(palette);
}

void MainWindow::BuildStatusBar() {
  statusBar = new QStatusBar(this);
  statusBar->setSizeGripEnabled(false);
  // It lies over the main map's lowest rows and hides them.
  statusBar->setAutoFillBackground(true);
  // The panels sit side by side in one row that takes the bar's whole width after its 2-pixel
  // lead: the last two are 32 pixels wide and the first takes the rest, width - 66, however
  // long its text.
  auto* row = new QWidget(statusBar);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const char* texts[] = {"0", "1", "2"};
  for (std::size_t i = 0; i < statusPanels.size(); ++i) {
    auto* label = new QLabel(QString::fromLatin1(texts[i]), row);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (i == 0) {
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
      label->setFixedWidth(32);
      label->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(label, i == 0 ? 1 : 0);
    statusPanels[i] = label;
  }
  statusBar->addWidget(row, 1);
}

void MainWindow::BuildContextMenu() {
  contextMenu = new QMenu(this);
  locationAction = contextMenu->addAction(InitialLocationItemCaption());
  routeAction = contextMenu->addAction(RouteItemCaption());
  for (QAction*& item : destinationActions) {
    item = contextMenu->addAction(InitialDestinationItemCaption());
    item->setVisible(false);
  }
}

void MainWindow::BuildShortcuts() {
  const std::pair<QKeySequence, void (MainWindow::*)()> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::openMap},
      {QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::saveMap},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), &MainWindow::mergeMaps},
  };
  for (const auto& [sequence, command] : keys) {
    // A key takes the same way as a press on the button: a pending description is stored first.
    connect(new QShortcut(sequence, this), &QShortcut::activated, this, [this, cmd = command] {
      TakeFocus();
      (this->*cmd)();
    });
  }
  // Quitting takes the same way as the window's close button.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
          &QWidget::close);
}

ViewState MainWindow::CurrentViewState() const {
  ViewState state;
  state.ViewX = ViewX;
  state.ViewY = ViewY;
  state.CurrentX = CurrentX;
  state.CurrentY = CurrentY;
  state.MarkerX = MarkerX;
  state.MarkerY = MarkerY;
  state.Scale = Scale;
  state.FrameCounter = FrameCounter;
  state.clientWidth = width();
  state.clientHeight = height();
  return state;
}

void MainWindow::BuildPalette() {
  View.BuildPalette(MapParams);
  for (std::size_t k = 0; k < groundButtons.size(); ++k) {
    QPalette palette = groundButtons[k]->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgb(ToQRgb(View.GroundColor(static_cast<int>(k)))));
    groundButtons[k]->setPalette(palette);
  }
}

void MainWindow::BuildMiniMap() {
  View.BuildMiniMap(*Map, MapParams);
}

void MainWindow::PaintMiniMap() {
  View.PaintMiniMap(MapParams, CurrentViewState());
  UpdateMiniMapRegion();
}

void MainWindow::DrawMap() {
  View.DrawMap(*Map, MapParams, CurrentViewState());
  UpdateMapRegion();
}

void MainWindow::DrawRoadPanel() {
  View.DrawRoadPanel(*Map, MapParams, CurrentViewState());
  roadPanel->setPixmap(QPixmap::fromImage(View.RoadPanel()));
}

void MainWindow::PaintWindow() {
  // A hidden window shows nothing, and it is usually given its real size before it is shown:
  // composing then would be thrown away. The first show composes what was put off.
  if (!isVisible()) {
    paintPending_ = true;
    return;
  }
  paintPending_ = false;
  PaintMiniMap();
  DrawMap();
  DrawRoadPanel();
}

void MainWindow::FitToWindow() {
  FitPanels();
  PaintWindow();
}

void MainWindow::FitPanels() {
  const int statusHeight = statusBar->sizeHint().height();
  statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
  descriptionPanel->resize(kDescriptionWidth,
                           std::max(0, height() - kDescriptionTop - statusHeight));
  descriptionMemo->setGeometry(descriptionPanel->rect());
}

void MainWindow::UpdateMiniMapRegion() {
  update(kMiniMapRegion);
}

void MainWindow::UpdateMapRegion() {
  if (width() > kLeftColumn) update(QRect(kLeftColumn, 0, width() - kLeftColumn, height()));
}

void MainWindow::advanceOverlay() {
  ViewState state = CurrentViewState();
  View.AdvanceOverlay(*Map, state);
  FrameCounter = state.FrameCounter;
  // Only what the tick drew is shown again: often just the pin.
  if (!View.OverlayBounds().isEmpty()) update(View.OverlayBounds());
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& screen = View.Screen();
  const QRect shown = screen.rect();
  for (const QRect& rect : event->region()) {
    const QRect part = rect & shown;
    if (!part.isEmpty()) painter.drawImage(part.topLeft(), screen, part);
    // Beyond the drawings (a window larger than they go) the window shows its background.
    for (const QRect& rest : QRegion(rect).subtracted(QRegion(part))) {
      painter.fillRect(rest, ButtonFace());
    }
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Map) FitToWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (paintPending_) PaintWindow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A press on any control of the window moves the focus to the focus holder first, so a
      // description being typed is stored for the location it was typed for. Presses on the
      // window's own face do the same in pressAt.
      auto* widget = qobject_cast<QWidget*>(watched);
      // A control that takes the focus on a click already has it here (the memo stored its
      // lines as it lost it), and keeps it so that it can be typed into. The control under the
      // pointer decides, also while a press it ignored passes on to the panel it lies in.
      const QWidget* pressed =
          QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      const bool pressedTookFocus = TakesClickFocus(pressed != nullptr ? pressed : widget);
      if (widget != nullptr && widget != this && isAncestorOf(widget) && !pressedTookFocus) {
        TakeFocus();
      }
      break;
    }
    case QEvent::KeyPress:
      if (watched == focusHolder) moveCurrentByKey(static_cast<QKeyEvent*>(event)->key());
      break;
    case QEvent::FocusIn:
      if (watched == descriptionMemo) beginDescriptionEdit();
      break;
    case QEvent::FocusOut: {
      // Only a move of the focus inside the window ends the edit; a dialog or another program
      // taking over leaves it open.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (watched == descriptionMemo && reason != Qt::ActiveWindowFocusReason &&
          reason != Qt::PopupFocusReason) {
        storeDescriptions();
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::TakeFocus() {
  focusHolder->clear();
  focusHolder->setFocus(Qt::MouseFocusReason);
}

}  // namespace veldmap::ui
