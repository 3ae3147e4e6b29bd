#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "ui/routechoices.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
// searches and one that clears the marked route, a button that searches from the start to the
// nearest unexplored location, and below them the group "Условия" with the choices. The find
// buttons accept it, the second with NearestRequested(); the clear button and closing its window
// reject it, the first with ClearRequested().
class RouteDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RouteDialog(QWidget* parent = nullptr);

  // Writes the four boxes; the find button follows them.
  void SetEnds(const RouteEnds& ends);
  // The four numbers, when the boxes hold a route the search can take: four whole numbers in
  // -180..180 with the start apart from the end. This is when the find button is enabled.
  std::optional<RouteEnds> Ends() const;

  // The choices as the group shows them, and the search's options for them (nothing while the
  // points to pass do not read; then neither find button is enabled).
  void SetChoices(const RouteChoices& choices);
  RouteChoices Choices() const;
  std::optional<RouteOptions> Options() const { return OptionsOf(Choices()); }

  // The clear button closed the dialog.
  bool ClearRequested() const { return clearRequested_; }
  // The button "К неисследованной" closed the dialog.
  bool NearestRequested() const { return nearestRequested_; }

  QLineEdit* StartXEdit() const { return startX_; }
  QLineEdit* StartYEdit() const { return startY_; }
  QLineEdit* EndXEdit() const { return endX_; }
  QLineEdit* EndYEdit() const { return endY_; }
  QPushButton* FindButton() const { return find_; }
  QPushButton* ClearButton() const { return clear_; }
  QPushButton* NearestButton() const { return nearest_; }
  QGroupBox* ChoicesGroup() const { return group_; }
  QCheckBox* RadiationCheck() const { return radiationCheck_; }
  QSpinBox* RadiationSpin() const { return radiationSpin_; }
  QCheckBox* BarrierCheck() const { return barrierCheck_; }
  QSpinBox* BarrierSpin() const { return barrierSpin_; }
  QCheckBox* NoMonstersCheck() const { return noMonsters_; }
  QCheckBox* ExploredOnlyCheck() const { return exploredOnly_; }
  QCheckBox* NoPortalsCheck() const { return noPortals_; }
  QLineEdit* ViaEdit() const { return via_; }

 private slots:
  void updateFindButton();

 private:
  QLineEdit* startX_ = nullptr;
  QLineEdit* startY_ = nullptr;
  QLineEdit* endX_ = nullptr;
  QLineEdit* endY_ = nullptr;
  QPushButton* find_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* nearest_ = nullptr;
  QGroupBox* group_ = nullptr;
  QCheckBox* radiationCheck_ = nullptr;
  QSpinBox* radiationSpin_ = nullptr;
  QCheckBox* barrierCheck_ = nullptr;
  QSpinBox* barrierSpin_ = nullptr;
  QCheckBox* noMonsters_ = nullptr;
  QCheckBox* exploredOnly_ = nullptr;
  QCheckBox* noPortals_ = nullptr;
  QLineEdit* via_ = nullptr;
  bool clearRequested_ = false;
  bool nearestRequested_ = false;
};

}  // namespace veldmap::ui
