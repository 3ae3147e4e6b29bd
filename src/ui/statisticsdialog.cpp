/*
 * Builds a small fixed-size information box by placing each label at pixel coordinates, without
 * layouts. The constructor fills it once from the statistics and the file path it is given, so
 * later changes to the map do not reach it. Recoverable maps can be listed afterwards in a block
 * added under the bottom edge, which makes the dialog taller but not wider. The child widgets
 * belong to the dialog or its frame and go with it.
 */
#include "ui/statisticsdialog.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include "model/statistics.h"
#include "ui/application.h"

namespace veldmap::ui {

namespace {

const QColor kTeal(0, 128, 128);
const QColor kAqua(0, 255, 255);

// palette() hands out the widget's palette to copy, so the changed copy must be set back; the
// other roles keep their colours.
void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

QLabel* AddText(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  // Without a layout nothing else would size the label to its text.
  label->adjustSize();
  return label;
}

QLabel* AddAquaText(QWidget* parent, const QString& text, int left, int top) {
  QLabel* label = AddText(parent, text, left, top);
  SetColor(label, QPalette::WindowText, kAqua);
  return label;
}

}  // namespace

StatisticsDialog::StatisticsDialog(const MapStatistics& statistics, const QString& mapFile,
                                   QWidget* parent)
    : QDialog(parent) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Информация"));
  // Set before the children are placed, because the file label's width below is worked out from
  // width().
  setFixedSize(242, 349);
  SetColor(this, QPalette::Window, kTeal);
  setAutoFillBackground(true);

  auto* titleFrame = new QFrame(this);
  titleFrame->setGeometry(16, 16, 209, 89);
  titleFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  titleFrame->setLineWidth(1);
  auto* picture = new QLabel(titleFrame);
  picture->setObjectName(QStringLiteral("picture"));
  picture->setGeometry(16, 16, 50, 50);
  picture->setPixmap(QPixmap(QStringLiteral(":/assets/statistics.png")));
  AddAquaText(titleFrame, QStringLiteral("Карта мира Veldmark"), 80, 20);
  AddAquaText(titleFrame, QStringLiteral("Версия         ") + VersionText(), 80, 48);

  AddText(this, QStringLiteral("Карта"), 24, 128);
  // A path too long for its place loses its middle; the whole path is in the hint.
  auto* file = new QLabel(this);
  file->setObjectName(QStringLiteral("mapFileText"));
  // Runs from x = 64 to 8 pixels short of the right edge: 242 - 64 - 8 = 170 pixels.
  file->setGeometry(64, 128, width() - 64 - 8, file->fontMetrics().height());
  file->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Needs the geometry set above, since the text is shortened to the label's own width.
  file->setText(file->fontMetrics().elidedText(mapFile, Qt::ElideMiddle, file->width()));
  file->setToolTip(mapFile);

  struct Count {
    // The object name by which the number's label can be found; the caption beside it gets none.
    const char* name;
    const char* label;
    int value;
  };
  const Count counts[] = {
      {"exploredCount", "Освоенных локаций", statistics.Explored},
      {"builtCount", "Из них застроено", statistics.Built},
      {"roadsCount", "Проведено дорог", statistics.Roads},
      {"minesCount", "Шахт с ресурсами", statistics.Mines},
      {"portalsCount", "Телепорталов", statistics.Portals},
  };
  // Rows are 24 pixels apart, so the five counts stand at 152, 176, 200, 224 and 248, clear of the
  // button at 312.
  int top = 152;
  for (const Count& c : counts) {
    AddText(this, QString::fromUtf8(c.label), 24, top);
    AddText(this, QString::number(c.value), 152, top)->setObjectName(QString::fromLatin1(c.name));
    top += 24;
  }

  // The program has no web page: the place of its address below the counts stays empty.
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setGeometry(168, 312, 59, 25);
  ok->setCursor(Qt::PointingHandCursor);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Uses the current height as the top of the new block, so whatever is already in the dialog keeps
// its place.
void StatisticsDialog::listLeftMaps(const QStringList& lines) {
  if (lines.isEmpty()) return;
  constexpr int kListHeight = 80;
  const int top = height();
  // The heading wraps rather than being cut at the dialog's narrow width.
  auto* heading = new QLabel(
      QStringLiteral("Несохранённые изменения других карт (откройте карту, чтобы восстановить):"),
      this);
  heading->setObjectName(QStringLiteral("leftMapsHeading"));
  heading->setWordWrap(true);
  // The width has to be fixed before adjustSize, which then finds the height the wrapped text
  // needs: 242 - 32 = 210 pixels wide.
  heading->setFixedWidth(width() - 32);
  heading->move(16, top);
  heading->adjustSize();
  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("leftMapsList"));
  const int listTop = top + heading->height() + 4;
  list->setGeometry(16, listTop, width() - 32, kListHeight);
  for (const QString& line : lines) {
    // Creating the item with the list as its parent also appends it and gives the list ownership.
    auto* item = new QListWidgetItem(line, list);
    item->setToolTip(line);
  }
  // With a heading 30 pixels high the list starts at 349 + 30 + 4 = 383 and the dialog becomes 383
  // + 80 + 12 = 475 high.
  setFixedSize(width(), listTop + kListHeight + 12);
}

}  // namespace veldmap::ui
