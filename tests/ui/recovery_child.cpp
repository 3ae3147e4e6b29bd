// A program for the recovery tests to kill: the main window on Qt's offscreen platform, started
// in the folder given (its "map.qdm"), with the per-user folders the parent set (XDG_DATA_HOME,
// XDG_CONFIG_HOME). It edits the map through the window's widgets and merges a file, waits until
// its journal is on disk, writes what its map holds as "expected-before-last.qdm", makes one more
// edit, waits again, writes "expected.qdm" and prints "ready" and its journal's path. Then it
// runs until it is killed.
//
//   recovery_child FOLDER MERGE_FILE
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>

#include "dialogtesting.h"
#include "files/mapfile.h"
#include "model/mapcontent.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "ui/mapdocument.h"
#include "ui/recoveryjournal.h"
#include "ui/viewmodel.h"

namespace {

using namespace veldmap;
using namespace veldmap::ui;

template <typename T>
T* Find(const MainWindow& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) {
    std::fprintf(stderr, "recovery_child: no widget %s\n", name);
    std::exit(2);
  }
  return found;
}

void WaitWritten(MainWindow& window) {
  QCoreApplication::processEvents();
  if (!window.recovery().waitWritten(std::chrono::seconds(30))) {
    std::fprintf(stderr, "recovery_child: the journal was not written\n");
    std::exit(3);
  }
}

void WriteExpected(const MainWindow& window, const char* name) {
  auto copy = std::make_unique<TMap>();
  CopyContent(window.document().map(), *copy);
  std::string ignored;
  if (SaveToFile(*copy, name, ignored)) std::exit(4);
}

void SelectLocation(MainWindow& window, std::int32_t x, std::int32_t y) {
  window.viewModel().setCentre(x, y);
  window.viewModel().setCurrent(x, y);
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) return 2;
  const QString mergeFile = QString::fromLocal8Bit(argv[2]);
  SetProgramIdentity();
  QApplication app(argc, argv);
  ApplyProgramLook();
  test::ScriptedPlatform platform;
  MainWindow window(platform);
  window.setAnimated(false);
  window.resize(1000, 700);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 5;

  // The inspector: radiation and a ground button at (3, 4).
  SelectLocation(window, 3, 4);
  Find<QSpinBox>(window, "radiationSpin")->setValue(40);
  auto* ground = Find<QWidget>(window, "groundButton2");
  QTest::mouseClick(ground, Qt::LeftButton, Qt::NoModifier, ground->rect().center());
  // A merge of another player's map.
  platform.dialogScripts.push_back([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  platform.openAnswers.push_back({mergeFile});
  window.mergeMaps();
  // Description lines typed into the memo, stored when it loses the focus.
  SelectLocation(window, -5, 6);
  auto* memo = Find<QPlainTextEdit>(window, "descriptionMemo");
  memo->setFocus();
  test::TypeText(memo, QString::fromUtf8("Портал [1/2]"));
  QTest::keyClick(memo, Qt::Key_Return);
  test::TypeText(memo, QString::fromUtf8("шахта"));
  Find<QWidget>(window, "mainMap")->setFocus();
  QCoreApplication::processEvents();
  WaitWritten(window);
  WriteExpected(window, "expected-before-last.qdm");

  // The last edit, alone in the journal's last record.
  SelectLocation(window, 10, -10);
  Find<QSpinBox>(window, "barrierSpin")->setValue(33);
  WaitWritten(window);
  WriteExpected(window, "expected.qdm");
  if (!window.document().isModified()) return 6;

  std::printf("ready %s\n", QFile::encodeName(window.recovery().journalPath()).constData());
  std::fflush(stdout);
  return QApplication::exec();
}
