#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "settings/mapparams.h"
#include "view/mappictures.h"

namespace veldmap::ui {

// The display settings every view reads, and the pictures they draw with: the colours, the grid
// and road switches and the rest of TMapParams. The settings dialog writes them; each view
// follows the change signal by itself.
class MapSettings : public QObject {
  Q_OBJECT
 public:
  explicit MapSettings(QObject* parent = nullptr);

  const TMapParams& params() const { return params_; }
  // Takes the settings and builds the palette again; every view shows them at its next paint.
  void setParams(const TMapParams& params);
  // The map file the settings name: no view shows it, so nothing is drawn again.
  void setFileName(const std::string& fileName) { params_.FileName = fileName; }

  // The pictures with the settings' colours for a view of `ratio` device pixels per pixel,
  // shared by every view of that ratio; a new palette after each change.
  std::shared_ptr<const MapPalette> palette(int ratio) { return pictures_.Palette(ratio); }

 signals:
  // The settings were written (after setParams).
  void changed();

 private:
  TMapParams params_;
  PictureStore pictures_;
};

}  // namespace veldmap::ui
