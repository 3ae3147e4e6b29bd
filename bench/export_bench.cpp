#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "export/xlsxexport.h"
#include "model/tmap.h"
#include "settings/mapparams.h"
#include "support/populate.h"

namespace {

// A field of /proc/self/status ("VmHWM", "VmRSS") in MiB; 0 where the system has none.
double StatusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return 0;
}

// Starts the peak of the resident memory afresh, so that the next VmHWM is the peak of what runs
// from now on.
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The whole world, every location explored and full (three description lines each), exported to
// a workbook: the largest export a player can make.
void BM_ExportWholeWorld(benchmark::State& st) {
  auto map = std::make_unique<veldmap::TMap>();
  veldmap::bench::FillFullyPopulated(*map);
  veldmap::TMapParams params;
  veldmap::SetDefaultParams(params);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("veldmap-bench-" + std::to_string(getpid()) + ".xlsx"))
                               .string();
  double peak = 0;
  double before = 0;
  for (auto _ : st) {
    before = StatusMiB("VmRSS");
    ResetPeakMemory();
    const veldmap::Message m = veldmap::ExportXlsx(*map, params, veldmap::kWholeWorld, path);
    peak = StatusMiB("VmHWM");
    if (m) st.SkipWithError(m->c_str());
  }
  st.counters["peak_MiB"] = peak;
  st.counters["export_MiB"] = peak - before;
  std::error_code ignored;
  st.counters["file_MiB"] =
      static_cast<double>(std::filesystem::file_size(path, ignored)) / (1024 * 1024);
  std::filesystem::remove(path, ignored);
}
BENCHMARK(BM_ExportWholeWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
