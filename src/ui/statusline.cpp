/*
 * Lays out a status bar with three lasting panels on the left and three optional fields on the
 * right. All six labels are made once in the constructor, and the slots only change their text. An
 * optional field is visible exactly while its last text was not empty, whereas the three panels
 * keep their place even when blank.
 */
#include "ui/statusline.h"

#include <QHBoxLayout>
#include <QLabel>

namespace veldmap::ui {

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("statusBar"));
  setSizeGripEnabled(false);
  setAutoFillBackground(true);
  // The panels sit side by side in one row that takes the bar's whole width after its 2-pixel
  // lead: the last two are 32 pixels wide and the first takes the rest, width - 66, however
  // long its text.
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Placeholders that stand until the first showDescriptions and showLocation.
  const char* texts[] = {"0", "1", "2"};
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    auto* label = new QLabel(QString::fromLatin1(texts[i]), row);
    label->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (i == 0) {
      // Ignored keeps the text's length out of the size hint, so a long description cannot push
      // the window wider.
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
      label->setFixedWidth(32);
      label->setAlignment(Qt::AlignCenter);
    }
    // Only the first panel stretches: in a bar 866 pixels wide it gets 866 - 2 - 2 * 32 = 800.
    layout->addWidget(label, i == 0 ? 1 : 0);
    panels_[i] = label;
  }
  addWidget(row, 1);
  route_ = new QLabel(this);
  route_->setObjectName(QStringLiteral("routePanel"));
  route_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Permanent widgets stand at the right in the order they are added: route, seen, clan. A hidden
  // one gives its space back to the row.
  addPermanentWidget(route_);
  route_->hide();
  seen_ = new QLabel(this);
  seen_->setObjectName(QStringLiteral("seenPanel"));
  seen_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  addPermanentWidget(seen_);
  seen_->hide();
  clan_ = new QLabel(this);
  clan_->setObjectName(QStringLiteral("clanPanel"));
  clan_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  addPermanentWidget(clan_);
  clan_->hide();
}

void StatusLine::showDescriptions(const QString& text) {
  panels_[0]->setText(text);
}

void StatusLine::showRoute(const QString& text) {
  route_->setText(text);
  route_->setVisible(!text.isEmpty());
}

void StatusLine::showSeen(const QString& text) {
  seen_->setText(text);
  seen_->setVisible(!text.isEmpty());
}

void StatusLine::showClanState(const QString& text) {
  clan_->setText(text);
  clan_->setVisible(!text.isEmpty());
}

void StatusLine::showLocation(std::int32_t x, std::int32_t y) {
  panels_[1]->setText(QString::number(x));
  panels_[2]->setText(QString::number(y));
}

}  // namespace veldmap::ui
