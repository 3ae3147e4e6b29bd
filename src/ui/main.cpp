// veldmap: the map keeper's window.
#include <QApplication>
#include <QScreen>

#include <cstdio>

#include "ui/application.h"
#include "ui/commandline.h"
#include "ui/mainwindow.h"
#include "ui/platform.h"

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
  veldmap::ui::SetProgramIdentity();
  QApplication app(argc, argv);
  veldmap::ui::ApplyProgramLook();
  veldmap::ui::QtPlatform platform;
  // line.file, the map named on the command line, is opened by the window's start-up in place
  // of the settings' map file once the window takes it.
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
