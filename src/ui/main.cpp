// veldmap: the map keeper's window.
#include <QApplication>
#include <QScreen>
#include <chrono>

#include "ui/application.h"
#include "ui/firstframe.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/startupmap.h"

int main(int argc, char* argv[]) {
  const auto started = std::chrono::steady_clock::now();
  // The map file is read while the application and the window are made.
  veldmap::ui::PreloadStartupMap();
  QApplication app(argc, argv);
  veldmap::ui::ReportFirstFrameIfAsked(started);
  veldmap::ui::ApplyProgramLook();
  veldmap::ui::QtPlatform platform;
  veldmap::ui::MainWindow window(platform);
  // Restored, the window is 745 x 562 in the middle of the screen; it starts maximised.
  window.resize(745, 562);
  if (const QScreen* screen = window.screen()) {
    QRect place(QPoint(0, 0), window.size());
    place.moveCenter(screen->availableGeometry().center());
    window.move(place.topLeft());
  }
  window.showMaximized();
  return QApplication::exec();
}
