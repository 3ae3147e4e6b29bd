#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QCheckBox;

namespace veldmap {
struct TMapParams;
}

namespace veldmap::ui {

class Platform;
class ColorPanel;
class SpinEdit;

// The settings dialog: the map colours, the main map's scale, the barrier levels both views
// mark and whether roads and grids are drawn. The main window fills it from its settings, runs
// it with Platform::RunDialog and, when it is accepted, copies it back and redraws.
class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(Platform& platform, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // Puts the settings into the controls. A value outside a spin box's range shows clamped.
  void Fill(const TMapParams& params, std::int32_t scale);
  // Copies the controls into the settings: every colour, check box and spin box this dialog
  // shows; other fields stay. A spin box whose text is no whole number gives its lowest value,
  // one typed outside its range the nearest end, whether or not the box has let go of it.
  void CopyBack(TMapParams& params, std::int32_t& scale) const;
  // "Стандартные настройки": the standard values into the controls; the dialog stays open.
  void FillStandard();

 private:
  std::vector<ColorPanel*> colorPanels_;  // in the order of the colour table
  std::vector<QCheckBox*> checkBoxes_;    // in the order of the check box table
  SpinEdit* scaleSpin_;
  SpinEdit* dangerSpin_;
  SpinEdit* miniDangerSpin_;
};

}  // namespace veldmap::ui
