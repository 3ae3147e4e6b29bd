// The search window's results grid on the offscreen platform: how long a search's results take
// from the results vector to the grid's next paint, and a whole keystroke over a map where every
// location matches.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "model/tmap.h"
#include "search/descriptionsearch.h"
#include "text/cp1251.h"
#include "ui/application.h"
#include "ui/platform.h"
#include "ui/searchwindow.h"

namespace veldmap::bench {
namespace {

// `count` results in the search's order, each with a line of about 40 characters.
std::vector<SearchResult> Results(int count) {
  const std::string line = Utf8ToCp1251("ШАХТА УРАНА, ПОРТАЛ НА [12/-34] И ДАЛЬШЕ");
  std::vector<SearchResult> results;
  results.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    results.push_back({kMinCoord + i / kSide, kMinCoord + i % kSide, line});
  }
  return results;
}

// Shown at the program's size, with the first results of a previous search in its grid.
std::unique_ptr<ui::SearchWindow> OpenWindow(const TMap& map, ui::Platform& platform) {
  auto window = std::make_unique<ui::SearchWindow>(map, platform, nullptr);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void BM_RefreshResults(benchmark::State& state) {
  const auto map = std::make_unique<TMap>();
  ui::QtPlatform platform;
  const auto window = OpenWindow(*map, platform);
  const std::vector<SearchResult> results = Results(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SearchResult> copy = results;
    state.ResumeTiming();
    // The grid holds the previous round's results, which the new ones replace and free.
    window->ShowResults(std::move(copy));
    window->resultsView()->viewport()->repaint();
  }
  state.counters["rows"] = static_cast<double>(window->resultsView()->model()->rowCount());
}
BENCHMARK(BM_RefreshResults)
    ->ArgName("results")
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// One keystroke with every location of the world matching: the search itself, the grid's
// refresh and its paint.
void BM_KeystrokeEveryLocationMatches(benchmark::State& state) {
  auto map = std::make_unique<TMap>();
  const std::string line = Utf8ToCp1251("Шахта урана, портал на [12/-34] и дальше");
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    for (int y = kMinCoord; y <= kMaxCoord; ++y) map->Descriptions(x, y).Add(line);
  }
  ui::QtPlatform platform;
  const auto window = OpenWindow(*map, platform);
  bool odd = false;
  for (auto _ : state) {
    window->searchBox()->setText(QString::fromUtf8(odd ? "шахта" : "урана"));
    window->resultsView()->viewport()->repaint();
    odd = !odd;
  }
  state.counters["rows"] = static_cast<double>(window->resultsView()->model()->rowCount());
}
BENCHMARK(BM_KeystrokeEveryLocationMatches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldmap::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  veldmap::ui::ApplyProgramLook();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
