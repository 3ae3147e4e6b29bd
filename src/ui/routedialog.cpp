#include "ui/routedialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "text/wholenumber.h"
#include "ui/textfit.h"

namespace veldmap::ui {

namespace {

constexpr int kWidth = 119;
constexpr int kHeight = 184;

std::optional<std::int32_t> Coordinate(const QLineEdit* edit) {
  const auto value = ParseWholeNumber(edit->text().toStdString());
  if (!value || *value < -180 || *value > 180) return std::nullopt;
  return value;
}

}  // namespace

RouteDialog::RouteDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Поиск пути"));

  // 119 wide, or as wide as the title and the headings need in the font at hand: the controls
  // keep their places.
  int width = std::max(kWidth, TitleBarWidth(*this));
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
  auto button = [this](const QString& text, int y) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(14, y, 91, 25);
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
  find_ = button(QStringLiteral("Найти путь"), 116);
  connect(find_, &QPushButton::clicked, this, &QDialog::accept);
  clear_ = button(QStringLiteral("Очистить карту"), 150);
  connect(clear_, &QPushButton::clicked, this, [this] {
    clearRequested_ = true;
    reject();
  });

  setFixedSize(width, kHeight);

  // The boxes in reading order, then the clear button before the find button.
  setTabOrder(startX_, startY_);
  setTabOrder(startY_, endX_);
  setTabOrder(endX_, endY_);
  setTabOrder(endY_, clear_);
  setTabOrder(clear_, find_);

  updateFindButton();
}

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
  if (*sx == *ex && *sy == *ey) return std::nullopt;
  return RouteEnds{*sx, *sy, *ex, *ey};
}

void RouteDialog::updateFindButton() {
  find_->setEnabled(Ends().has_value());
}

}  // namespace veldmap::ui
