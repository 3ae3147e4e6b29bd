// A program for the clan tests to kill: a map in a clan, with the per-user data folder and the
// store given. It edits the map, prints "edited" once the edit is in the map (as a window would
// show it) and runs until it is killed.
//
//   clansession_child DATA_FOLDER STORE PLAYER
#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "model/tmap.h"
#include "ui/clansession.h"
#include "ui/mapdocument.h"

int main(int argc, char** argv) {
  using namespace veldmap;
  using namespace veldmap::ui;
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: clansession_child DATA_FOLDER STORE PLAYER\n");
    return 2;
  }
  MapDocument document;
  ClanSession session(document);
  session.setDataFolder(QString::fromLocal8Bit(argv[1]));
  session.join({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])}, false, 0);
  QCoreApplication::processEvents();
  document.setBuildings(12, 12, kLab | kDome);
  document.setRadiation(12, 12, 42);
  std::printf("edited\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
