// The clan map in the window, on Qt's offscreen platform: what one edit costs the window's thread
// with and without a clan (the queue's commit and the hand-over to the sender), a batch of 1,000
// locations of others' sightings laid on the map and painted at 1920 x 1080, and (with
// VELDMAP_BENCH_PG set to a PostgreSQL superuser's conninfo) the time from an edit in one window
// until another window on the same clan shows it.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clan/overlay.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "clan/view.h"
#include "model/mapcontent.h"
#include "model/tmap.h"
#include "support/populate.h"
#include "support/quietplatform.h"
#include "text/message.h"
#include "ui/application.h"
#include "ui/clansession.h"
#include "ui/mainwindow.h"
#include "ui/mapdocument.h"
#include "ui/platform.h"
#include "ui/viewmodel.h"

namespace {

using veldmap::ui::Answer;
using veldmap::ui::ClanLink;
using veldmap::ui::ClanSession;
using veldmap::ui::MainWindow;
using veldmap::ui::MapDocument;

using veldmap::bench::QuietPlatform;

QuietPlatform& Desktop() {
  static QuietPlatform platform;
  return platform;
}

// The benchmarks' folder, the current directory, with the per-user data folder inside it.
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  static const bool entered = QDir::setCurrent(dir.path());
  (void)entered;
  return dir;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

std::string NewClanFile(const char* name) {
  const std::string path = Folder().filePath(QString::fromLatin1(name)).toStdString();
  veldmap::Message error;
  if (!veldmap::clan::OpenStore(path, veldmap::clan::OpenMode::kInit, error)) std::abort();
  return path;
}

// One edit of one location through the document, as the inspector makes it, on a fully populated
// map, without (0) and with (1) a clan: the difference is what the clan costs the window's thread
// for an edit (the sending is the sender's thread's, the disk's sync the keeper's).
void BM_EditWithClan(benchmark::State& st) {
  MapDocument document;
  document.changeWholeMap([](veldmap::TMap& map) { veldmap::bench::FillFullyPopulated(map); });
  ClanSession session(document);
  if (st.range(0) != 0) {
    // A clan of the run's own: another's view laid over the map would leave the edits none.
    static int run = 0;
    ++run;
    session.setDataFolder(Folder().filePath(QStringLiteral("data-edit")));
    const std::string name = "edit-" + std::to_string(run) + ".sqlite";
    session.join({QString::fromStdString(NewClanFile(name.c_str())), QStringLiteral("anna")}, false,
                 0);
    if (!RunUntil([&] { return session.status().link == ClanLink::kConnected; }, 30000)) {
      st.SkipWithError("not connected");
    }
  }
  int step = 0;
  for (auto _ : st) {
    const int x = step % 300 - 150;
    const int y = step / 300 % 300 - 150;
    document.setRadiation(x, y, 1 + step % 50);
    ++step;
    if (step % 256 == 0) {
      st.PauseTiming();
      QCoreApplication::processEvents();
      st.ResumeTiming();
    }
  }
  st.counters["waiting"] = static_cast<double>(session.status().waiting);
  if (st.range(0) != 0 && !session.waitSent(60000)) st.SkipWithError("not sent");
}
// As many edits in both: the history's bound makes an edit's cost grow with the steps before it.
BENCHMARK(BM_EditWithClan)->Arg(0)->Arg(1)->Iterations(4000)->Unit(benchmark::kMicrosecond);

// A batch of others' sightings at 1,000 locations in view (40 x 25 around the centre) laid on a
// fully populated map in the window at 1920 x 1080 and painted: each location's content with the
// clan's view over it, the batch applied outside the history, and the window's paint.
void BM_OthersBatchAppliedAndPainted(benchmark::State& st) {
  Folder();
  auto window = std::make_unique<MainWindow>(Desktop());
  window->setAnimated(false);
  window->resize(1920, 1080);
  window->show();
  window->document().changeWholeMap(
      [](veldmap::TMap& map) { veldmap::bench::FillFullyPopulated(map); });
  window->viewModel().setCentre(0, 0);
  window->viewModel().setScale(static_cast<std::int32_t>(st.range(0)));
  QCoreApplication::processEvents();
  // Two views that differ at every one of the locations, laid in turn.
  veldmap::clan::ClanView views[2];
  const std::string device(32, 'b');
  std::int64_t sequence = 0;
  for (int k = 0; k < 2; ++k) {
    for (int x = -20; x < 20; ++x) {
      for (int y = -12; y < 13; ++y) {
        views[k].Apply({"boris",
                        device,
                        ++sequence,
                        x,
                        y,
                        veldmap::clan::Layer::kRadiation,
                        10 + k,
                        {},
                        1796119200000 + sequence});
        views[k].Apply({"boris",
                        device,
                        ++sequence,
                        x,
                        y,
                        veldmap::clan::Layer::kBuildings,
                        k == 0 ? 1 : 8,
                        {},
                        1796119200000 + sequence});
      }
    }
  }
  MapDocument& document = window->document();
  int turn = 0;
  std::size_t applied = 0;
  for (auto _ : st) {
    const veldmap::clan::ClanView& view = views[turn++ % 2];
    std::vector<veldmap::ui::OutsideChange> changes;
    changes.reserve(1000);
    for (const auto& [x, y] : view.Locations()) {
      changes.push_back(
          {x, y,
           veldmap::clan::ContentWithView(view, x, y, veldmap::ContentAt(document.map(), x, y))});
    }
    if (st.range(1) == 0) {
      applied += document.applyFromClan(changes);
      QCoreApplication::processEvents();
    }
  }
  st.counters["locations"] =
      benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kAvgIterations);
  document.setModified(false);
}
// Arguments: the scale; 1 for the contents alone, neither applied nor painted (their share).
BENCHMARK(BM_OthersBatchAppliedAndPainted)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({40, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two windows on one clan on PostgreSQL: an edit in one until the other's map holds it.
void BM_ConvergenceOnPostgres(benchmark::State& st) {
  const char* server = std::getenv("VELDMAP_BENCH_PG");
  if (server == nullptr || *server == 0) {
    st.SkipWithError("VELDMAP_BENCH_PG not set");
    return;
  }
  const std::string database = "veldmap_bench_window_" + std::to_string(getpid());
  PGconn* admin = PQconnectdb(server);
  if (PQstatus(admin) != CONNECTION_OK) {
    st.SkipWithError(PQerrorMessage(admin));
    PQfinish(admin);
    return;
  }
  PQclear(PQexec(admin, ("CREATE DATABASE " + database).c_str()));
  const std::string store = std::string(server) + " dbname=" + database;
  {
    veldmap::Message error;
    if (!veldmap::clan::OpenStore(store, veldmap::clan::OpenMode::kInit, error)) {
      st.SkipWithError(error->c_str());
    }
  }
  {
    std::unique_ptr<MainWindow> windows[2];
    std::unique_ptr<ClanSession> sessions[2];
    for (int i = 0; i < 2; ++i) {
      windows[i] = std::make_unique<MainWindow>(Desktop());
      windows[i]->setAnimated(false);
      windows[i]->resize(1280, 800);
      windows[i]->show();
      sessions[i] = std::make_unique<ClanSession>(windows[i]->document());
      sessions[i]->setDataFolder(Folder().filePath(QStringLiteral("data-pg-%1").arg(i)));
      sessions[i]->join({QString::fromStdString(store),
                         i == 0 ? QStringLiteral("anna") : QStringLiteral("boris")},
                        false, 0);
    }
    if (!RunUntil(
            [&] {
              return sessions[0]->status().link == ClanLink::kConnected &&
                     sessions[1]->status().link == ClanLink::kConnected;
            },
            30000)) {
      st.SkipWithError("not connected");
    }
    int step = 0;
    for (auto _ : st) {
      const int x = step % 100;
      const int value = 1 + step % 120;
      ++step;
      windows[0]->document().setRadiation(x, 7, value);
      if (!RunUntil([&] { return windows[1]->document().map().GetRadiation(x, 7) == value; },
                    10000)) {
        st.SkipWithError("the edit did not arrive");
        break;
      }
    }
    for (auto& window : windows) window->document().setModified(false);
  }
  PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
  PQfinish(admin);
}
BENCHMARK(BM_ConvergenceOnPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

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
