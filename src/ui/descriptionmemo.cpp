#include "ui/descriptionmemo.h"

#include <QFocusEvent>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/descriptionedit.h"
#include "text/cp1251.h"
#include "ui/mapdocument.h"
#include "ui/viewmodel.h"
#include "ui/widgettext.h"
#include "view/mapview.h"

namespace veldmap::ui {
namespace {

// The memo shows every line followed by a line break, as the description lists are written;
// so the empty line after the last break is not a line, and an empty memo holds none.
QString MemoText(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) text += FromCp1251(line) + QLatin1Char('\n');
  return text;
}

std::vector<std::string> MemoLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.last().isEmpty()) lines.removeLast();
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& line : lines) bytes.push_back(Utf8ToCp1251(line.toStdString()));
  return bytes;
}

}  // namespace

DescriptionMemo::DescriptionMemo(MapDocument& document, const ViewModel& model, QWidget* parent)
    : QPlainTextEdit(parent), document_(document), model_(model) {
  setObjectName(QStringLiteral("descriptionMemo"));
  // Tab moves on, as in every form of the window; description lines hold no tabs.
  setTabChangesFocus(true);
  setBase(QColor::fromRgb(kButtonFace));
  connect(&document, &MapDocument::locationChanged, this,
          [this](std::int32_t x, std::int32_t y, int layers) {
            if ((layers & kDescriptionsLayer) != 0 && x == x_ && y == y_ && !storing_) {
              showLocation();
            }
          });
  // The clan's lines of this location: a description being typed stays as typed; the lines
  // come with the next showing.
  connect(&document, &MapDocument::locationsChanged, this,
          [this](const auto& locations, int layers) {
            if ((layers & kDescriptionsLayer) == 0 || storing_ || typing()) return;
            if (std::find(locations.begin(), locations.end(), std::make_pair(x_, y_)) !=
                locations.end()) {
              showLocation();
            }
          });
  connect(&document, &MapDocument::wholeMapChanged, this, [this](int layers) {
    if ((layers & kDescriptionsLayer) != 0) showLocation();
  });
  connect(&model, &ViewModel::changed, this, [this](int changes) {
    if ((changes & ViewModel::kCurrent) != 0) showLocation();
  });
}

void DescriptionMemo::showLocation() {
  x_ = model_.record().CurrentX;
  y_ = model_.record().CurrentY;
  baseline_.clear();
  if (InGrid(x_, y_)) baseline_ = document_.map().Descriptions(x_, y_).Lines();
  setPlainText(MemoText(baseline_));
}

bool DescriptionMemo::typing() const {
  return hasFocus();
}

void DescriptionMemo::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  setBase(Qt::white);
}

void DescriptionMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // Only a move of the focus inside the window ends the edit; a dialog or another program
  // taking over leaves it open.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    storeDescriptions();
  }
}

void DescriptionMemo::storeWhileTyping() {
  if (!hasFocus()) return;
  std::vector<std::string> lines = MemoLines(toPlainText());
  const std::vector<std::string> kept = TidyDescriptionLines(lines);
  storing_ = true;
  document_.storeDescriptions(x_, y_, kept, baseline_);
  storing_ = false;
  // Typing goes on from what the player has now stored.
  baseline_ = kept;
}

void DescriptionMemo::storeDescriptions() {
  const std::vector<std::string> typed = MemoLines(toPlainText());
  std::vector<std::string> lines = typed;
  const std::vector<std::string> kept = TidyDescriptionLines(lines);
  storing_ = true;
  document_.storeDescriptions(x_, y_, kept, baseline_);
  storing_ = false;
  baseline_ = kept;
  if (InGrid(x_, y_) && document_.map().Descriptions(x_, y_).Lines() != kept) {
    // Lines came from elsewhere while the player typed: the memo shows them all now.
    showLocation();
  } else if (lines != typed) {
    // The lines that went stay in the memo as blanks until it is filled again.
    setPlainText(MemoText(lines));
  }
  setBase(QColor::fromRgb(kButtonFace));
}

void DescriptionMemo::setBase(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, color);
  setPalette(palette);
}

}  // namespace veldmap::ui
