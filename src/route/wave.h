#pragma once

// The two halves of the route search behind FindRoute: the portal links in the form the search
// reads them, and the wave of arrival times.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/tmap.h"
#include "route/route.h"

namespace veldmap::routing {

inline int XOf(int index) {
  return index / kSide + kMinCoord;
}
inline int YOf(int index) {
  return index % kSide + kMinCoord;
}

// Portal links keyed by one of their ends (storage index), the other end beside it; links with
// the same key keep their table order. Only links that can be travelled are kept: both ends on
// the map (-180..180) and the portal bit at the source. The table is rebuilt only on loading, so
// a location may have lost its portal bit since; the walk back must not retrace a jump that the
// wave could not make.
class LinkIndex {
 public:
  enum Key { kBySource, kByDestination };
  // No link at all: a search that takes no jump.
  LinkIndex() = default;
  LinkIndex(const TMap& map, Key key);
  bool Empty() const { return entries_.empty(); }
  // Calls f(other end) for every link keyed by `key`, in table order.
  template <typename F>
  void ForEach(int key, F&& f) const {
    if (entries_.empty()) return;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const auto& e, int k) { return e.first < k; });
    for (; it != entries_.end() && it->first == key; ++it) f(it->second);
  }

 private:
  std::vector<std::pair<int, int>> entries_;
};

// Where a wave may go and where it ends.
struct WaveSetup {
  const RouteOptions* options = nullptr;  // the choices that close locations; none when null
  std::vector<int> open;                  // locations no choice closes (storage indices)
  int end = -1;  // the end (storage index), or -1: the nearest unexplored location
};

struct WaveOutcome {
  int sweeps = 0;
  std::int32_t endTime = 0;  // the end's final time in seconds; 0 when it had none
  int end = -1;              // the end the wave made final (storage index)
  bool walked = false;       // the walk back reached the start
};

// The wave from `start` (time 30) until the sweep that makes the end's time final, or until the
// sweep for 60000; then, when the end was reached, the walk back from the end over the times the
// wave made final, which appends the route from the start to the end to `way` when it reaches the
// start. Closed locations are never entered. The map is only read.
WaveOutcome RunWave(const TMap& map, int start, const WaveSetup& setup, const LinkIndex& bySource,
                    const LinkIndex& byDestination, const RouteProgress& progress,
                    std::vector<RouteLocation>& way);

}  // namespace veldmap::routing
