// Start-up, close and the file commands of the main window.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <filesystem>

#include "text/cp1251.h"
#include "ui/exportdialog.h"
#include "ui/mainwindow.h"
#include "ui/mergedialog.h"
#include "ui/platform.h"

namespace veldmap::ui {
namespace {

// Each filter is a row of label and pattern pairs joined by bars, with a semicolon between the
// patterns of one pair: here *.qd* and *.xml under the first label, all files under the second.
const char* const kOpenFilter = "Карты (*.qd*;*.xml)|*.qd*;*.xml|All files (*.*)|*.*";
const char* const kMergeFilter = "Карты (*.qd*)|*.qd*|All files (*.*)|*.*";
const char* const kSaveFilter = "Карты(*.qd*)|*.qd*|All files(*.*)|*.*";
const char* const kExcelFilter = "Excel (*.xlsx)|*.xlsx|All files (*.*)|*.*";

// A native path (as the core keeps it) for the widgets, and back.
QString FromNative(const std::string& path) {
  // Both directions use Qt's own encoding for file names, so a path that came out of one has to go
  // back through the other; UTF-8 conversion would agree only where file names are UTF-8.
  return QFile::decodeName(path.c_str());
}
std::string ToNative(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// A map file the start-up reads: a plain file, not a folder of that name.
bool IsMapFile(const std::string& path) {
  // The overload with an error code does not throw: a missing or unreachable path simply gives
  // false.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// The order carries the result: defaults go in first, the settings file is read over them, and
// only then is the map file's name final and the map loaded. Updating stays true until the map and
// its portal links are complete.
void MainWindow::StartUp() {
  CurrentX = CurrentY = ViewX = ViewY = 0;
  Map = std::make_unique<TMap>();
  Map->Clear();
  RouteStartX = RouteStartY = RouteEndX = RouteEndY = 0;
  MarkerX = MarkerY = 0;
  MapParams.ProgramDir = ToNative(QDir::currentPath());
  MapParams.FileName = MapParams.ProgramDir + "/map.qdm";
  Updating = true;
  SetDefaultParams(MapParams);
  TConfig config{MapParams, Scale, CurrentX, CurrentY, MarkerX, MarkerY};
  const Message configMessage = ReadConfig(MapParams.ProgramDir + "/config.cfg", config);
  // The values are taken over even when ReadConfig returned a message, so whatever the config
  // holds by then is what start-up goes on with.
  MapParams = config.MapParams;
  Scale = config.Scale;
  CurrentX = config.CurrentX;
  CurrentY = config.CurrentY;
  MarkerX = config.MarkerX;
  MarkerY = config.MarkerY;
  ShowCoreMessage(configMessage);
  BuildPalette();
  MergeOptions = TMergeOptions{};
  // With no map file there the map stays cleared and no message appears.
  if (IsMapFile(MapParams.FileName)) {
    ShowCoreMessage(LoadFromFile(*Map, MapParams.FileName, MergeOptions, MapParams.FileName));
  }
  // Set after the load above, which therefore runs with the default options; openMap uses this
  // value until mergeMaps replaces the options.
  MergeOptions.OptimizeRoads = true;
  Map->BuildPortalLinks();
  Updating = false;
  // Going to the marked location rebuilds the mini-map and paints the whole window, so the
  // layout is all that has to come first.
  FitPanels();
  goToMarker();
  FrameCounter = 0;
  overlayTimer.start();
  // Cleared last, so that nothing done to the map above counts as an unsaved change.
  Map->Modified = false;
  openFilter_ = QString::fromUtf8(kOpenFilter);
}

// Tells the caller whether it may drop the current map: true when nothing changed, on No and after
// a successful save. Cancel and a failed save both give false, so the changes survive in memory.
bool MainWindow::SettleUnsavedChanges() {
  if (!Map->Modified) return true;
  const Answer answer = platform_.AskYesNoCancel(
      this, QString::fromUtf8("Сохранить текущую карту ") + FromNative(MapParams.FileName));
  if (answer == Answer::kCancel) return false;
  if (answer == Answer::kNo) return true;
  const Message message = SaveToFile(*Map, MapParams.FileName, MapParams.FileName);
  ShowCoreMessage(message);
  return !message.has_value();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A description being typed belongs to the map that may be saved now.
  TakeFocus();
  if (!SettleUnsavedChanges()) {
    event->ignore();
    return;
  }
  const TConfig config{MapParams, Scale, CurrentX, CurrentY, MarkerX, MarkerY};
  // A message from writing the settings is shown, but the window closes all the same.
  ShowCoreMessage(WriteConfig(MapParams.ProgramDir + "/config.cfg", config));
  overlayTimer.stop();
  event->accept();
}

void MainWindow::openMap() {
  openFilter_ = QString::fromUtf8(kOpenFilter);
  const QStringList files = platform_.OpenFiles(this, openFilter_, true);
  if (files.isEmpty()) return;
  // Asked once a file is chosen, so backing out of the file dialog never raises the question, and
  // Cancel here leaves the old map as it was.
  if (!SettleUnsavedChanges()) return;
  Map->Clear();
  ShowCoreMessage(LoadFromFile(*Map, ToNative(files.front()), MergeOptions, MapParams.FileName));
  Map->BuildPortalLinks();
  BuildMiniMap();
  PaintWindow();
  // The inspector shows the new map's location, so nothing of the old map is stored back.
  ShowLocation();
  Map->Modified = false;
}

void MainWindow::saveMap() {
  const std::optional<QString> chosen =
      platform_.SaveFile(this, QString::fromUtf8(kSaveFilter), FromNative(MapParams.FileName));
  if (!chosen) return;
  QString name = *chosen;
  // A typed "north" is saved as "north.qdm"; "north.qdm" stays as it is.
  if (!name.contains(QStringLiteral(".qdm"))) name += QStringLiteral(".qdm");
  ShowCoreMessage(SaveToFile(*Map, ToNative(name), MapParams.FileName));
}

void MainWindow::mergeMaps() {
  openFilter_ = QString::fromUtf8(kMergeFilter);
  MergeDialog dialog(MergeOptions, this);
  if (platform_.RunDialog(dialog) != QDialog::Accepted) return;
  // The accepted options are kept even if no file is chosen next.
  MergeOptions = dialog.Options();
  const QStringList files = platform_.OpenFiles(this, openFilter_, true);
  if (files.isEmpty()) return;
  for (const QString& file : files) {
    // The map is not cleared first, so each file is merged into what the earlier ones left, and
    // the portal links are built once after the last.
    ShowCoreMessage(LoadFromFile(*Map, ToNative(file), MergeOptions, MapParams.FileName));
  }
  Map->BuildPortalLinks();
  Map->Modified = true;
  BuildMiniMap();
  PaintWindow();
  ShowLocation();
}

void MainWindow::exportToExcel() {
  ExportDialog dialog(VisiblePart(ComputeGeometry(CurrentViewState())), this);
  if (platform_.RunDialog(dialog) != QDialog::Accepted) return;
  const std::optional<QString> chosen =
      platform_.SaveFile(this, QString::fromUtf8(kExcelFilter), QString());
  if (!chosen) return;
  QString name = *chosen;
  if (!name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  platform_.SetWaitCursor(true);
  const Message message = ExportXlsx(*Map, MapParams, dialog.Part(), ToNative(name));
  // The normal cursor is back before any message box opens.
  platform_.SetWaitCursor(false);
  ShowCoreMessage(message);
}

void MainWindow::ShowCoreMessage(const Message& message) {
  // The core's messages are in code page 1251 and need converting first. An empty Message shows
  // nothing, so callers can pass a result straight in.
  if (message) platform_.ShowMessage(this, QString::fromUtf8(Cp1251ToUtf8(*message)));
}

}  // namespace veldmap::ui
