// The first-frame report: the watch fires once, after a shown window's first paint, and the
// program started with VELDMAP_REPORT_FIRST_FRAME=1 prints its line and quits writing nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "dialogtesting.h"
#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"
#include "ui/firstframe.h"

namespace veldmap::ui {
namespace {

namespace fs = std::filesystem;

TEST(FirstFrameWatch, FiresOnceAfterTheFirstPaintOfAShownWindow) {
  test::EnsureWidgetApplication();
  int calls = 0;
  FirstFrameWatch watch([&calls] { ++calls; });
  QWidget widget;
  widget.resize(200, 100);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0) << "a window never shown has painted nothing";

  widget.show();
  // The call waits for the frame to be out: not inside the paint, only once the loop runs on.
  for (int i = 0; i < 10 && calls == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);

  widget.repaint();
  widget.update();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1) << "only the first frame is reported";
}

// The program in a folder of its own, with the report asked for; its stderr and exit status.
struct ProgramRun {
  bool finished = false;
  int status = -1;
  QString err;
};

ProgramRun RunProgram(const fs::path& folder) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("VELDMAP_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(folder.string()));
  program.start(QStringLiteral(VELDMAP_PROGRAM_PATH), {});
  ProgramRun run;
  run.finished = program.waitForFinished(60000);
  if (!run.finished) program.kill();
  run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.err = QString::fromUtf8(program.readAllStandardError());
  return run;
}

TEST(FirstFrameReport, TheProgramPrintsItsFirstFrameAndQuitsWritingNothing) {
  const struct {
    const char* name;
    bool withMap;
  } cases[] = {{"empty folder", false}, {"folder with a changed map", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const veldmap::test::TempDir folder;
    std::string mapBytes;
    if (c.withMap) {
      TMap map;
      map.Clear();
      map.SetTerrain(3, -4, 2);
      std::string fileName;
      ASSERT_FALSE(SaveToFile(map, folder.File("map.qdm"), fileName).has_value());
      mapBytes = veldmap::test::ReadBytes(folder.File("map.qdm"));
    }

    const ProgramRun run = RunProgram(folder.path());
    ASSERT_TRUE(run.finished) << "the program did not quit after its first frame";
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QRegularExpression line(
        QStringLiteral("veldmap: first frame at \\d+ ns monotonic, \\d+\\.\\d ms after main, "
                       "\\d+\\.\\d ms CPU\n"));
    EXPECT_TRUE(line.match(run.err).hasMatch()) << run.err.toStdString();

    // No settings written and the map file as it was: the report leaves as if never started.
    EXPECT_FALSE(fs::exists(folder.path() / "config.cfg"));
    if (c.withMap) {
      EXPECT_EQ(veldmap::test::ReadBytes(folder.File("map.qdm")), mapBytes);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, c.withMap ? 1u : 0u);
  }
}

}  // namespace
}  // namespace veldmap::ui
