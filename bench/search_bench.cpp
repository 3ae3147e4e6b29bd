// The description search: one search over a fully populated map, as each keystroke in the
// search window runs it, beside the plain search the tests check it against.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "search/descriptionsearch.h"
#include "support/populate.h"
#include "support/searchreference.h"

namespace veldmap::bench {
namespace {

const TMap& Populated() {
  static const std::unique_ptr<TMap> map = [] {
    auto m = std::make_unique<TMap>();
    FillFullyPopulated(*m);
    return m;
  }();
  return *map;
}

// The search texts: one keyword that occurs in no line, so every line is upper-cased and looked
// through; twenty such keywords; and one that occurs in a line of one location in 361.
const char* const kTexts[] = {
    "шахта",
    "a1 b2 c3 d4 e5 f6 g7 h8 i9 j0 k1 l2 m3 n4 o5 p6 q7 r8 s9 t0",
    "-5/17",
};

void BM_SearchDescriptions(benchmark::State& state) {
  const TMap& map = Populated();
  const std::vector<std::string> keywords = CutKeywords(SearchTextFromUtf8(kTexts[state.range(0)]));
  std::size_t found = 0;
  for (auto _ : state) {
    const auto results = SearchDescriptions(map, keywords);
    found = results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchDescriptions)->ArgName("text")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ReferenceSearch(benchmark::State& state) {
  const TMap& map = Populated();
  const std::vector<std::string> keywords = CutKeywords(SearchTextFromUtf8(kTexts[state.range(0)]));
  for (auto _ : state) {
    const auto results = test::ReferenceSearch(map, keywords);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_ReferenceSearch)->ArgName("text")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldmap::bench

BENCHMARK_MAIN();
