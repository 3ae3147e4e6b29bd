/*
 * Lets the user edit the map's colours, switches, scale and barrier levels through controls laid
 * out largely from constant tables. Each row of kColors and kChecks ties a control to a member of
 * TMapParams by a member pointer. The constructor stores the controls in table order, so Fill and
 * CopyBack can pair row i with control i. The caller loads the dialog with Fill and fetches the
 * values with CopyBack; accepting the dialog copies nothing by itself, and the standard button
 * changes only the controls.
 */
#include "ui/settingsdialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "settings/mapparams.h"
#include "text/wholenumber.h"
#include "ui/platform.h"
#include "view/mapview.h"

namespace veldmap::ui {

// A colour swatch that opens the colour chooser when clicked. Its background is its colour.
class ColorPanel : public QFrame {
 public:
  ColorPanel(QWidget* parent, std::function<void(ColorPanel&)> onClick)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
    // The colour is set as the palette's Window role, which a plain child widget does not paint
    // for itself without this.
    setAutoFillBackground(true);
  }

  std::int32_t Color() const { return color_; }
  // Keeps the number as given and converts it only for painting, so a colour the user leaves alone
  // is read back exactly as it was set.
  void SetColor(std::int32_t color) {
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(ToQRgb(color)));
    setPalette(p);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    // Acts on release inside the swatch, so a press can still be taken back by dragging off before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      onClick_(*this);
    }
  }

 private:
  std::function<void(ColorPanel&)> onClick_;
  std::int32_t color_ = 0;
};

// A spin box as the settings dialog keeps them: any whole number may be typed, a value outside
// the range is clamped when the box lets go of its text, and a text that is no whole number
// reads as the lowest value.
class SpinEdit : public QSpinBox {
 public:
  SpinEdit(QWidget* parent, int minimum, int maximum, int step) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(step);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  }

  // The value the text stands for now, typed and not yet taken included.
  int Read() const { return ValueOfText(cleanText()); }

 protected:
  // Qt refuses a keystroke that makes the text Invalid, so a number out of range has to be
  // Intermediate: with 15..40, typing 25 passes through "2". Only a character that cannot belong
  // to a whole number is refused outright.
  QValidator::State validate(QString& input, int& /*pos*/) const override {
    const QString text = input.trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
      if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return QValidator::Invalid;
    }
    const auto number = ParseWholeNumber(text.toStdString());
    return number && *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                                  : QValidator::Intermediate;
  }
  // Qt calls this when editing ends on text that is not Acceptable. With the range 15..40, "7"
  // becomes "15" and "90" becomes "40".
  void fixup(QString& input) const override { input = QString::number(ValueOfText(input)); }

 private:
  // Shared by Read and fixup, so a value read in the middle of typing is the one the box would
  // settle on.
  int ValueOfText(const QString& text) const {
    const auto number = ParseWholeNumber(text.trimmed().toStdString());
    if (!number) return minimum();
    return std::clamp(*number, minimum(), maximum());
  }
};

namespace {

struct GroupPlace {
  const char* title;
  int left, top, width, height;
};
// The values index the group boxes made from kGroups, so their order must match its rows: kMiniMap
// is 2, the third row.
enum Group { kGroundColors, kMainMap, kMiniMap };
constexpr GroupPlace kGroups[] = {
    {"Цвета ландшафта", 16, 8, 145, 225},
    {"Основная карта", 16, 240, 145, 129},
    {"Мини карта", 16, 376, 145, 153},
};

// Labels stand at the left of their group box, on the row of their control.
constexpr int kLabelLeft = 16;
constexpr int kPanelWidth = 25;
constexpr int kPanelHeight = 17;
constexpr int kSpinWidth = 49;
constexpr int kSpinHeight = 22;

// left and top count from the corner of the group box, since the panel is its child; name becomes
// the panel's object name.
struct ColorControl {
  const char* name;
  Group group;
  const char* label;  // none for a panel beside its check box
  int left, top;
  std::int32_t TMapParams::*field;
};
// The constructor, Fill and CopyBack all walk this table, so a row added here is shown, filled and
// copied back without further code. The two rows without a label share a line with a "Сетка" check
// box, which ends at 16 + 72 = 88, just left of the panel at 92. Go by the pairing here, not by
// the member names: "Трава" edits ColorRiver.
constexpr ColorControl kColors[] = {
    {"roadColorPanel", kGroundColors, "Тропинка", 100, 24, &TMapParams::ColorRoad},
    {"highwayColorPanel", kGroundColors, "Шоссе", 100, 48, &TMapParams::ColorStreet},
    {"domeColorPanel", kGroundColors, "Купол", 100, 72, &TMapParams::ColorSafety},
    {"grassColorPanel", kGroundColors, "Трава", 100, 96, &TMapParams::ColorRiver},
    {"sandColorPanel", kGroundColors, "Песок", 100, 120, &TMapParams::ColorDesert},
    {"rockColorPanel", kGroundColors, "Камни", 100, 144, &TMapParams::ColorRock},
    {"otherColorPanel", kGroundColors, "Прочее", 100, 168, &TMapParams::ColorUnknow},
    {"seaColorPanel", kGroundColors, "Море - океан", 100, 192, &TMapParams::ColorMarine},
    {"gridColorPanel", kMainMap, nullptr, 92, 96, &TMapParams::ColorGrid},
    {"miniGridColorPanel", kMiniMap, nullptr, 92, 72, &TMapParams::ColorMiniGrid},
    {"frameColorPanel", kMiniMap, "Рамка", 92, 96, &TMapParams::FrameColor},
    {"barrierColorPanel", kMiniMap, "Заслоны", 92, 120, &TMapParams::ColorMiniDanger},
};

struct CheckControl {
  const char* name;
  Group group;
  const char* text;
  int left, top, width;
  std::uint8_t TMapParams::*field;
};
constexpr CheckControl kChecks[] = {
    {"roadsCheck", kMainMap, "Рисовать дороги", 16, 72, 125, &TMapParams::ShowRoads},
    {"gridCheck", kMainMap, "Сетка", 16, 96, 72, &TMapParams::ShowGrid},
    {"miniRoadsCheck", kMiniMap, "Рисовать дороги", 16, 48, 125, &TMapParams::ShowMiniRoad},
    {"miniGridCheck", kMiniMap, "Сетка", 16, 72, 72, &TMapParams::ShowMiniGrid},
};

// The standard road colour (dark red) differs from the start-up default (dark grey).
constexpr std::int32_t kStandardRoadColor = 2105472;

const char kDangerHint[] = "Минимальный уровень заслонов, отображаемый на карте";

// The label takes the room between kLabelLeft and the control, less a gap of 2: for a control at
// 100 it is 100 - 16 - 2 = 82 wide. Given the control's own top and height, its text is centred on
// the control. The group box owns the label, so no pointer is kept.
void AddLabel(QWidget* group, const char* text, int controlLeft, int top, int height) {
  auto* label = new QLabel(QString::fromUtf8(text), group);
  label->setGeometry(kLabelLeft, top, controlLeft - kLabelLeft - 2, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

SettingsDialog::SettingsDialog(Platform& platform, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Настройки"));
  // Has to come before the buttons are made, because addButton takes its limit from this width.
  setFixedSize(173, 616);

  std::array<QGroupBox*, std::size(kGroups)> groups{};
  for (std::size_t i = 0; i < std::size(kGroups); ++i) {
    const GroupPlace& g = kGroups[i];
    groups[i] = new QGroupBox(QString::fromUtf8(g.title), this);
    groups[i]->setGeometry(g.left, g.top, g.width, g.height);
  }

  for (const ColorControl& c : kColors) {
    QGroupBox* group = groups[c.group];
    // platform is captured by reference and used on later clicks, so it must outlive the dialog.
    auto* panel = new ColorPanel(group, [this, &platform](ColorPanel& p) {
      const QColor shown = QColor::fromRgb(ToQRgb(p.Color()));
      // When no colour comes back, the panel keeps the one it has.
      if (const auto chosen = platform.ChooseColor(this, shown)) {
        p.SetColor(FromQRgb(chosen->rgb()));
      }
    });
    panel->setObjectName(QString::fromLatin1(c.name));
    panel->setGeometry(c.left, c.top, kPanelWidth, kPanelHeight);
    if (c.label != nullptr) AddLabel(group, c.label, c.left, c.top, kPanelHeight);
    colorPanels_.push_back(panel);
  }

  for (const CheckControl& c : kChecks) {
    auto* box = new QCheckBox(QString::fromUtf8(c.text), groups[c.group]);
    box->setObjectName(QString::fromLatin1(c.name));
    box->setGeometry(c.left, c.top, c.width, kPanelHeight);
    checkBoxes_.push_back(box);
  }

  // The range given here also bounds what CopyBack returns, because Read clamps to it: 15..40 for
  // the scale, 1..15 for both levels.
  const auto addSpin = [&](Group group, const char* name, const char* label, int top, int minimum,
                           int maximum, int step, const QString& hint) {
    auto* spin = new SpinEdit(groups[group], minimum, maximum, step);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(80, top, kSpinWidth, kSpinHeight);
    spin->setToolTip(hint);
    AddLabel(groups[group], label, 80, top, kSpinHeight);
    return spin;
  };
  scaleSpin_ =
      addSpin(kMainMap, "scaleSpin", "Масштаб", 17, 15, 40, 5, QStringLiteral("Масштаб карты"));
  dangerSpin_ =
      addSpin(kMainMap, "dangerSpin", "Монстры", 44, 1, 15, 1, QString::fromUtf8(kDangerHint));
  miniDangerSpin_ =
      addSpin(kMiniMap, "miniDangerSpin", "Монстры", 20, 1, 15, 1, QString::fromUtf8(kDangerHint));
  // The barrier levels are left out of the tab order.
  dangerSpin_->setFocusPolicy(Qt::ClickFocus);
  miniDangerSpin_->setFocusPolicy(Qt::ClickFocus);

  // The limit leaves 4 free at the right edge: at left 80 it is 173 - 80 - 4 = 89. std::clamp
  // needs its bounds in order, so the width passed in must not exceed that limit; the standard
  // button's 140 stays below its 173 - 16 - 4 = 153.
  const auto addButton = [this](const QString& text, int left, int top, int width) {
    auto* button = new QPushButton(text, this);
    // As wide as given, or as its text needs in the font at hand, within the dialog.
    width = std::clamp(button->sizeHint().width(), width, this->width() - left - 4);
    button->setGeometry(left, top, width, 25);
    button->setCursor(Qt::PointingHandCursor);
    return button;
  };
  QPushButton* ok = addButton(QStringLiteral("ОК"), 16, 548, 49);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  QPushButton* cancel = addButton(QStringLiteral("Отмена"), 80, 548, 75);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QPushButton* standard = addButton(QStringLiteral("Стандартные настройки"), 16, 580, 140);
  standard->setObjectName(QStringLiteral("standardButton"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Unlike the other two buttons, this one leaves the dialog open, so the user can look at the
  // standard values, change them or cancel.
  connect(standard, &QPushButton::clicked, this, &SettingsDialog::FillStandard);
}

SettingsDialog::~SettingsDialog() = default;

// The spin boxes clamp what they are given: a scale of 60 shows as 40, and CopyBack then returns
// 40 even if the user touched nothing.
void SettingsDialog::Fill(const TMapParams& params, std::int32_t scale) {
  for (std::size_t i = 0; i < std::size(kColors); ++i) {
    colorPanels_[i]->SetColor(params.*kColors[i].field);
  }
  for (std::size_t i = 0; i < std::size(kChecks); ++i) {
    checkBoxes_[i]->setChecked(params.*kChecks[i].field != 0);
  }
  scaleSpin_->setValue(scale);
  dangerSpin_->setValue(params.Danger);
  miniDangerSpin_->setValue(params.MiniDanger);
}

// Writes only the members that have a control, so params should arrive holding the values the
// others are to keep.
void SettingsDialog::CopyBack(TMapParams& params, std::int32_t& scale) const {
  for (std::size_t i = 0; i < std::size(kColors); ++i) {
    params.*kColors[i].field = colorPanels_[i]->Color();
  }
  for (std::size_t i = 0; i < std::size(kChecks); ++i) {
    // Writes exactly 1 or 0, while Fill takes any value but 0 as checked: a 5 that was filled in
    // comes back as 1.
    params.*kChecks[i].field = checkBoxes_[i]->isChecked() ? 1 : 0;
  }
  // Goes by the text now in the box, not by the last value it accepted: a scale box showing "90"
  // gives 40.
  scale = scaleSpin_->Read();
  params.Danger = dangerSpin_->Read();
  params.MiniDanger = miniDangerSpin_->Read();
}

void SettingsDialog::FillStandard() {
  // The start-up defaults, but for the road colour; ColorStreet stays at its 0.
  TConfig standard;
  SetDefaultParams(standard.MapParams);
  // Must follow SetDefaultParams, which would otherwise put the default road colour back.
  standard.MapParams.ColorRoad = kStandardRoadColor;
  // The scale is the one a new TConfig starts with, as SetDefaultParams is handed only the map
  // parameters.
  Fill(standard.MapParams, standard.Scale);
}

}  // namespace veldmap::ui
