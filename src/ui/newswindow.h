#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/clansession.h"

class QLabel;
class QTableView;

namespace veldmap::ui {

// "Что нового": the locations other players changed since this player's previous connection to
// the clan ended, newest first, with who and when; a double click goes there and closes the
// window, as the search window's does. It looks like the search window: a strip with what the
// list holds over the grid.
class NewsWindow : public QDialog {
  Q_OBJECT
 public:
  // Called by a double click with the row's location, before the window closes.
  using GoTo = std::function<void(std::int32_t x, std::int32_t y)>;

  // `since`: the moment (ms since 1970) the list starts from; 0 for the clan's whole past.
  NewsWindow(std::vector<ClanNews> news, std::int64_t since, GoTo goTo, QWidget* parent = nullptr);
  ~NewsWindow() override;

  QTableView* newsView() const { return newsView_; }
  QLabel* summaryLabel() const { return summaryLabel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void goToRow(int row);

  std::vector<ClanNews> news_;
  GoTo goTo_;
  QWidget* strip_;
  QLabel* summaryLabel_;
  QTableView* newsView_;
};

}  // namespace veldmap::ui
