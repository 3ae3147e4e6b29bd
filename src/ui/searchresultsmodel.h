#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <unordered_map>
#include <vector>

#include "search/descriptionsearch.h"

namespace veldmap::ui {

// The search window's results grid: the header ("Локация", "Найденное описание (всего N)") and
// one row per result with its location key and its upper-cased line. With no result the grid
// keeps one empty data row. The cells can be edited in place; an edited text is kept beside the
// results until the next search replaces them.
class SearchResultsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SearchResultsModel(QObject* parent = nullptr);

  // Replaces every row at once (one model reset) and drops the edited texts.
  void SetResults(std::vector<SearchResult> results);
  const std::vector<SearchResult>& Results() const { return results_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QString CellText(int row, int column) const;

  std::vector<SearchResult> results_;
  std::unordered_map<long long, QString> edited_;  // by row * 2 + column
};

}  // namespace veldmap::ui
