#include "ui/searchwindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTableView>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "model/tmap.h"
#include "search/descriptionsearch.h"
#include "text/cp1251.h"
#include "ui/platform.h"
#include "ui/searchresultsmodel.h"
#include "ui/textfit.h"
#include "ui/widgettext.h"

namespace veldmap::ui {

namespace {

const QColor kSkyBlue(166, 202, 240);
constexpr int kStripHeight = 36;
constexpr int kDescriptionHeight = 121;
constexpr int kSearchBoxLeft = 176;
constexpr int kSearchBoxRightGap = 12;
constexpr int kRowHeight = 18;

// The grey prompt of the empty search box; never searched for.
QString SearchPrompt() {
  return QStringLiteral("слова или части слов для поиска");
}

// The search text of the last window, for the whole run; empty at first.
QString& KeptText() {
  static QString text;
  return text;
}

void PaintBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

SearchWindow::SearchWindow(const TMap& map, Platform& platform, GoTo goTo, QWidget* parent)
    : QDialog(parent), map_(map), platform_(platform), goTo_(std::move(goTo)) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Поиск объектов на карте по их описанию"));

  searchStrip_ = new QWidget(this);
  PaintBackground(searchStrip_, kSkyBlue);
  searchLabel_ = new QLabel(QStringLiteral("Ключевые слова через пробел"), searchStrip_);
  searchLabel_->move(8, 12);
  searchLabel_->adjustSize();
  searchBox_ = new QLineEdit(searchStrip_);
  searchBox_->setObjectName(QStringLiteral("searchBox"));
  searchBox_->setPlaceholderText(SearchPrompt());
  // The box stands at 176 unless the prompt is wider in the font at hand: then just after it.
  const int boxLeft = std::max(kSearchBoxLeft, searchLabel_->geometry().right() + 5);
  searchBox_->setGeometry(boxLeft, 8, 150, 21);

  resultsModel_ = new SearchResultsModel(this);
  resultsView_ = new QTableView(this);
  resultsView_->setObjectName(QStringLiteral("resultsView"));
  resultsView_->setModel(resultsModel_);
  resultsView_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  resultsView_->setSelectionBehavior(QAbstractItemView::SelectItems);
  resultsView_->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
  resultsView_->setShowGrid(true);
  resultsView_->setWordWrap(false);
  // Every row is 18 high and never measured, so that a hundred thousand results stay quick.
  QHeaderView* rows = resultsView_->verticalHeader();
  rows->setMinimumSectionSize(kRowHeight);
  rows->setDefaultSectionSize(kRowHeight);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->hide();
  QHeaderView* columns = resultsView_->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setStretchLastSection(false);
  // The location column is 57 wide, or as the widest key needs in the font at hand, past the
  // grid line.
  columns->resizeSection(
      0, std::max(57, ItemTextOffset(*resultsView_, false) +
                          TextExtent(resultsView_->font(), QStringLiteral("[-179/-179]")) + 1));
  columns->resizeSection(1, 282);
  {
    QPalette palette = resultsView_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    resultsView_->setPalette(palette);
  }

  descriptionView_ = new QPlainTextEdit(this);
  descriptionView_->setObjectName(QStringLiteral("descriptionView"));
  descriptionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PaintBackground(descriptionView_, kSkyBlue);

  connect(searchBox_, &QLineEdit::textChanged, this, &SearchWindow::search);
  connect(resultsView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { showDescription(current); });
  connect(resultsView_, &QAbstractItemView::clicked, this, &SearchWindow::showDescription);
  connect(resultsView_, &QAbstractItemView::doubleClicked, this, &SearchWindow::goToResult);

  resize(382, 540);
  // The window opens with the last search, already run.
  {
    const QSignalBlocker blocker(searchBox_);
    searchBox_->setText(KeptText());
  }
  search(searchBox_->text());
}

SearchWindow::~SearchWindow() = default;

QString SearchWindow::KeptSearchText() {
  return KeptText();
}

void SearchWindow::ResetKeptSearchText() {
  KeptText().clear();
}

void SearchWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  const int h = height();
  searchStrip_->setGeometry(0, 0, w, kStripHeight);
  searchBox_->resize(std::max(0, w - searchBox_->x() - kSearchBoxRightGap), searchBox_->height());
  const int middle = std::max(0, h - kStripHeight - kDescriptionHeight);
  resultsView_->setGeometry(0, kStripHeight, w, middle);
  descriptionView_->setGeometry(0, kStripHeight + middle, w, kDescriptionHeight);
}

void SearchWindow::search(const QString& text) {
  KeptText() = text;
  // Characters the code page lacks become a byte no line holds, so their words match nothing.
  const std::string bytes = SearchTextFromUtf8(ToUtf8(text));
  ShowResults(SearchDescriptions(map_, CutKeywords(bytes)));
}

void SearchWindow::ShowResults(std::vector<SearchResult> results) {
  resultsModel_->SetResults(std::move(results));
  const QModelIndex first = resultsModel_->index(0, 0);
  resultsView_->setCurrentIndex(first);
  showDescription(first);
}

namespace {

// The location named by a result row's key cell, as the grid shows it (edited or not).
std::optional<std::pair<std::int32_t, std::int32_t>> RowLocation(const SearchResultsModel& model,
                                                                 int row) {
  const QString cell = model.data(model.index(row, 0)).toString();
  return ParseResultKey(Utf8ToCp1251(ToUtf8(cell)));
}

}  // namespace

void SearchWindow::showDescription(const QModelIndex& index) {
  descriptionView_->clear();
  if (!index.isValid()) return;
  const auto location = RowLocation(*resultsModel_, index.row());
  if (!location) return;
  QStringList lines;
  for (std::string_view line : map_.Descriptions(location->first, location->second)) {
    lines << FromCp1251(line);
  }
  descriptionView_->setPlainText(lines.join(QLatin1Char('\n')));
}

void SearchWindow::goToResult(const QModelIndex& index) {
  if (!index.isValid()) return;
  const auto location = RowLocation(*resultsModel_, index.row());
  if (!location) {
    // An edited or empty key cell: nothing moves, and the user learns why.
    platform_.ShowMessage(this, QStringLiteral("В ячейке нет локации"));
    return;
  }
  if (goTo_) goTo_(location->first, location->second);
  accept();
}

}  // namespace veldmap::ui
