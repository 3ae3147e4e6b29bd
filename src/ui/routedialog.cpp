/*
 * Builds the route dialog at fixed pixel positions and turns its controls into values for a route
 * search. Editing a text box or toggling a check box runs updateFindButton, which reads the
 * controls back through Ends and Options and enables the two search buttons to match. Both search
 * buttons accept the dialog and the clear button rejects it; two flags tell the caller which
 * button was used where the result alone does not. The values live only in the controls: SetEnds
 * and SetChoices write them, Ends and Choices read them.
 */
#include "ui/routedialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "text/wholenumber.h"
#include "ui/textfit.h"

namespace veldmap::ui {

namespace {

constexpr int kWidth = 262;
constexpr int kHeight = 372;

// Unreadable text and a number out of range both give nothing, so callers need a single test: 180
// passes, 181 does not.
std::optional<std::int32_t> Coordinate(const QLineEdit* edit) {
  const auto value = ParseWholeNumber(edit->text().toStdString());
  if (!value || *value < -180 || *value > 180) return std::nullopt;
  return value;
}

}  // namespace

RouteDialog::RouteDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Поиск пути"));

  // 262 wide, or as wide as the title and the headings need in the font at hand: the controls
  // keep their places.
  int width = std::max(kWidth, TitleBarWidth(*this));
  // Adds the left margin x again on the right: a heading at x = 8 that is 300 wide ends at 308 and
  // widens the dialog to 316.
  auto label = [this, &width](const QString& text, int x, int y) {
    auto* l = new QLabel(text, this);
    l->move(x, y);
    l->adjustSize();
    width = std::max(width, l->geometry().right() + 1 + x);
  };
  auto edit = [this](int x, int y) {
    auto* e = new QLineEdit(QStringLiteral("0"), this);
    e->setGeometry(x, y, 41, 21);
    connect(e, &QLineEdit::textChanged, this, &RouteDialog::updateFindButton);
    return e;
  };
  auto button = [this](const QString& text, int x, int y, int wide) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(x, y, wide, 25);
    b->setCursor(Qt::PointingHandCursor);
    // Return in a box must not start a search or clear the route.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };

  label(QStringLiteral("Стартовая локация"), 8, 10);
  startX_ = edit(16, 32);
  startY_ = edit(64, 32);
  label(QStringLiteral("Конечная локация"), 8, 62);
  endX_ = edit(16, 84);
  endY_ = edit(64, 84);
  find_ = button(QStringLiteral("Найти путь"), 14, 116, 91);
  connect(find_, &QPushButton::clicked, this, &QDialog::accept);
  clear_ = button(QStringLiteral("Очистить карту"), 14, 150, 91);
  // The flag is set before reject(), so it already holds when the dialog reports that it has
  // finished.
  connect(clear_, &QPushButton::clicked, this, [this] {
    clearRequested_ = true;
    reject();
  });
  nearest_ = button(QStringLiteral("К неисследованной"), 114, 116, 140);
  connect(nearest_, &QPushButton::clicked, this, [this] {
    nearestRequested_ = true;
    accept();
  });

  group_ = new QGroupBox(QStringLiteral("Условия"), this);
  group_->setGeometry(8, 184, 246, 180);
  auto check = [this](const QString& text, int y) {
    auto* c = new QCheckBox(text, group_);
    c->setGeometry(10, y, 160, 22);
    // A toggle also has to enable or grey the spin box beside it, which updateFindButton does
    // along with the buttons.
    connect(c, &QCheckBox::toggled, this, &RouteDialog::updateFindButton);
    return c;
  };
  // Takes its row from the check box, which must therefore have been placed already.
  auto spin = [this](QCheckBox* beside) {
    auto* s = new QSpinBox(group_);
    s->setRange(0, kMaxLevel);
    s->setGeometry(182, beside->y(), 54, 22);
    return s;
  };
  radiationCheck_ = check(QStringLiteral("Радиация не выше"), 22);
  radiationSpin_ = spin(radiationCheck_);
  barrierCheck_ = check(QStringLiteral("Заслон не выше"), 48);
  barrierSpin_ = spin(barrierCheck_);
  noMonsters_ = check(QStringLiteral("Без монстров"), 74);
  exploredOnly_ = check(QStringLiteral("Только по исследованным"), 100);
  // No spin box stands in this row, so the check box may reach 10 + 214 = 224, past the 182 where
  // the spin boxes begin.
  exploredOnly_->setFixedWidth(214);
  noPortals_ = check(QStringLiteral("Без порталов"), 126);
  auto* viaLabel = new QLabel(QStringLiteral("Через"), group_);
  viaLabel->move(10, 155);
  viaLabel->adjustSize();
  via_ = new QLineEdit(group_);
  via_->setGeometry(56, 152, 180, 21);
  via_->setPlaceholderText(QStringLiteral("[3/-7] [10/10]"));
  connect(via_, &QLineEdit::textChanged, this, &RouteDialog::updateFindButton);

  // Has to follow the label calls, since each of them may have raised width.
  setFixedSize(width, kHeight);

  // The boxes in reading order, then the clear button before the find button.
  setTabOrder(startX_, startY_);
  // Each call puts its second widget right after its first, so the pairs must stay a chain in this
  // order.
  setTabOrder(startY_, endX_);
  setTabOrder(endX_, endY_);
  setTabOrder(endY_, clear_);
  setTabOrder(clear_, find_);
  setTabOrder(find_, nearest_);
  setTabOrder(nearest_, radiationCheck_);
  setTabOrder(radiationCheck_, radiationSpin_);
  setTabOrder(radiationSpin_, barrierCheck_);
  setTabOrder(barrierCheck_, barrierSpin_);
  setTabOrder(barrierSpin_, noMonsters_);
  setTabOrder(noMonsters_, exploredOnly_);
  setTabOrder(exploredOnly_, noPortals_);
  setTabOrder(noPortals_, via_);

  // All four boxes still hold "0", so start and end coincide and the find button opens disabled.
  // Both spin boxes are greyed here too, their check boxes being off.
  updateFindButton();
}

// A setText that changes a box already triggers an update with the ends half written; the last
// call settles the buttons on the full set.
void RouteDialog::SetEnds(const RouteEnds& ends) {
  startX_->setText(QString::number(ends.startX));
  startY_->setText(QString::number(ends.startY));
  endX_->setText(QString::number(ends.endX));
  endY_->setText(QString::number(ends.endY));
  updateFindButton();
}

std::optional<RouteEnds> RouteDialog::Ends() const {
  const auto sx = Coordinate(startX_);
  const auto sy = Coordinate(startY_);
  const auto ex = Coordinate(endX_);
  const auto ey = Coordinate(endY_);
  if (!sx || !sy || !ex || !ey) return std::nullopt;
  // Only a match in both coordinates is the same location: 3/-7 to 3/10 passes, 3/-7 to 3/-7 does
  // not.
  if (*sx == *ex && *sy == *ey) return std::nullopt;
  return RouteEnds{*sx, *sy, *ex, *ey};
}

// setValue clamps a level to 0..kMaxLevel, so Choices may return another level than the one given
// here.
void RouteDialog::SetChoices(const RouteChoices& c) {
  radiationCheck_->setChecked(c.limitRadiation);
  radiationSpin_->setValue(c.maxRadiation);
  barrierCheck_->setChecked(c.limitBarrier);
  barrierSpin_->setValue(c.maxBarrier);
  noMonsters_->setChecked(c.noMonsters);
  exploredOnly_->setChecked(c.exploredOnly);
  noPortals_->setChecked(c.noPortals);
  via_->setText(c.via);
  updateFindButton();
}

RouteChoices RouteDialog::Choices() const {
  RouteChoices c;
  c.limitRadiation = radiationCheck_->isChecked();
  c.maxRadiation = radiationSpin_->value();
  c.limitBarrier = barrierCheck_->isChecked();
  c.maxBarrier = barrierSpin_->value();
  c.noMonsters = noMonsters_->isChecked();
  c.exploredOnly = exploredOnly_->isChecked();
  c.noPortals = noPortals_->isChecked();
  // Handed out as typed; parsing is left to Options.
  c.via = via_->text();
  return c;
}

void RouteDialog::updateFindButton() {
  // Called while the controls are made, before the last of them exists.
  if (nearest_ == nullptr || via_ == nullptr) {
    find_->setEnabled(false);
    return;
  }
  // via_ is the last control made, so from here on all the controls read below exist.
  const bool choices = Options().has_value();
  find_->setEnabled(choices && Ends().has_value());
  // Tests that a number was read, not its value, so a coordinate of 0 counts. The end boxes play
  // no part for the nearest button.
  const bool start = Coordinate(startX_) && Coordinate(startY_);
  nearest_->setEnabled(choices && start);
  radiationSpin_->setEnabled(radiationCheck_->isChecked());
  barrierSpin_->setEnabled(barrierCheck_->isChecked());
}

}  // namespace veldmap::ui
