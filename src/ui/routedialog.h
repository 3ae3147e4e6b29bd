#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

class QLineEdit;
class QPushButton;

namespace veldmap::ui {

// The two ends of a route as the route dialog holds them.
struct RouteEnds {
  std::int32_t startX = 0;
  std::int32_t startY = 0;
  std::int32_t endX = 0;
  std::int32_t endY = 0;
  bool operator==(const RouteEnds&) const = default;
};

// The route dialog "Поиск пути": the start and the end of the route in four boxes, a button that
// searches and one that clears the marked route. The find button accepts it; the clear button
// and closing its window reject it, the first with ClearRequested().
class RouteDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RouteDialog(QWidget* parent = nullptr);

  // Writes the four boxes; the find button follows them.
  void SetEnds(const RouteEnds& ends);
  // The four numbers, when the boxes hold a route the search can take: four whole numbers in
  // -180..180 with the start apart from the end. This is when the find button is enabled.
  std::optional<RouteEnds> Ends() const;

  // The clear button closed the dialog.
  bool ClearRequested() const { return clearRequested_; }

  QLineEdit* StartXEdit() const { return startX_; }
  QLineEdit* StartYEdit() const { return startY_; }
  QLineEdit* EndXEdit() const { return endX_; }
  QLineEdit* EndYEdit() const { return endY_; }
  QPushButton* FindButton() const { return find_; }
  QPushButton* ClearButton() const { return clear_; }

 private slots:
  void updateFindButton();

 private:
  QLineEdit* startX_ = nullptr;
  QLineEdit* startY_ = nullptr;
  QLineEdit* endX_ = nullptr;
  QLineEdit* endY_ = nullptr;
  QPushButton* find_ = nullptr;
  QPushButton* clear_ = nullptr;
  bool clearRequested_ = false;
};

}  // namespace veldmap::ui
