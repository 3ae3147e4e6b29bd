/*
 * Shows the map layers of the current location in controls at fixed places, and passes each edit
 * to the document for that location. The view model says which location is current. Change signals
 * from the document and the model lead back to fillControls, which writes the controls with their
 * signals blocked so that showing a value is not taken for an edit. Typed coordinates go the other
 * way, through takeTypedCoordinates into the model, with typing_ holding back the refill in the
 * meantime. The ground colours and the road picture also depend on the settings, so a change there
 * redraws them.
 */
#include "ui/inspectorwidget.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValidator>
#include <algorithm>

#include "text/wholenumber.h"
#include "ui/mainmapwidget.h"
#include "ui/mapdocument.h"
#include "ui/mapsettings.h"
#include "ui/pressarea.h"
#include "ui/textfit.h"
#include "ui/viewmodel.h"
#include "ui/widgettext.h"

namespace veldmap::ui {
namespace {

// The bit of each check list item, for the buildings and the monsters alike: the last item
// stands for 128, so a bit 64 has no item and goes at the first edit through the list.
constexpr int kItemBits[] = {kDome, kMine, kPlant, kLab, kOffice, kPortal, kOtherBuilding};
// The order must match kItemBits: the caption at a position names the bit at the same position.
constexpr const char* kBuildingItems[] = {"Купол", "Шахта",  "Завод", "Лаба",
                                          "Офис",  "Портал", "Прочее"};
// These captions share the positions of kItemBits too, so both lists must keep seven entries.
constexpr const char* kMonsterItems[] = {"Хомячки", "Стичики", "Жужики", "Студень",
                                         "Собачки", "Скорпи",  "Прочее"};
// The position is the terrain number that a press on the button stores.
constexpr const char* kGroundHints[] = {"Прочее", "Камни", "Трава", "Песок"};

// The road panel inside the inspector, and its click areas: three columns of 13, 16 and 13
// pixels, three rows of 12.
constexpr QRect kRoadPanelRect(144, 64, kRoadPanelWidth, kRoadPanelHeight);
constexpr int kRoadSideColumn = 13;
constexpr int kRoadRow = 12;

// The marker picker is a 4 x 4 grid of cells 11 pixels apart.
constexpr int kMarkerCell = 11;
constexpr int kMarkerColumns = 4;
constexpr int kMarkerCount = 16;

// The coordinate boxes take at most four typed characters, like an edit box's length limit, but
// keep whatever longer text the program writes into them, so that a location named far outside
// the world reaches the coordinate handler whole and is clamped there.
class TypedLengthLimit : public QValidator {
 public:
  // The edit is also the parent and so deletes the validator; QLineEdit::setValidator does not
  // take ownership.
  TypedLengthLimit(QLineEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit) {}
  // Only lengths are compared, so letters pass as well. What the text means is decided later, in
  // takeTypedCoordinates.
  State validate(QString& input, int&) const override {
    if (input.size() <= limit_ || input.size() < edit_->text().size()) return Acceptable;
    return Invalid;
  }

 private:
  QLineEdit* edit_;
  int limit_;
};

// The parameter is a reference to an array of exactly seven captions, so a list cannot get more
// rows than kItemBits has entries. CheckedMask and ShowMask rely on this, as they index the bits
// by row without a check.
QListWidget* MakeCheckList(QWidget* parent, const char* name, QRect place,
                           const char* const (&items)[7]) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setFrameStyle(QFrame::Panel | QFrame::Raised);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setUniformItemSizes(true);
  // An item is never shortened with dots: the list is made wide enough for it below.
  list->setTextElideMode(Qt::ElideNone);
  list->setStyleSheet(
      QStringLiteral("QListWidget::item { padding: 0px; margin: 0px; }"
                     "QListWidget::indicator { width: 11px; height: 11px; }"));
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, ButtonFace());
  list->setPalette(palette);
  // As wide as its place, or as its longest item needs in the font at hand: the text is never
  // cut at the edge.
  int textWidth = 0;
  for (const char* text : items) {
    textWidth = std::max(textWidth, TextExtent(list->font(), QString::fromUtf8(text)));
  }
  // The given width is a minimum. With a frame of 1, a text offset of 17 and a longest text of 50,
  // the list needs 2 + 17 + 50 = 69 pixels, so a place 64 wide grows to 69.
  place.setWidth(
      std::max(place.width(), 2 * list->frameWidth() + ItemTextOffset(*list, true) + textWidth));
  list->setGeometry(place);
  for (const char* text : items) {
    auto* item = new QListWidgetItem(QString::fromUtf8(text), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Seven rows of 13 pixels make 91, which fits the 96 pixels of height both lists get. The
    // scroll bars are off, so taller rows would push the last items out of sight.
    item->setSizeHint(QSize(place.width() - 4, 13));
  }
  return list;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, QRect place) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setGeometry(place);
  // QSpinBox clamps what it is given, so a stored value above 125 would show as 125 while the map
  // keeps its own until the box is edited.
  spin->setRange(0, 125);
  return spin;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QPoint place) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(place);
  // No layout sizes the label, so it must take its size from its text.
  label->adjustSize();
  return label;
}

int CheckedMask(const QListWidget& list) {
  int mask = 0;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->checkState() == Qt::Checked) mask |= kItemBits[i];
  }
  return mask;
}

// Bits without a row are not shown: a mask of 64 alone leaves the whole list unchecked.
void ShowMask(QListWidget& list, int mask) {
  for (int i = 0; i < list.count(); ++i) {
    list.item(i)->setCheckState((mask & kItemBits[i]) != 0 ? Qt::Checked : Qt::Unchecked);
  }
}

// -1, 0 or 1: which third of the road panel a pixel offset lies in.
int RoadThird(int offset, int size, int side) {
  // Across the panel, with size 42 and side 13, offsets 0 to 12 give -1, 13 to 28 give 0 and 29 to
  // 41 give 1.
  if (offset < side) return -1;
  if (offset >= size - side) return 1;
  return 0;
}

// A coordinate box's text that ends the typing without any change.
bool IsUnfinished(const QString& text) {
  // Typing -5 passes through a lone minus sign, and replacing a number often passes through an
  // empty box. Taking either as a coordinate would rewrite the box under the user's hands.
  return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+");
}

// No value means the text is not a whole number; the caller then keeps the old coordinate.
std::optional<std::int64_t> TypedNumber(const QString& text) {
  const std::optional<std::int32_t> n = ParseWholeNumber(ToUtf8(text));
  if (!n) return std::nullopt;
  return *n;
}

}  // namespace

InspectorWidget::InspectorWidget(MapDocument& document, ViewModel& model, MapSettings& settings,
                                 QWidget* parent)
    : QFrame(parent), document_(document), model_(model), settings_(settings) {
  setObjectName(QStringLiteral("inspector"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::ClickFocus);

  buildingsList_ = MakeCheckList(this, "buildingsList", QRect(2, 4, 64, 96), kBuildingItems);
  // Connected after the list is filled, so the initial unchecked states are not stored. The signal
  // tells of one item, but the whole mask is written.
  connect(buildingsList_, &QListWidget::itemChanged, this, [this] {
    const ViewRecord& r = model_.record();
    document_.setBuildings(r.CurrentX, r.CurrentY, CheckedMask(*buildingsList_));
  });
  MakeLabel(this, "radiationLabel", "Радиация", QPoint(82, 6));
  radiationSpin_ = MakeSpin(this, "radiationSpin", QRect(140, 4, 50, 22));
  // QSpinBox reports while digits are typed, by default: typing 12 into an empty box stores 1 and
  // then 12.
  connect(radiationSpin_, &QSpinBox::valueChanged, this, [this](int value) {
    document_.setRadiation(model_.record().CurrentX, model_.record().CurrentY, value);
  });
  // The caption reads as monsters, but this box edits the barrier layer. The monsters layer
  // belongs to the check list further right.
  MakeLabel(this, "barrierLabel", "Монстры", QPoint(80, 36));
  barrierSpin_ = MakeSpin(this, "barrierSpin", QRect(140, 34, 50, 22));
  connect(barrierSpin_, &QSpinBox::valueChanged, this, [this](int value) {
    document_.setBarrier(model_.record().CurrentX, model_.record().CurrentY, value);
  });
  highwayCheck_ = new QCheckBox(QString::fromUtf8("Шоссе"), this);
  highwayCheck_->setObjectName(QStringLiteral("highwayCheck"));
  highwayCheck_->setGeometry(78, 82, 59, 17);
  connect(highwayCheck_, &QCheckBox::toggled, this, [this](bool checked) {
    document_.setHighway(model_.record().CurrentX, model_.record().CurrentY, checked);
  });
  roadPanel_ = new QLabel(this);
  roadPanel_->setObjectName(QStringLiteral("roadPanel"));
  roadPanel_->setGeometry(kRoadPanelRect);
  // Presses on the road panel belong to the inspector's face, which finds the link pressed.
  roadPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  monstersList_ = MakeCheckList(this, "monstersList", QRect(198, 4, 73, 96), kMonsterItems);
  connect(monstersList_, &QListWidget::itemChanged, this, [this] {
    const ViewRecord& r = model_.record();
    document_.setMonsters(r.CurrentX, r.CurrentY, CheckedMask(*monstersList_));
  });
  for (int k = 0; k < 4; ++k) {
    auto* ground = new PressArea(this);
    ground->setObjectName(QStringLiteral("groundButton%1").arg(k));
    ground->setGeometry(277, 3 + 25 * k, 20, 20);
    ground->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ground->setAlignment(Qt::AlignCenter);
    ground->setAutoFillBackground(true);
    ground->setCursor(Qt::PointingHandCursor);
    ground->setToolTip(QString::fromUtf8(kGroundHints[k]));
    ground->setFocusPolicy(Qt::ClickFocus);
    connect(ground, &PressArea::pressed, this, [this, k](QPoint, Qt::MouseButton button) {
      if (button == Qt::LeftButton) {
        document_.setTerrain(model_.record().CurrentX, model_.record().CurrentY, k);
        // The ground rule may have changed the barrier: the whole location is shown again.
        showLocation();
      }
    });
    groundButtons_[static_cast<std::size_t>(k)] = ground;
  }
  MakeLabel(this, "xLabel", "X", QPoint(312, 8));
  MakeLabel(this, "yLabel", "Y", QPoint(312, 32));
  xEdit_ = new QLineEdit(QStringLiteral("0"), this);
  xEdit_->setObjectName(QStringLiteral("xEdit"));
  xEdit_->setGeometry(324, 4, 40, 21);
  // Four characters hold a sign and three digits, such as -179.
  xEdit_->setValidator(new TypedLengthLimit(xEdit_, 4));
  yEdit_ = new QLineEdit(QStringLiteral("0"), this);
  yEdit_->setObjectName(QStringLiteral("yEdit"));
  yEdit_->setGeometry(324, 28, 40, 21);
  yEdit_->setValidator(new TypedLengthLimit(yEdit_, 4));
  // textChanged, unlike textEdited, also fires when the program sets the text. A location written
  // into the boxes from outside is therefore taken as if typed, and fillControls has to block the
  // signal.
  connect(xEdit_, &QLineEdit::textChanged, this, &InspectorWidget::takeTypedCoordinates);
  connect(yEdit_, &QLineEdit::textChanged, this, &InspectorWidget::takeTypedCoordinates);
  markerPicker_ = new PressArea(this);
  markerPicker_->setObjectName(QStringLiteral("markerPicker"));
  markerPicker_->setGeometry(316, 55, 45, 45);
  markerPicker_->setAlignment(Qt::AlignCenter);
  // The picture of the screen's density: the icon finds its version of twice the size.
  markerPicker_->setPixmap(
      QIcon(QStringLiteral(":/assets/markers.png")).pixmap(QSize(45, 45), devicePixelRatioF()));
  markerPicker_->setCursor(Qt::ArrowCursor);
  markerPicker_->setFocusPolicy(Qt::ClickFocus);
  // Any mouse button picks a marker, while the ground buttons answer to the left one only.
  connect(markerPicker_, &PressArea::pressed, this,
          [this](QPoint pos, Qt::MouseButton) { pickMarker(pos); });
  const QRect lines[] = {{72, 2, 2, 100},  {192, 2, 2, 100}, {272, 2, 2, 100},
                         {300, 2, 2, 100}, {73, 28, 120, 2}, {73, 58, 120, 2}};
  for (const QRect& place : lines) {
    auto* line = new QFrame(this);
    line->setGeometry(place);
    line->setFrameStyle((place.width() == 2 ? QFrame::VLine : QFrame::HLine) | QFrame::Sunken);
  }
  // Tab goes through the controls that are typed into, in reading order.
  setTabOrder(buildingsList_, monstersList_);
  setTabOrder(monstersList_, radiationSpin_);
  setTabOrder(radiationSpin_, barrierSpin_);
  setTabOrder(barrierSpin_, highwayCheck_);
  setTabOrder(highwayCheck_, xEdit_);
  setTabOrder(xEdit_, yEdit_);

  connect(&document, &MapDocument::locationChanged, this, &InspectorWidget::locationChanged);
  // The location itself stays the same here, so the controls are refilled without sending a new
  // caption.
  connect(&document, &MapDocument::wholeMapChanged, this, [this] { fillControls(); });
  connect(&document, &MapDocument::locationsChanged, this, [this](const auto& locations, int) {
    const ViewRecord& r = model_.record();
    const auto current = std::make_pair(r.CurrentX, r.CurrentY);
    // One refill is enough however many locations changed, since only the current one is on show.
    if (std::find(locations.begin(), locations.end(), current) != locations.end()) fillControls();
  });
  connect(&model, &ViewModel::changed, this, [this](int changes) {
    // A refill during typing would put the old y back into a box the user has just emptied.
    if ((changes & ViewModel::kCurrent) != 0 && !typing_) showLocation();
  });
  connect(&settings, &MapSettings::changed, this, &InspectorWidget::showPalette);
  // Must come after the ground buttons and the road panel are made, since it paints them. The
  // other controls keep their starting values until the first refill.
  showPalette();
}

// Passes the focus of clicks on the inspector's face, the ground buttons and the marker picker on
// to the target, so that the keyboard goes there. The boxes and lists that are typed into keep
// their own focus.
void InspectorWidget::setFocusTarget(QWidget* target) {
  setFocusProxy(target);
  for (PressArea* ground : groundButtons_) ground->setFocusProxy(target);
  markerPicker_->setFocusProxy(target);
}

// The layers are not looked at: a change to any layer of the current location refills all the
// controls.
void InspectorWidget::locationChanged(std::int32_t x, std::int32_t y, int) {
  const ViewRecord& r = model_.record();
  if (x == r.CurrentX && y == r.CurrentY) fillControls();
}

// For a new location or a terrain edit: besides the refill it sends the location as the caption,
// which also replaces the pixel position pressFace may have left there.
void InspectorWidget::showLocation() {
  fillControls();
  const ViewRecord& r = model_.record();
  emit captionChanged(QStringLiteral("%1 : %2").arg(r.CurrentX).arg(r.CurrentY));
}

void InspectorWidget::fillControls() {
  const TMap& map = document_.map();
  const std::int32_t x = model_.record().CurrentX;
  const std::int32_t y = model_.record().CurrentY;
  {
    // Each row that changes would emit itemChanged. Unblocked, the first one would store a mask
    // mixed from the new location's rows and the previous one's.
    const QSignalBlocker buildings(buildingsList_);
    for (int i = 0; i < buildingsList_->count(); ++i) {
      const bool built = map.HasBuildings(x, y, kItemBits[i]) != 0;
      buildingsList_->item(i)->setCheckState(built ? Qt::Checked : Qt::Unchecked);
    }
  }
  {
    const QSignalBlocker monsters(monstersList_);
    ShowMask(*monstersList_, map.GetMonsters(x, y));
  }
  {
    const QSignalBlocker barrier(barrierSpin_);
    barrierSpin_->setValue(map.GetBarrier(x, y));
  }
  {
    const QSignalBlocker radiation(radiationSpin_);
    radiationSpin_->setValue(map.GetRadiation(x, y));
  }
  const int terrain = map.GetTerrain(x, y);
  for (std::size_t k = 0; k < groundButtons_.size(); ++k) {
    groundButtons_[k]->setText(static_cast<int>(k) == terrain ? QStringLiteral("X") : QString());
  }
  {
    // Both boxes are blocked before either is written, because takeTypedCoordinates reads the two
    // together. Otherwise the new x with the old y would be taken as a move.
    const QSignalBlocker xBlocker(xEdit_);
    const QSignalBlocker yBlocker(yEdit_);
    xEdit_->setText(QString::number(x));
    yEdit_->setText(QString::number(y));
  }
  {
    const QSignalBlocker highway(highwayCheck_);
    // The highway bit lies above the link bits, so the comparison finds it whichever links are
    // set.
    highwayCheck_->setChecked(map.GetRoads(x, y) >= kHighwayBit);
  }
  drawRoadPanel();
}

void InspectorWidget::showPalette() {
  const std::shared_ptr<const MapPalette> colours = settings_.palette(ViewRatio(*this));
  for (std::size_t k = 0; k < groundButtons_.size(); ++k) {
    QPalette palette = groundButtons_[k]->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgb(ToQRgb(colours->GroundColor(static_cast<int>(k)))));
    groundButtons_[k]->setPalette(palette);
  }
  drawRoadPanel();
}

void InspectorWidget::drawRoadPanel() {
  // The palette is fetched again for each drawing, with the pixel ratio of that moment, and must
  // be set before the panel is drawn.
  roadDrawing_.SetPalette(settings_.palette(ViewRatio(*this)));
  roadDrawing_.DrawRoadPanel(document_.map(), settings_.params(), model_.drawState(0, 0));
  roadPanel_->setPixmap(QPixmap::fromImage(roadDrawing_.RoadPanel()));
}

// Runs at each change of either box. An unfinished x changes nothing; a finished x with an
// unfinished y moves x alone and leaves both texts as typed; two finished texts move the location
// and are then rewritten. With y at 7, typing -5 into an empty x box does nothing at the minus
// sign and goes to -5, 7 at the digit.
void InspectorWidget::takeTypedCoordinates() {
  const ViewRecord& r = model_.record();
  const std::int32_t oldX = r.CurrentX;
  const std::int32_t oldY = r.CurrentY;
  const QString xText = xEdit_->text();
  if (IsUnfinished(xText)) return;
  // Clamped at once: an x taken while the y box is still empty is a location too.
  const std::int32_t x = ClampCoord(TypedNumber(xText).value_or(oldX));
  const QString yText = yEdit_->text();
  if (IsUnfinished(yText)) {
    typing_ = true;
    model_.setCurrent(x, oldY);
    typing_ = false;
    return;
  }
  const std::int32_t y = ClampCoord(TypedNumber(yText).value_or(oldY));
  typing_ = true;
  // The model's signal is ignored while typing_ is set. The showLocation below then runs even if
  // the location stayed the same, so a text that is no number gives way to the old coordinate.
  model_.goTo(x, y);
  typing_ = false;
  // The boxes show the numbers actually taken.
  showLocation();
}

void InspectorWidget::mousePressEvent(QMouseEvent* event) {
  pressFace(event->position().toPoint());
  event->accept();
}

// A press at 160, 70 lies 16 pixels across and 6 down inside the road panel, so dx is 0 and dy is
// -1, and that link is toggled. A press outside the panel only changes the caption.
void InspectorWidget::pressFace(QPoint pos) {
  emit captionChanged(QStringLiteral("%1:%2").arg(pos.x()).arg(pos.y()));
  if (!kRoadPanelRect.contains(pos)) return;
  const int dx =
      RoadThird(pos.x() - kRoadPanelRect.left(), kRoadPanelRect.width(), kRoadSideColumn);
  const int dy = RoadThird(pos.y() - kRoadPanelRect.top(), kRoadPanelRect.height(), kRoadRow);
  document_.toggleRoad(model_.record().CurrentX, model_.record().CurrentY, RoadBit(dx, dy));
}

void InspectorWidget::pickMarker(QPoint pos) {
  // Division rounds toward zero, so without this check a position of -5 would count as cell 0.
  if (pos.x() < 0 || pos.y() < 0) return;
  // Cells are counted row by row: a press at 25, 13 is column 2 of row 1, index 6. A press at y
  // 44, just below the last row, gives 16 or more and is dropped by the check that follows.
  const int index = (pos.y() / kMarkerCell) * kMarkerColumns + pos.x() / kMarkerCell;
  if (index < kMarkerCount) {
    document_.setMarker(model_.record().CurrentX, model_.record().CurrentY, index);
  }
}

}  // namespace veldmap::ui
