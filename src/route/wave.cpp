#include "route/wave.h"

#include <algorithm>
#include <array>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr std::uint8_t kLeadsToEnd = 16;   // a step or a jump from here reaches the end
constexpr std::uint8_t kSeamFlag = 32;     // a coordinate is -179 or 180: neighbours wrap
constexpr std::uint8_t kUnsweptFlag = 64;  // a coordinate is -180: never made final
constexpr std::uint8_t kPortalFlag = 128;  // the portal bit: links may be jumped from here

// Marks the end in the backward search: negative, so no offer is ever taken.
constexpr std::int16_t kNeverOpen = -32767;

// A location reaches its neighbours at most 25 steps after it is made final.
constexpr int kBucketSlots = 32;
static_assert(kJumpSteps < kKindSteps[0] && kKindSteps[kStepKinds - 1] < kBucketSlots);

// The wave reads a location's neighbours as three rows of four times (the fourth lies past the
// neighbours), so the times end with room for the last row's spare one.
constexpr int kTimesPadding = 8;

// Lower than any candidate's merit in the walk back.
constexpr int kNoMerit = std::numeric_limits<int>::min();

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

// A list of locations that grows without bounds checks once room is reserved.
class LocationList {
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

// Lists of locations by step, kBucketSlots lists used round.
struct Buckets {
  std::array<LocationList, kBucketSlots> lists;
  LocationList& At(int step) { return lists[static_cast<std::size_t>(step % kBucketSlots)]; }
  const LocationList& At(int step) const {
    return lists[static_cast<std::size_t>(step % kBucketSlots)];
  }
  void Clear() {
    for (LocationList& l : lists) l.Clear();
  }
};

// Offers `time` to a location in the backward search: taken by a location without a time or
// with a later open one; settled times are negative and never replaced. The location is written
// to `out` either way and counted only when it took the offer, which spares the processor an
// unpredictable branch.
inline void Offer(std::int16_t* times, int index, std::int16_t time, int* out, std::size_t& taken) {
  const std::int16_t v = times[index];
  const bool take = (v == 0) | (v > time);
  times[index] = take ? time : v;
  out[taken] = index;
  taken += take;
}

#if defined(__SSE2__)
// Offsets of the neighbours in one row of three, by a mask of which of them to take (bit n for
// the n-th of the row), packed to the front, and how many there are.
struct RowTable {
  alignas(16) std::int32_t offsets[8][4];
  int counts[8];
};

constexpr RowTable MakeRowTable(int first, int second, int third) {
  RowTable t{};
  const int row[3] = {first, second, third};
  for (int mask = 0; mask < 8; ++mask) {
    int n = 0;
    for (int b = 0; b < 3; ++b) {
      if ((mask & (1 << b)) != 0) t.offsets[mask][n++] = row[b];
    }
    t.counts[mask] = n;
  }
  return t;
}

// The location itself is the middle of the row beside it, never taken.
constexpr RowTable kRowAbove = MakeRowTable(-kSide - 1, -kSide, -kSide + 1);
constexpr RowTable kRowBeside = MakeRowTable(-1, 0, 1);
constexpr RowTable kRowBelow = MakeRowTable(kSide - 1, kSide, kSide + 1);
#endif

// Working storage kept from search to search, so that a search allocates nothing once it has
// grown.
struct Scratch {
  std::vector<std::uint8_t> grid;
  std::vector<std::int16_t> forward;   // the wave's final times, 0 for the others
  std::vector<std::int16_t> backward;  // 1 + the time left to the end: positive open, negative
                                       // settled
  LocationList fresh;                  // the locations made final in one sweep
  Buckets reaches;                     // final locations by the step their neighbours are due
  Buckets jumps;                       // final portal locations by the step their jumps land
  Buckets backwardBuckets;
};

// The search behind RunWave.
//
// The wave: from the start's time 30, each sweep for time T makes every location holding T final
// (-T) and offers T + cost to its neighbours and T + 30 to the destinations of its portal links;
// an offer is taken by a location without a time or with a later tentative one. The wave ends
// after the first sweep that leaves the end with a tentative time, or after the sweep for 60000.
//
// Offers are at least 30 s later than the sweep that makes them, so a location's time is the
// earliest offer it gets, and it is made final in the sweep for that time, whatever the order.
// Every neighbour of a location made final at T is offered the same time T + cost, so instead of
// offering it to each of them, the location waits in a list for step T + cost (`reaches`), and the
// sweep for that time makes final every neighbour of it that has no final time yet; a portal
// location waits the same way for its jumps (`jumps`). Each location is thus listed once, and the
// only times kept are final ones. Locations in row or column -180 are never swept: a portal link
// may give one a time, but it is never made final, so it is never given one here. The wave
// reaches the end in the sweep that makes final the first location leading to it (a neighbour, or
// a portal with a link to it, marked kLeadsToEnd), and the end's time is the earliest offer those
// made.
//
// An end beyond the last sweep would have the wave cover the whole map. So beside it a second
// search runs backwards from the locations leading to the end, settling the time still needed
// from each (`backward`), the two taking turns by the work done. A location settled with a time
// left that a final time makes good within the last sweep proves the end reachable, and the wave
// goes on alone. Once the wave has made final every time up to F and the backward search has
// settled every time left up to B, with F + B >= 1999 steps, any way that arrives by the last
// sweep leaves a final location towards a settled one in a step still due after F; if no such
// step makes 2000 steps or fewer, the end is not reached.
class Search {
 public:
  Search(TMap& map, Scratch& s, int start, int end, const LinkIndex& bySource,
         const LinkIndex& byDestination)
      : s_(s), start_(start), end_(end), bySource_(bySource), byDestination_(byDestination) {
    BuildStepGrid(map, s.grid);
    s.forward.assign(kLocations + kTimesPadding, 0);
    s.backward.assign(kLocations, 0);
    s.reaches.Clear();
    s.jumps.Clear();
    s.backwardBuckets.Clear();
    g_ = s.grid.data();
    time_ = s.forward.data();
    left_ = s.backward.data();
    ForNeighbours(end_, g_[end_], [&](int i) { g_[i] |= kLeadsToEnd; });
    byDestination_.ForEach(end_, [&](int i) { g_[i] |= kLeadsToEnd; });
  }

  WaveOutcome Run(const RouteProgress& progress) {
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
      if (met_) backwardOn = false;
      if (backwardOn && swept >= kFirstStep && swept + settledUpTo >= kLastStep - 1) {
        if (!Connected(swept)) {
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
      const bool reached = Sweep(swept, forwardWork);
      ++outcome.sweeps;
      if (progress) progress(swept * kTimeStep / 60);
      if (reached) {
        outcome.endTime = EndTime(swept) * kTimeStep;
        return outcome;
      }
    }
    return outcome;
  }

  // The walk back from the end to the start over the final times, choosing each time the
  // neighbour or portal source from which the current location is reached soonest, and clearing
  // every location it looks at. Appends the way from the start to the end to `way`; false when a
  // step finds no candidate: a location the way needed was cleared by an earlier step.
  bool WalkBack(TMap& map, std::vector<RouteLocation>& way) {
    const std::size_t first = way.size();
    way.push_back({XOf(end_), YOf(end_)});
    int current = end_;
    // Each step takes a location with a final time, and clears it, so the walk ends.
    while (current != start_) {
      const int cx = XOf(current);
      const int cy = YOf(current);
      int best = kNoMerit;
      int choice = -1;
      for (int n = 0; n < 8; ++n) {
        const int x = WrapNeighbour(cx + kNeighbourDx[n]);
        const int y = WrapNeighbour(cy + kNeighbourDy[n]);
        const int i = Index(x, y);
        const int v = time_[i];
        if (v == 0) continue;
        time_[i] = 0;
        const int merit = -(v + kKindSteps[g_[i] & kKindMask]);
        if (merit > best) {
          choice = i;
          best = merit;
        } else if (merit == best && map.GetTerrain(x, y) != kTerrainOther) {
          choice = i;
        }
      }
      byDestination_.ForEach(current, [&](int src) {
        const int v = time_[src];
        if (v == 0) return;
        time_[src] = 0;
        if (-(v + kJumpSteps) > best) {
          choice = src;
          best = -(v + kJumpSteps);
        }
      });
      if (choice < 0) return false;
      current = choice;
      way.push_back({XOf(current), YOf(current)});
    }
    std::reverse(way.begin() + static_cast<std::ptrdiff_t>(first), way.end());
    return true;
  }

 private:
  // The sweep for step t: makes final the neighbours of the locations due at t and the
  // destinations of the jumps landing at t that have no final time yet, and lists each of them
  // for the step its own neighbours and jumps are due. Adds the work done to `work`; returns
  // whether one of them leads to the end.
  bool Sweep(int t, std::size_t& work) {
    const auto time = static_cast<std::int16_t>(t);
    LocationList& fresh = s_.fresh;
    fresh.Clear();
    if (t == kFirstStep) {
      time_[start_] = time;
      fresh.Push(start_);
    }
    LocationList& landing = s_.jumps.At(t);
    for (std::size_t k = 0; k < landing.Size(); ++k) {
      bySource_.ForEach(landing.Data()[k], [&](int dst) {
        if (time_[dst] != 0 || (g_[dst] & kUnsweptFlag) != 0) return;
        time_[dst] = time;
        fresh.Push(dst);
      });
    }
    landing.Clear();

    // Reaching out from a location of this list adds at most eight to the fresh ones, written
    // in rows of four: room for that is made once per sweep. The list itself neither grows nor
    // moves meanwhile: every location is listed at least one step after it is made final.
    LocationList& due = s_.reaches.At(t);
    const int* const from = due.Data();
    const std::size_t count = due.Size();
    int* const out = fresh.Reserve(8 * count + 4);
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) {
        // The locations of a list lie scattered along the wave's front: fetch the three rows
        // around one a few places ahead while this one is handled (no further than the grid's
        // first and last rows).
        const int a = from[k + kAhead];
        __builtin_prefetch(time_ + std::max(a - kSide - 1, 0));
        __builtin_prefetch(time_ + a);
        __builtin_prefetch(time_ + std::min(a + kSide - 1, kLocations - 1));
        __builtin_prefetch(g_ + a);
      }
      const int i = from[k];
      n = (g_[i] & kSeamFlag) == 0 ? Reach(i, time, out, n) : ReachAround(i, time, out, n);
    }
    fresh.Commit(n);
    due.Clear();

    // List the fresh locations by the step their neighbours are due, and the portals among them
    // for their jumps.
    const std::size_t made = fresh.Size();
    const int* const listed = fresh.Data();
    int* outs[kStepKinds];
    std::size_t filled[kStepKinds];
    for (int kind = 0; kind < kStepKinds; ++kind) {
      outs[kind] = s_.reaches.At(t + kKindSteps[kind]).Reserve(made);
      filled[kind] = 0;
    }
    const bool hasLinks = !bySource_.Empty();
    std::uint8_t leads = 0;
    for (std::size_t k = 0; k < made; ++k) {
      const int i = listed[k];
      const std::uint8_t here = g_[i];
      const int kind = here & kKindMask;
      outs[kind][filled[kind]++] = i;
      leads |= here;
      if (hasLinks && (here & kPortalFlag) != 0) s_.jumps.At(t + kJumpSteps).Push(i);
    }
    for (int kind = 0; kind < kStepKinds; ++kind) {
      s_.reaches.At(t + kKindSteps[kind]).Commit(filled[kind]);
    }
    work += 1 + made;
    return (leads & kLeadsToEnd) != 0;
  }

  // Gives time t to the neighbours of swept location i without a final time, and appends them to
  // out[n..]; returns the new count. For a location off the seam.
  std::size_t Reach(int i, std::int16_t t, int* out, std::size_t n) {
#if defined(__SSE2__)
    // The three rows around i, each read from its first neighbour on, four times at a time.
    std::int16_t* const above = time_ + i - kSide - 1;
    std::int16_t* const beside = time_ + i - 1;
    std::int16_t* const below = time_ + i + kSide - 1;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i*>(above)),
                                           _mm_loadl_epi64(reinterpret_cast<__m128i*>(beside)));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<__m128i*>(below));
    // Neighbours without a time: the first three lanes of each row but i itself.
    const __m128i topLanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, -1, -1);
    const __m128i bottomLanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    const __m128i openTop = _mm_and_si128(_mm_cmpeq_epi16(top, zero), topLanes);
    const __m128i openBottom = _mm_and_si128(_mm_cmpeq_epi16(bottom, zero), bottomLanes);
    const __m128i times = _mm_set1_epi16(t);
    const __m128i newTop = _mm_or_si128(top, _mm_and_si128(openTop, times));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(above), newTop);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(beside), _mm_unpackhi_epi64(newTop, newTop));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(below),
                     _mm_or_si128(bottom, _mm_and_si128(openBottom, times)));
    // One bit per lane: bits 0-2 above, 4 and 6 beside, 8-10 below.
    const int open = _mm_movemask_epi8(_mm_packs_epi16(openTop, openBottom));
    const __m128i base = _mm_set1_epi32(i);
    const int a = open & 7;
    const int b = (open >> 4) & 7;
    const int c = (open >> 8) & 7;
    auto put = [&](const RowTable& row, int mask) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + n),
          _mm_add_epi32(base, _mm_load_si128(reinterpret_cast<const __m128i*>(row.offsets[mask]))));
      n += static_cast<std::size_t>(row.counts[mask]);
    };
    put(kRowAbove, a);
    put(kRowBeside, b);
    put(kRowBelow, c);
    return n;
#else
    return ReachAround(i, t, out, n);
#endif
  }

  // The same for any swept location, the seam included, one neighbour at a time.
  std::size_t ReachAround(int i, std::int16_t t, int* out, std::size_t n) {
    ForNeighbours(i, g_[i], [&](int j) {
      const bool open = time_[j] == 0;
      time_[j] = open ? t : time_[j];
      out[n] = j;
      n += open;
    });
    return n;
  }

  // The end's time in steps after the sweep for t made final a location leading to it: the
  // earliest arrival from those.
  int EndTime(int t) const {
    int best = std::numeric_limits<int>::max();
    ForNeighbours(end_, g_[end_], [&](int p) {
      if (time_[p] == t) best = std::min(best, t + kKindSteps[g_[p] & kKindMask]);
    });
    byDestination_.ForEach(end_, [&](int p) {
      if (time_[p] == t) best = std::min(best, t + kJumpSteps);
    });
    return best;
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
    LocationList& bucket = s_.backwardBuckets.At(left);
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
    LocationList& jump = s_.backwardBuckets.At(left + kJumpSteps);
    const auto jumpOffer = static_cast<std::int16_t>(left + kJumpSteps + 1);
    std::size_t made = 0;
    bool met = false;
    for (std::size_t k = 0; k < count; ++k) {
      const int i = open[k];
      if (left_[i] != left + 1) continue;
      left_[i] = static_cast<std::int16_t>(-(left + 1));
      ++made;
      // A final time here and the time left make a way that arrives within the last sweep.
      met |= time_[i] != 0 && time_[i] + left <= kLastStep;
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
    met_ = met_ || met;
    return made;
  }

  // Whether a step still due after `swept` (from a final location to a neighbour, or a jump)
  // reaches a settled location early enough to arrive within the last sweep.
  bool Connected(int swept) const {
    auto arrives = [&](int i, int at) { return left_[i] < 0 && at + (-left_[i] - 1) <= kLastStep; };
    bool found = false;
    for (int at = swept + 1; at <= swept + kKindSteps[kStepKinds - 1] && !found; ++at) {
      const LocationList& due = s_.reaches.At(at);
      for (std::size_t k = 0; k < due.Size() && !found; ++k) {
        const int i = due.Data()[k];
        ForNeighbours(i, g_[i], [&](int j) { found |= arrives(j, at); });
      }
    }
    const LocationList& landing = s_.jumps.At(swept + kJumpSteps);
    for (std::size_t k = 0; k < landing.Size() && !found; ++k) {
      bySource_.ForEach(landing.Data()[k],
                        [&](int dst) { found |= arrives(dst, swept + kJumpSteps); });
    }
    return found;
  }

  static constexpr std::size_t kAhead = 8;
  Scratch& s_;
  const int start_;
  const int end_;
  const LinkIndex& bySource_;
  const LinkIndex& byDestination_;
  std::uint8_t* g_ = nullptr;
  std::int16_t* time_ = nullptr;
  std::int16_t* left_ = nullptr;
  bool met_ = false;
};

}  // namespace

WaveOutcome RunWave(TMap& map, int start, int end, const LinkIndex& bySource,
                    const LinkIndex& byDestination, const RouteProgress& progress,
                    std::vector<RouteLocation>& way) {
  thread_local Scratch scratch;
  Search search(map, scratch, start, end, bySource, byDestination);
  WaveOutcome outcome = search.Run(progress);
  if (outcome.endTime > 0) outcome.walked = search.WalkBack(map, way);
  return outcome;
}

}  // namespace veldmap::routing
