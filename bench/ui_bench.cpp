// The main window on Qt's offscreen platform: start-up to the first painted frame, a click, a
// typed coordinate, one animation tick and undo or redo of a step, each until the window has
// painted what changed; and the window thread's share of the recovery journal.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>

#include "files/mapfile.h"
#include "files/recovery.h"
#include "model/tmap.h"
#include "support/populate.h"
#include "support/quietplatform.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "ui/mapdocument.h"
#include "ui/platform.h"
#include "ui/recoveryjournal.h"

namespace {

using veldmap::ui::Answer;
using veldmap::ui::MainWindow;

using veldmap::bench::QuietPlatform;

// A folder holding a fully populated "map.qdm" and "other.qdm", the same map with another
// radiation level at every location, made the current directory once.
class Folder {
 public:
  Folder() {
    auto map = std::make_unique<veldmap::TMap>();
    veldmap::bench::FillFullyPopulated(*map);
    Write(*map, "map.qdm");
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) map->SetRadiation(x, y, 1 + map->GetRadiation(x, y) % 100);
    }
    Write(*map, "other.qdm");
    QDir::setCurrent(dir_.path());
  }

  std::string Path(const char* name) const {
    return QDir(dir_.path()).filePath(QString::fromLatin1(name)).toStdString();
  }

 private:
  void Write(veldmap::TMap& map, const char* name) {
    std::string fileName;
    if (veldmap::SaveToFile(map, Path(name), fileName)) std::abort();
  }

  QTemporaryDir dir_;
};

const Folder& EnsureFolder() {
  static Folder folder;
  return folder;
}

QuietPlatform& Desktop() {
  static QuietPlatform platform;
  return platform;
}

// Shows the window at `size` and lets it paint; the animation is stopped so that only the work
// measured is done.
std::unique_ptr<MainWindow> ShownWindow(QSize size = QSize(1920, 1080)) {
  auto window = std::make_unique<MainWindow>(Desktop());
  window->setAnimated(false);
  window->resize(size);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void BM_StartToFirstFrame(benchmark::State& st) {
  EnsureFolder();
  for (auto _ : st) {
    std::unique_ptr<MainWindow> window = ShownWindow();
    benchmark::DoNotOptimize(window.get());
    st.PauseTiming();
    window->document().setModified(false);
    window.reset();
    QCoreApplication::processEvents();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the window's width and height.
void BM_ClickOnTheMainMap(benchmark::State& st) {
  EnsureFolder();
  std::unique_ptr<MainWindow> window =
      ShownWindow(QSize(static_cast<int>(st.range(0)), static_cast<int>(st.range(1))));
  int step = 0;
  for (auto _ : st) {
    const QPoint pos(900 + 20 * (step % 10), 500 + 20 * (step % 7));
    ++step;
    SendMouse(window.get(), QEvent::MouseButtonPress, pos);
    SendMouse(window.get(), QEvent::MouseButtonRelease, pos);
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_ClickOnTheMainMap)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An edit in the inspector (the radiation spin box) until every view showing it has painted.
void BM_InspectorEdit(benchmark::State& st) {
  EnsureFolder();
  std::unique_ptr<MainWindow> window = ShownWindow();
  auto* spin = window->findChild<QSpinBox*>(QStringLiteral("radiationSpin"));
  int step = 0;
  for (auto _ : st) {
    spin->setValue(1 + step % 20);
    ++step;
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_InspectorEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypedCoordinate(benchmark::State& st) {
  EnsureFolder();
  std::unique_ptr<MainWindow> window = ShownWindow();
  auto* xEdit = window->findChild<QLineEdit*>(QStringLiteral("xEdit"));
  int step = 0;
  for (auto _ : st) {
    xEdit->setText(QString::number(step % 2 == 0 ? 12 : -13));
    ++step;
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_TypedCoordinate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimationTick(benchmark::State& st) {
  EnsureFolder();
  std::unique_ptr<MainWindow> window = ShownWindow();
  for (auto _ : st) {
    window->advanceOverlay();
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Undo, then redo, of one edit of the current location (the radiation spin box), each until the
// window has painted it.
void BM_UndoRedoOneLocation(benchmark::State& st) {
  EnsureFolder();
  std::unique_ptr<MainWindow> window = ShownWindow();
  window->findChild<QSpinBox*>(QStringLiteral("radiationSpin"))->setValue(77);
  QCoreApplication::processEvents();
  bool undo = true;
  for (auto _ : st) {
    if (undo) {
      window->undoStep();
    } else {
      window->redoStep();
    }
    undo = !undo;
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_UndoRedoOneLocation)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo, then redo, of a merge that changed every location, each until the window has painted it.
void BM_UndoRedoWholeMerge(benchmark::State& st) {
  const Folder& folder = EnsureFolder();
  std::unique_ptr<MainWindow> window = ShownWindow();
  veldmap::TMergeOptions options;
  options.RadiationPolicy = veldmap::LevelPolicy::kNew;
  window->document().merge({folder.Path("other.qdm")}, options);
  QCoreApplication::processEvents();
  bool undo = true;
  for (auto _ : st) {
    if (undo) {
      window->undoStep();
    } else {
      window->redoStep();
    }
    undo = !undo;
    QCoreApplication::processEvents();
  }
  window->document().setModified(false);
}
BENCHMARK(BM_UndoRedoWholeMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit of one location through the document, as the inspector makes it, on a fully populated
// modified map, without (0) and with (1) the recovery journal following it: the difference is
// what journalling an edit costs the window's thread (the writing is the journal thread's).
void BM_LocationEditJournalled(benchmark::State& st) {
  veldmap::ui::MapDocument document;
  document.setFileName(QDir::current().filePath(QStringLiteral("map.qdm")).toStdString());
  std::unique_ptr<veldmap::ui::RecoveryJournal> journal;
  if (st.range(0) != 0) journal = std::make_unique<veldmap::ui::RecoveryJournal>(document);
  document.changeWholeMap([](veldmap::TMap& map) {
    veldmap::bench::FillFullyPopulated(map);
    map.Modified = true;
  });
  if (journal && journal->journalPath().isEmpty()) st.SkipWithError("no journal");
  int step = 0;
  for (auto _ : st) {
    const int x = step % 300 - 150;
    const int y = step / 300 % 300 - 150;
    document.setRadiation(x, y, 1 + step % 50);
    ++step;
  }
  if (journal) journal->waitWritten(std::chrono::seconds(30));
  document.setModified(false);
}
BENCHMARK(BM_LocationEditJournalled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a base costs the window's thread on a fully populated map: the first edit after a load or
// a save, and a merge. Argument 0: the whole map in one record (the layers and every line);
// 1: the layers alone, the first edit's share; 2: one slice of the lines, done while the window
// is idle. The journal's thread computes the checksums.
void BM_JournalBase(benchmark::State& st) {
  auto map = std::make_unique<veldmap::TMap>();
  veldmap::bench::FillFullyPopulated(*map);
  std::string records;
  for (auto _ : st) {
    records.clear();
    if (st.range(0) == 0) veldmap::recovery::AppendBase(*map, records, false);
    if (st.range(0) == 1) veldmap::recovery::AppendBaseInParts(*map, records, false);
    if (st.range(0) == 2) veldmap::recovery::AppendLines(*map, 0, 256 * 1024, records, false);
    benchmark::DoNotOptimize(records.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_JournalBase)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What start-up spends on recovery when there is no recovery data: the look for journals.
void BM_RecoveryOfferWithoutData(benchmark::State& st) {
  EnsureFolder();
  veldmap::ui::MapDocument document;
  document.setFileName(QDir::current().filePath(QStringLiteral("map.qdm")).toStdString());
  veldmap::ui::RecoveryJournal journal(document);
  for (auto _ : st) journal.offer(Desktop(), nullptr);
}
BENCHMARK(BM_RecoveryOfferWithoutData)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The recovery journals of the runs go to a folder of their own, never to the user's.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  QApplication app(argc, argv);
  veldmap::ui::ApplyProgramLook();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
