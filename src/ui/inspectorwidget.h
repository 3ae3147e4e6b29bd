#pragma once

#include <QFrame>
#include <array>
#include <cstdint>

#include "view/mapview.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace veldmap::ui {

class MapDocument;
class MapSettings;
class PressArea;
class ViewModel;

// The location inspector below the mini-map: the buildings, radiation, barrier, highway, road
// links, monsters and terrain of the current location, its coordinates and the marker picker.
// It shows the current location of the view model and writes every change of a control into
// the document at once; it owns the drawing of its road panel and follows the settings' colours.
// Presses on its bare face toggle road links.
class InspectorWidget : public QFrame {
  Q_OBJECT
 public:
  InspectorWidget(MapDocument& document, ViewModel& model, MapSettings& settings, QWidget* parent);

  // `ShowLocation`: fills every control from the current location and names it in the caption.
  void showLocation();
  const RoadPanelDrawing& roadPanelDrawing() const { return roadDrawing_; }
  // The widget that takes the keyboard focus for the bare areas (the face, the ground buttons,
  // the marker picker): a press there ends a text edit elsewhere.
  void setFocusTarget(QWidget* target);

  QLineEdit* xEdit() const { return xEdit_; }
  QLineEdit* yEdit() const { return yEdit_; }

 signals:
  // The window caption shows a scratch text.
  void captionChanged(const QString& caption);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void locationChanged(std::int32_t x, std::int32_t y, int layers);
  // The colours of the ground buttons and the road panel follow the settings.
  void showPalette();
  // Fills every control from the current location.
  void fillControls();
  void drawRoadPanel();
  void takeTypedCoordinates();
  void pressFace(QPoint pos);
  void pickMarker(QPoint pos);

  MapDocument& document_;
  ViewModel& model_;
  MapSettings& settings_;
  RoadPanelDrawing roadDrawing_;
  QListWidget* buildingsList_ = nullptr;
  QSpinBox* radiationSpin_ = nullptr;
  QSpinBox* barrierSpin_ = nullptr;
  QCheckBox* highwayCheck_ = nullptr;
  QLabel* roadPanel_ = nullptr;
  QListWidget* monstersList_ = nullptr;
  std::array<PressArea*, 4> groundButtons_{};
  QLineEdit* xEdit_ = nullptr;
  QLineEdit* yEdit_ = nullptr;
  PressArea* markerPicker_ = nullptr;
  bool typing_ = false;  // a typed coordinate is being taken: the boxes keep what was typed
};

}  // namespace veldmap::ui
