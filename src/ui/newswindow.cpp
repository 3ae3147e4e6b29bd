/*
 * Puts a list of clan changes into a read-only grid under a strip that tells how many there are
 * and from what moment. The constructor takes the list over and sorts it before the model gets a
 * reference to it, so a grid row and an index into the vector mean the same entry. That is why a
 * double click needs no lookup: its row number goes straight to goToRow, which reports the
 * location and closes the dialog. No layout is used; resizeEvent places the strip and the grid.
 */
#include "ui/newswindow.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "ui/seentext.h"
#include "ui/textfit.h"

namespace veldmap::ui {
namespace {

const QColor kSkyBlue(166, 202, 240);
constexpr int kStripHeight = 36;
constexpr int kRowHeight = 18;

// The rows of the list: the location key, the player, the moment.
class NewsModel : public QAbstractTableModel {
 public:
  NewsModel(const std::vector<ClanNews>& news, QObject* parent)
      : QAbstractTableModel(parent), news_(news) {}

  // A table has no nested rows, so a valid parent gets 0, as Qt's model contract expects.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(news_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 3;
  }
  // Roles other than the display text get an empty QVariant, which leaves font, colour and
  // alignment to the view. The row isn't checked against the list: the index must come from this
  // model.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const ClanNews& row = news_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
      case 0:
        // x = -5, y = 12 reads "[-5/12]".
        return QStringLiteral("[%1/%2]").arg(row.x).arg(row.y);
      case 1:
        return row.player;
      default:
        return MomentText(row.seenAt);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
      case 0:
        return QStringLiteral("Локация");
      case 1:
        return QStringLiteral("Кто");
      default:
        return QStringLiteral("Когда");
    }
  }

 private:
  // A reference, not a copy. The model sends no reset or insert signals, so the vector must keep
  // its length and order once the view is attached.
  const std::vector<ClanNews>& news_;
};

// A child widget normally lets its parent show through; the palette colour fills it because
// autoFillBackground is turned on too.
void PaintBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

NewsWindow::NewsWindow(std::vector<ClanNews> news, std::int64_t since, GoTo goTo, QWidget* parent)
    : QDialog(parent), news_(std::move(news)), goTo_(std::move(goTo)) {
  setObjectName(QStringLiteral("newsWindow"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Что нового"));
  // Newest first, whatever order they came in; one moment keeps the order it came in.
  std::stable_sort(news_.begin(), news_.end(),
                   [](const ClanNews& a, const ClanNews& b) { return a.seenAt > b.seenAt; });

  strip_ = new QWidget(this);
  PaintBackground(strip_, kSkyBlue);
  // Made a string first so that arg() below can take both values in one call, which fills %1 and
  // %2 in a single pass.
  const QString count = QString::number(news_.size());
  summaryLabel_ = new QLabel(
      since > 0 ? QStringLiteral("Изменено другими игроками с %1: %2").arg(MomentText(since), count)
                : QStringLiteral("Изменено другими игроками: %1").arg(count),
      strip_);
  summaryLabel_->setObjectName(QStringLiteral("newsSummary"));
  summaryLabel_->move(8, 12);
  summaryLabel_->adjustSize();

  newsView_ = new QTableView(this);
  newsView_->setObjectName(QStringLiteral("newsView"));
  // setModel doesn't take ownership, so the window is made the model's parent and deletes it.
  newsView_->setModel(new NewsModel(news_, this));
  newsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  newsView_->setSelectionMode(QAbstractItemView::SingleSelection);
  newsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  newsView_->setWordWrap(false);
  QHeaderView* rows = newsView_->verticalHeader();
  // The minimum is set along with the default, since a style's own minimum may be above 18 pixels.
  rows->setMinimumSectionSize(kRowHeight);
  rows->setDefaultSectionSize(kRowHeight);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->hide();
  QHeaderView* columns = newsView_->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  // Wide enough for the longest key, measured in the view's font, and never under 57 pixels: an
  // offset of 6 and a text of 70 give 77, while a text of 40 would give 47 and so 57.
  columns->resizeSection(
      0, std::max(57, ItemTextOffset(*newsView_, false) +
                          TextExtent(newsView_->font(), QStringLiteral("[-179/-179]")) + 1));
  columns->resizeSection(1, 150);
  columns->setStretchLastSection(true);
  {
    QPalette palette = newsView_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    newsView_->setPalette(palette);
  }
  connect(newsView_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) goToRow(index.row());
  });
  // The newest entry starts as the current row; an empty list has no index to select.
  if (!news_.empty()) newsView_->setCurrentIndex(newsView_->model()->index(0, 0));
  resize(382, 420);
}

NewsWindow::~NewsWindow() = default;

// The grid gets what the strip leaves, 420 - 36 = 384 pixels at the initial height. A window lower
// than the strip gives it 0, not a negative height.
void NewsWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  strip_->setGeometry(0, 0, width(), kStripHeight);
  newsView_->setGeometry(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
}

// The callback runs while the dialog is still open and must not delete it, because accept()
// follows. An empty callback is skipped, since calling an empty std::function throws; the window
// closes all the same.
void NewsWindow::goToRow(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= news_.size()) return;
  const ClanNews& news = news_[static_cast<std::size_t>(row)];
  if (goTo_) goTo_(news.x, news.y);
  accept();
}

}  // namespace veldmap::ui
