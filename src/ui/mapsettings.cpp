/*
 * Keeps palette and parameters in step: both are replaced before changed() reaches the views.
 */
#include "ui/mapsettings.h"

namespace veldmap::ui {

MapSettings::MapSettings(QObject* parent) : QObject(parent) {
  pictures_.BuildPalette(params_);
}

void MapSettings::setParams(const TMapParams& params) {
  params_ = params;
  pictures_.BuildPalette(params_);
  emit changed();
}

}  // namespace veldmap::ui
