#include "route/wave.h"

#include <algorithm>
#include <array>

namespace veldmap::routing {

LinkIndex::LinkIndex(const TMap& map, Key key) {
  for (const PortalLink& l : map.Portals) {
    if (!InGrid(l.SrcX, l.SrcY) || !InGrid(l.DstX, l.DstY)) continue;
    if (map.HasBuildings(l.SrcX, l.SrcY, kPortal) == 0) continue;
    const int src = Index(l.SrcX, l.SrcY);
    const int dst = Index(l.DstX, l.DstY);
    entries_.emplace_back(key == kBySource ? src : dst, key == kBySource ? dst : src);
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

namespace {

// Times here are counted in 30-second steps: the start is at step 1, the last sweep is for step
// 2000, and no time goes past 2025, so a time fits 16 bits.
constexpr int kFirstStep = kStartTime / kTimeStep;
constexpr int kLastStep = kLastSweepTime / kTimeStep;
constexpr int kJumpSteps = kPortalJumpTime / kTimeStep;

// What the wave needs of a location, one byte each: its kind of step (StepKind) and flags.
constexpr int kStepKinds = 4;
constexpr int kKindSteps[kStepKinds] = {kStepTimes[0] / kTimeStep, kStepTimes[1] / kTimeStep,
                                        kStepTimes[2] / kTimeStep, kStepTimes[3] / kTimeStep};
static_assert(kStepTimes[0] % kTimeStep == 0 && kStepTimes[1] % kTimeStep == 0 &&
              kStepTimes[2] % kTimeStep == 0 && kStepTimes[3] % kTimeStep == 0);
constexpr std::uint8_t kKindMask = 3;
constexpr std::uint8_t kKindNoRoad = kStepNoRoad;
constexpr std::uint8_t kSeamFlag = 32;     // a coordinate is -179 or 180: neighbours wrap
constexpr std::uint8_t kUnsweptFlag = 64;  // a coordinate is -180: never made final
constexpr std::uint8_t kPortalFlag = 128;  // the portal bit: links may be jumped from here

// Marks the end in the backward search: negative, so no offer is ever taken.
constexpr std::int16_t kNeverOpen = -32767;

// Offers lie at most 25 steps ahead of the step being taken.
constexpr int kBucketSlots = 32;
static_assert(kJumpSteps < kKindSteps[0] && kKindSteps[kStepKinds - 1] < kBucketSlots);

// Kinds of step and portal flags of `count` locations from the map's layers.
void StepKinds(const std::uint8_t* __restrict ground, const std::uint8_t* __restrict links,
               const std::uint8_t* __restrict barrier, const std::uint8_t* __restrict buildings,
               std::uint8_t* __restrict out, int count) {
  for (int i = 0; i < count; ++i) {
    const int noRoad = (links[i] | (ground[i] & 4)) == 0 ? kKindNoRoad : 0;
    const int slow = barrier[i] > kSlowBarrier ? kStepSlow : 0;
    const int portal = (buildings[i] & kPortal) != 0 ? kPortalFlag : 0;
    out[i] = static_cast<std::uint8_t>(noRoad | slow | portal);
  }
}

void BuildStepGrid(TMap& map, std::vector<std::uint8_t>& grid) {
  grid.resize(kLocations);
  // The whole grid is read once per search, in flat runs of whole vectors and the one location
  // left over, which the compiler turns into vector code.
  constexpr int kRun = kLocations / 16 * 16;
  const std::uint8_t* ground = &map.Ground(kMinCoord, kMinCoord);
  const std::uint8_t* links = &map.RoadLinks(kMinCoord, kMinCoord);
  const std::uint8_t* barrier = &map.Barrier(kMinCoord, kMinCoord);
  const std::uint8_t* buildings = &map.Buildings(kMinCoord, kMinCoord);
  StepKinds(ground, links, barrier, buildings, grid.data(), kRun);
  StepKinds(ground + kRun, links + kRun, barrier + kRun, buildings + kRun, grid.data() + kRun,
            kLocations - kRun);
  // The outer ring: row and column 180 lie outside what the accessors serve, so they read as no
  // road and no barrier; -180 is never swept. Neighbours of -179 and 180 wrap.
  for (int c = kMinCoord; c <= kMaxCoord; ++c) {
    for (const int i : {Index(kMaxCoord, c), Index(c, kMaxCoord)}) {
      grid[i] = static_cast<std::uint8_t>((grid[i] & kPortalFlag) | kSeamFlag | kKindNoRoad);
    }
    for (const int i : {Index(-179, c), Index(c, -179)}) grid[i] |= kSeamFlag;
    for (const int i : {Index(kMinCoord, c), Index(c, kMinCoord)}) grid[i] |= kUnsweptFlag;
  }
}

// Final times in seconds as the Route layer holds them (-T), 0 for the others, of `count`
// locations; a flat loop for the compiler to turn into vector code.
void FinalTimes(const std::int16_t* __restrict steps, std::int32_t* __restrict route, int count) {
  for (int i = 0; i < count; ++i) route[i] = std::min<std::int32_t>(steps[i], 0) * kTimeStep;
}

// Calls f(neighbour) for the eight neighbours of a swept location, wrapping at the seam.
template <typename F>
inline void ForNeighbours(int i, std::uint8_t flags, F&& f) {
  if ((flags & kSeamFlag) == 0) {
    f(i - kSide - 1);
    f(i - 1);
    f(i + kSide - 1);
    f(i - kSide);
    f(i + kSide);
    f(i - kSide + 1);
    f(i + 1);
    f(i + kSide + 1);
  } else {
    const int x = XOf(i);
    const int y = YOf(i);
    for (int n = 0; n < 8; ++n) {
      f(Index(WrapNeighbour(x + kNeighbourDx[n]), WrapNeighbour(y + kNeighbourDy[n])));
    }
  }
}

// Locations offered one time: some of them may have been offered an earlier time since.
class OfferList {
 public:
  std::size_t Size() const { return size_; }
  const int* Data() const { return items_.data(); }
  void Clear() { size_ = 0; }
  // Room for `count` more locations, to be filled without further checks and then committed.
  int* Reserve(std::size_t count) {
    if (size_ + count > items_.size()) {
      items_.resize(std::max<std::size_t>(1024, 2 * (size_ + count)));
    }
    return items_.data() + size_;
  }
  void Commit(std::size_t count) { size_ += count; }
  void Push(int index) {
    *Reserve(1) = index;
    Commit(1);
  }

 private:
  std::vector<int> items_;
  std::size_t size_ = 0;
};

// A queue of offers by time, kBucketSlots lists used round.
struct Buckets {
  std::array<OfferList, kBucketSlots> lists;
  OfferList& At(int step) { return lists[static_cast<std::size_t>(step % kBucketSlots)]; }
  void Clear() {
    for (OfferList& l : lists) l.Clear();
  }
};

// Offers `time` to a location: taken by a location without a time or with a later tentative
// one; final times are negative and never replaced. The location is written to `out` either way
// and counted only when it took the offer, which spares the processor an unpredictable branch.
inline void Offer(std::int16_t* times, int index, std::int16_t time, int* out, std::size_t& taken) {
  const std::int16_t v = times[index];
  const bool take = (v == 0) | (v > time);
  times[index] = take ? time : v;
  out[taken] = index;
  taken += take;
}

// Working storage kept from search to search, so that a search allocates nothing once it has
// grown.
struct Scratch {
  std::vector<std::uint8_t> grid;
  std::vector<std::int16_t> forward;   // the wave's times: positive tentative, negative final
  std::vector<std::int16_t> backward;  // 1 + the time left to the end: positive open, negative
                                       // settled
  std::vector<int> settled;            // the locations settled by the backward search
  Buckets forwardBuckets;
  Buckets backwardBuckets;
};

// The search behind RunWave.
//
// The wave: from the start's time 30, each sweep for time T makes every location holding T final
// (-T) and offers T + cost to its neighbours and T + 30 to the destinations of its portal links;
// an offer is taken by a location without a time or with a later tentative one. The wave ends
// after the first sweep that leaves the end with a tentative time, or after the sweep for 60000.
//
// Offers are at least 30 s later than the sweep that makes them, so the locations made final in
// the sweep for T are exactly those holding T when it begins, in whatever order they are taken,
// and the values after each sweep do not depend on the order either. A bucket queue therefore
// takes, for each T, just the locations offered T (skipping offers lowered since), and leaves the
// times a sweep of the whole grid would. Locations in row or column -180 are never swept: a
// portal link may give one a time, but it is never made final. The times are those of the
// quickest ways from the start; the wave reaches the end in the sweep for the earliest time of a
// location that leads to it (a neighbour, or a portal with a link to it).
//
// An end beyond the last sweep would have the wave cover the whole map. So beside it a second
// search runs backwards from the locations leading to the end, settling the time still needed
// from each (`backward`), the two taking turns by the work done. Once the wave has made final
// every time up to F and the backward search has settled every time left up to B, with
// F + B >= 1999 steps, any way that arrives by the last sweep has a step from a final location
// into a settled one; if no such step makes 2000 steps or fewer, the end is not reached, and
// otherwise the wave goes on alone.
class Search {
 public:
  Search(TMap& map, Scratch& s, int start, int end, const LinkIndex& bySource,
         const LinkIndex& byDestination)
      : s_(s), start_(start), end_(end), bySource_(bySource), byDestination_(byDestination) {
    BuildStepGrid(map, s.grid);
    s.forward.assign(kLocations, 0);
    s.backward.assign(kLocations, 0);
    s.settled.clear();
    s.forwardBuckets.Clear();
    s.backwardBuckets.Clear();
    g_ = s.grid.data();
    time_ = s.forward.data();
    left_ = s.backward.data();
  }

  WaveOutcome Run(const RouteProgress& progress) {
    time_[start_] = kFirstStep;
    s_.forwardBuckets.At(kFirstStep).Push(start_);
    SeedBackward();
    WaveOutcome outcome;
    // The wave has made final every time up to `swept`; the backward search has settled every
    // time left up to `settledUpTo`.
    int swept = kFirstStep - 1;
    int settledUpTo = -1;
    bool backwardOn = true;
    std::size_t forwardWork = 0;
    std::size_t backwardWork = 0;
    while (swept < kLastStep) {
      if (backwardOn && swept >= kFirstStep && swept + settledUpTo >= kLastStep - 1) {
        if (!Connected()) {
          // The remaining sweeps would find nothing; the window still counts them down.
          for (int t = swept + 1; t <= kLastStep; ++t) {
            if (progress) progress(t * kTimeStep / 60);
          }
          outcome.sweeps = kLastStep;
          return outcome;
        }
        backwardOn = false;
      }
      // The backward search only pays off for an end beyond the last sweep: it does about a
      // third as much work as the wave.
      if (backwardOn && 3 * backwardWork < forwardWork) {
        ++settledUpTo;
        backwardWork += 1 + SettleBackward(settledUpTo);
        continue;
      }
      ++swept;
      forwardWork += 1 + Sweep(swept);
      ++outcome.sweeps;
      if (progress) progress(swept * kTimeStep / 60);
      if (time_[end_] > 0) {
        outcome.endTime = time_[end_] * kTimeStep;
        return outcome;
      }
    }
    return outcome;
  }

  // The wave's final times, in seconds, as the Route layer holds them: -T, and 0 elsewhere.
  void WriteFinalTimes(std::int32_t* route) const {
    constexpr int kRun = kLocations / 16 * 16;
    FinalTimes(time_, route, kRun);
    FinalTimes(time_ + kRun, route + kRun, kLocations - kRun);
  }

 private:
  // The sweep for step t. Returns the number of locations made final.
  std::size_t Sweep(int t) {
    // Offers made while this list is taken go to later lists, never to this one, so it neither
    // grows nor moves meanwhile. Each location taken offers one time to eight neighbours: room
    // for that is made once per sweep in the list of each kind of step.
    OfferList& bucket = s_.forwardBuckets.At(t);
    const int* const offered = bucket.Data();
    const std::size_t count = bucket.Size();
    int* outs[kStepKinds];
    std::size_t filled[kStepKinds];
    for (int kind = 0; kind < kStepKinds; ++kind) {
      outs[kind] = s_.forwardBuckets.At(t + kKindSteps[kind]).Reserve(8 * count);
      filled[kind] = 0;
    }
    const bool hasLinks = !bySource_.Empty();
    std::size_t made = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) {
        // The locations of a list lie scattered along the wave's front: fetch the three rows
        // around one a few places ahead while this one is handled (no further than the grid's
        // first and last rows).
        const int a = offered[k + kAhead];
        __builtin_prefetch(time_ + std::max(a - kSide, 0));
        __builtin_prefetch(time_ + a);
        __builtin_prefetch(time_ + std::min(a + kSide, kLocations - 1));
        __builtin_prefetch(g_ + a);
      }
      const int i = offered[k];
      const std::uint8_t here = g_[i];
      if (time_[i] != t || (here & kUnsweptFlag) != 0) continue;
      time_[i] = static_cast<std::int16_t>(-t);
      ++made;
      const int kind = here & kKindMask;
      const auto next = static_cast<std::int16_t>(t + kKindSteps[kind]);
      int* const out = outs[kind];
      std::size_t taken = filled[kind];
      ForNeighbours(i, here, [&](int j) { Offer(time_, j, next, out, taken); });
      filled[kind] = taken;
      if (hasLinks && (here & kPortalFlag) != 0) {
        // Jumps land one sweep later, in a list apart from the four above.
        OfferList& jump = s_.forwardBuckets.At(t + kJumpSteps);
        const auto jumpTime = static_cast<std::int16_t>(t + kJumpSteps);
        bySource_.ForEach(i, [&](int dst) {
          std::size_t took = 0;
          Offer(time_, dst, jumpTime, jump.Reserve(1), took);
          jump.Commit(took);
        });
      }
    }
    for (int kind = 0; kind < kStepKinds; ++kind) {
      s_.forwardBuckets.At(t + kKindSteps[kind]).Commit(filled[kind]);
    }
    bucket.Clear();
    return made;
  }

  // The locations that lead to the end in one step, with no time left to spend.
  void SeedBackward() {
    // The end itself is never passed through: the wave stops when it gets a time.
    left_[end_] = kNeverOpen;
    auto seed = [&](int i) {
      if (left_[i] == 0 && (g_[i] & kUnsweptFlag) == 0) {
        left_[i] = 1;
        s_.backwardBuckets.At(0).Push(i);
      }
    };
    ForNeighbours(end_, g_[end_], seed);
    byDestination_.ForEach(end_, seed);
  }

  // Settles every location with `left` steps left, and offers the time left from there to every
  // location leading there: each neighbour at its own kind of step, each portal with a link in a
  // jump. Returns how many were settled.
  std::size_t SettleBackward(int left) {
    // Offers go at least one step later, so this list stays as it is.
    OfferList& bucket = s_.backwardBuckets.At(left);
    const int* const open = bucket.Data();
    const std::size_t count = bucket.Size();
    int* outs[kStepKinds];
    std::size_t filled[kStepKinds];
    std::int16_t offers[kStepKinds];
    for (int kind = 0; kind < kStepKinds; ++kind) {
      outs[kind] = s_.backwardBuckets.At(left + kKindSteps[kind]).Reserve(8 * count);
      filled[kind] = 0;
      offers[kind] = static_cast<std::int16_t>(left + kKindSteps[kind] + 1);
    }
    OfferList& jump = s_.backwardBuckets.At(left + kJumpSteps);
    const auto jumpOffer = static_cast<std::int16_t>(left + kJumpSteps + 1);
    std::size_t made = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const int i = open[k];
      if (left_[i] != left + 1) continue;
      left_[i] = static_cast<std::int16_t>(-(left + 1));
      s_.settled.push_back(i);
      ++made;
      // Neighbours of a swept location are swept.
      ForNeighbours(i, g_[i], [&](int j) {
        const int kind = g_[j] & kKindMask;
        Offer(left_, j, offers[kind], outs[kind], filled[kind]);
      });
      byDestination_.ForEach(i, [&](int src) {
        if ((g_[src] & kUnsweptFlag) != 0) return;
        std::size_t took = 0;
        Offer(left_, src, jumpOffer, jump.Reserve(1), took);
        jump.Commit(took);
      });
    }
    for (int kind = 0; kind < kStepKinds; ++kind) {
      s_.backwardBuckets.At(left + kKindSteps[kind]).Commit(filled[kind]);
    }
    bucket.Clear();
    return made;
  }

  // Whether a final location of the wave steps into settled location i within the last sweep.
  bool Meets(int i) const {
    const int left = -left_[i] - 1;
    bool found = false;
    ForNeighbours(i, g_[i], [&](int j) {
      found |= time_[j] < 0 && -time_[j] + kKindSteps[g_[j] & kKindMask] + left <= kLastStep;
    });
    byDestination_.ForEach(i, [&](int src) {
      found |= time_[src] < 0 && -time_[src] + kJumpSteps + left <= kLastStep;
    });
    return found;
  }

  // Whether a final location of the wave steps into any settled one within the last sweep.
  bool Connected() const {
    // The last settled lie nearest the wave.
    return std::any_of(s_.settled.rbegin(), s_.settled.rend(), [&](int i) { return Meets(i); });
  }

  static constexpr std::size_t kAhead = 8;
  Scratch& s_;
  const int start_;
  const int end_;
  const LinkIndex& bySource_;
  const LinkIndex& byDestination_;
  const std::uint8_t* g_ = nullptr;
  std::int16_t* time_ = nullptr;
  std::int16_t* left_ = nullptr;
};

}  // namespace

WaveOutcome RunWave(TMap& map, int start, int end, const LinkIndex& bySource,
                    const LinkIndex& byDestination, const RouteProgress& progress) {
  thread_local Scratch scratch;
  Search search(map, scratch, start, end, bySource, byDestination);
  const WaveOutcome outcome = search.Run(progress);
  std::int32_t* route = map.RouteData();
  if (outcome.endTime > 0) {
    search.WriteFinalTimes(route);
  } else {
    std::fill(route, route + kLocations, 0);
  }
  return outcome;
}

}  // namespace veldmap::routing
