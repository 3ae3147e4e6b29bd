#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/descriptionsearch.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QTableView;

namespace veldmap::ui {

class Platform;
class SearchResultsModel;

// The description search window: keywords typed into the search box find every location whose
// lines hold one of them (on every change of the text); a click on a result shows the
// location's lines below, a double click goes there and closes the window.
//
// The main window creates one per use, shows it with Platform::RunDialog and discards it. The
// search text is kept for the whole run: every new window starts with the text of the last.
class SearchWindow : public QDialog {
  Q_OBJECT

 public:
  // Called by a double click with the result's location (-180..180), before the window closes:
  // the main window makes it the view centre and the current location and repaints.
  using GoTo = std::function<void(std::int32_t x, std::int32_t y)>;

  // Runs the search for the kept text at once, before the window is shown.
  SearchWindow(const TMap& map, Platform& platform, GoTo goTo, QWidget* parent = nullptr);
  ~SearchWindow() override;

  // The search text the next window starts with.
  static QString KeptSearchText();
  // Puts the kept text back to what a run starts with.
  static void ResetKeptSearchText();

  // What a search ends with: the results replace the grid's rows at once, the first row
  // becomes the current one and its lines are shown below.
  void ShowResults(std::vector<SearchResult> results);

  QLineEdit* searchBox() const { return searchBox_; }
  QTableView* resultsView() const { return resultsView_; }
  QPlainTextEdit* descriptionView() const { return descriptionView_; }
  SearchResultsModel* resultsModel() const { return resultsModel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void search(const QString& text);
  void showDescription(const QModelIndex& index);
  void goToResult(const QModelIndex& index);

  const TMap& map_;
  Platform& platform_;
  GoTo goTo_;
  QWidget* searchStrip_;
  QLabel* searchLabel_;
  QLineEdit* searchBox_;
  QTableView* resultsView_;
  SearchResultsModel* resultsModel_;
  QPlainTextEdit* descriptionView_;
};

}  // namespace veldmap::ui
