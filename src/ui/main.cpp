// veldmap: the map keeper's window.
#include <QApplication>
#include <QScreen>
#include <chrono>

#include <cstdio>

#include "io/heaproom.h"
#include "ui/application.h"
#include "ui/commandline.h"
#include "ui/firstframe.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"
#include "ui/startupmap.h"

int main(int argc, char* argv[]) {
  // Read before the application exists: --help and --version need no display.
  const veldmap::ui::CommandLine line =
      veldmap::ui::ParseCommandLine(veldmap::ui::ArgumentsOf(argc, argv));
  if (!line.start) {
    std::FILE* out = line.toStderr ? stderr : stdout;
    const QByteArray text = line.text.toLocal8Bit();
    const bool written = std::fwrite(text.constData(), 1, text.size(), out) ==
                             static_cast<std::size_t>(text.size()) &&
                         std::fflush(out) == 0;
    return written || line.status != 0 ? line.status : 1;
  }
  const auto started = std::chrono::steady_clock::now();
  // The map file is read while the application and the window are made: begun first, as the
  // window waits for it when the map is large.
  if (line.file.isEmpty()) veldmap::ui::PreloadStartupMap();
  // Start-up fills some megabytes of the heap with small blocks (the application, the widgets,
  // the fonts, the view's pictures): their memory is made present at once.
  const veldmap::HeapRoom room(8 * 1024 * 1024);
  veldmap::ui::SetProgramIdentity();
  QApplication app(argc, argv);
  veldmap::ui::ReportFirstFrameIfAsked(started);
  veldmap::ui::ApplyProgramLook();
  veldmap::ui::QtPlatform platform;
  veldmap::ui::MainWindow window(platform, line.file);
  // Restored, the window is 745 x 562 in the middle of the screen; it starts maximised.
  window.resize(745, 562);
  if (const QScreen* screen = window.screen()) {
    QRect place(QPoint(0, 0), window.size());
    place.moveCenter(screen->availableGeometry().center());
    window.move(place.topLeft());
  }
  window.showMaximized();
  veldmap::ui::CloseAfterFirstFrameIfAsked(window);
  return QApplication::exec();
}
