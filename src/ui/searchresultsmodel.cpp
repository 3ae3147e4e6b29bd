/*
 * Serves search results to a table view as two columns, the location key and the found line, and
 * lets the user overtype cells. Reads go through CellText, which prefers an edited text, then the
 * result, then an empty string. setData writes only to the edits, so the results stay as they were
 * set until SetResults replaces them and drops the edits within one model reset.
 */
#include "ui/searchresultsmodel.h"

#include "model/locationkey.h"
#include "ui/widgettext.h"

namespace veldmap::ui {

namespace {

constexpr int kColumns = 2;

// Unique per cell because column is 0 or 1: row 3, column 1 gives 3 * 2 + 1 = 7. The row is
// widened before the multiplication so that it cannot overflow int.
long long CellId(int row, int column) {
  return static_cast<long long>(row) * kColumns + column;
}

}  // namespace

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void SearchResultsModel::SetResults(std::vector<SearchResult> results) {
  beginResetModel();
  results_.swap(results);
  // Edits are keyed by row number, so old ones would appear over unrelated new results.
  edited_.clear();
  endResetModel();
  // The old rows are freed here, after the view has let go of them.
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The grid keeps one data row even when nothing is found.
  return results_.empty() ? 1 : static_cast<int>(results_.size());
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QString SearchResultsModel::CellText(int row, int column) const {
  if (const auto it = edited_.find(CellId(row, column)); it != edited_.end()) return it->second;
  // The single row of an empty grid has no result behind it.
  if (row >= static_cast<int>(results_.size())) return QString();
  const SearchResult& r = results_[static_cast<std::size_t>(row)];
  if (column == 0) return QString::fromLatin1(LocationKey(r.x, r.y));
  return FromCp1251(r.line);
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return CellText(index.row(), index.column());
}

bool SearchResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  edited_[CellId(index.row(), index.column())] = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section == 0) return QStringLiteral("Локация");
  // Counts results, not rows: with nothing found it says 0 above one empty row.
  return QStringLiteral("Найденное описание (всего %1)").arg(results_.size());
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace veldmap::ui
