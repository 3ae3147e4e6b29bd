// The tool buttons that open a window of their own: the description search, the settings and
// the statistics. Each window is made for one use, shown modally and discarded.

#include <QFile>

#include "model/statistics.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/searchwindow.h"
#include "ui/settingsdialog.h"
#include "ui/statisticsdialog.h"

namespace veldmap::ui {

void MainWindow::searchDescriptions() {
  // A double click on a result makes it the current location and the view centre.
  auto goTo = [this](std::int32_t x, std::int32_t y) {
    ViewX = x;
    ViewY = y;
    CurrentX = x;
    CurrentY = y;
    PaintMiniMap();
    DrawMap();
    ShowLocation();
  };
  SearchWindow window(*Map, platform_, goTo, this);
  platform_.RunDialog(window);
}

void MainWindow::openSettings() {
  SettingsDialog dialog(platform_, this);
  dialog.Fill(MapParams, Scale);
  if (platform_.RunDialog(dialog) != SettingsDialog::kOk) return;
  dialog.CopyBack(MapParams, Scale);
  BuildPalette();
  BuildMiniMap();
  FitToWindow();
}

void MainWindow::showStatistics() {
  StatisticsDialog dialog(CountStatistics(*Map), QFile::decodeName(MapParams.FileName.c_str()),
                          this);
  platform_.RunDialog(dialog);
}

}  // namespace veldmap::ui
