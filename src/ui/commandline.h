#pragma once

#include <QString>
#include <QStringList>

namespace veldmap::ui {

// What the program's command line asks for: either to start (with the map FILE to open, when
// one is named) or to print a text and end at once with a status, before any window exists.
struct CommandLine {
  bool start = true;
  QString file;  // the FILE to open at start-up, as given; empty when none is named
  // When not starting: the text to print, where to print it, and the exit status.
  QString text;
  bool toStderr = false;
  int status = 0;
};

// Reads the program's arguments (the first is the program's own name). Needs no application
// object, so --help and --version work without a display. Qt's own options (-platform, -style,
// ...) are accepted and left for the application to apply.
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments of main() as the parser takes them.
QStringList ArgumentsOf(int argc, char** argv);

}  // namespace veldmap::ui
