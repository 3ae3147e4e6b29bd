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

// Times here are counted in 30-second steps: the start is at step 1 and the last sweep is for
// step 2000, which no final time passes.
constexpr int kFirstStep = kStartTime / kTimeStep;
constexpr int kLastStep = kLastSweepTime / kTimeStep;
constexpr int kJumpSteps = kPortalJumpTime / kTimeStep;

constexpr int kStepKinds = 4;
constexpr int kKindSteps[kStepKinds] = {kStepTimes[0] / kTimeStep, kStepTimes[1] / kTimeStep,
                                        kStepTimes[2] / kTimeStep, kStepTimes[3] / kTimeStep};
static_assert(kStepTimes[0] % kTimeStep == 0 && kStepTimes[1] % kTimeStep == 0 &&
              kStepTimes[2] % kTimeStep == 0 && kStepTimes[3] % kTimeStep == 0);

// What the wave knows of a location, one 16-bit word each: the final time in steps (0 when it
// has none), the kind of step (StepKind) and flags.
using Word = std::uint16_t;
constexpr Word kTimeMask = 0x07FF;
static_assert(kLastStep <= kTimeMask);
constexpr int kKindShift = 11;
constexpr Word kSeam = 1 << 13;        // a coordinate is -179 or 180: neighbours wrap
constexpr Word kPortalWord = 1 << 14;  // the portal bit: links may be jumped from here
constexpr Word kTarget = 1 << 15;      // the wave ends when it makes this location final
// The time of a location that the choices close: it reads as final to the wave, which thus never
// enters it, and lies beyond every time the wave gives.
constexpr Word kClosed = kTimeMask;
static_assert(kLastStep < kClosed);

inline int KindOf(Word w) {
  return (w >> kKindShift) & 3;
}
inline bool OnSeam(Word w) {
  return (w & kSeam) != 0;
}
// Row or column -180, which the wave never sweeps.
inline bool Unswept(int i) {
  return i < kSide || i % kSide == 0;
}

// Marks a closed location in the backward search: negative, so no offer is ever taken, and too
// far from the end to count.
constexpr std::int16_t kNeverOpen = -32767;

// A location reaches its neighbours at most 25 steps after it is made final.
constexpr int kBucketSlots = 32;
static_assert(kJumpSteps < kKindSteps[0] && kKindSteps[kStepKinds - 1] < kBucketSlots);

// The wave reads a location's neighbours as three rows of four words (the fourth lies past the
// neighbours), so the words end with room for the last row's spare one.
constexpr int kWordsPadding = 8;

// Lower than any candidate's merit in the walk back.
constexpr int kNoMerit = std::numeric_limits<int>::min();

// What closes a location, as limits on its bytes (255: no limit).
struct Closure {
  std::uint8_t maxRadiation = 255;
  std::uint8_t maxBarrier = 255;
  std::uint8_t monsters = 0;    // a monster of this mask closes
  std::uint8_t unexplored = 0;  // 3: terrain 0 closes
  bool Any() const {
    return maxRadiation != 255 || maxBarrier != 255 || monsters != 0 || unexplored != 0;
  }
};

Closure ClosureOf(const RouteOptions* options) {
  Closure c;
  if (options == nullptr) return c;
  auto limit = [](const std::optional<int>& v) {
    return static_cast<std::uint8_t>(v ? std::clamp(*v, 0, 255) : 255);
  };
  c.maxRadiation = limit(options->maxRadiation);
  c.maxBarrier = limit(options->maxBarrier);
  c.monsters = options->noMonsters ? 0xFF : 0;
  c.unexplored = options->exploredOnly ? 3 : 0;
  return c;
}

// The layers of the map as the words are made from them, in storage order.
struct Layers {
  const std::uint8_t* ground;
  const std::uint8_t* links;
  const std::uint8_t* barrier;
  const std::uint8_t* buildings;
  const std::uint8_t* radiation;
  const std::uint8_t* monsters;
  Layers Offset(int by) const {
    return {ground + by, links + by, barrier + by, buildings + by, radiation + by, monsters + by};
  }
};

// Words of `count` locations from the map's layers: kind of step and portal bit, no time; with
// kClosing, closed locations get kClosed.
template <bool kClosing>
void StepWords(const Layers& l, const Closure& c, Word* __restrict out, int count) {
  const std::uint8_t* __restrict ground = l.ground;
  const std::uint8_t* __restrict links = l.links;
  const std::uint8_t* __restrict barrier = l.barrier;
  const std::uint8_t* __restrict buildings = l.buildings;
  const std::uint8_t* __restrict radiation = l.radiation;
  const std::uint8_t* __restrict monsters = l.monsters;
  for (int i = 0; i < count; ++i) {
    const int noRoad = (links[i] | (ground[i] & 4)) == 0 ? kStepNoRoad : 0;
    const int slow = barrier[i] > kSlowBarrier ? kStepSlow : 0;
    const int portal = (buildings[i] & kPortal) != 0 ? kPortalWord : 0;
    int closed = 0;
    if constexpr (kClosing) {
      const bool shut = (radiation[i] > c.maxRadiation) | (barrier[i] > c.maxBarrier) |
                        ((monsters[i] & c.monsters) != 0) |
                        ((c.unexplored != 0) & ((ground[i] & 3) == 0));
      closed = shut ? kClosed : 0;
    }
    out[i] = static_cast<Word>(((noRoad | slow) << kKindShift) | portal | closed);
  }
}

void BuildWords(const TMap& map, const Closure& closure, std::vector<Word>& words) {
  words.resize(kLocations + kWordsPadding);
  // The whole grid is read once per search, in flat runs of whole vectors and the one location
  // left over, which the compiler turns into vector code.
  constexpr int kRun = kLocations / 16 * 16;
  const Layers layers{map.GroundData(),    map.RoadLinksData(), map.BarrierData(),
                      map.BuildingsData(), map.RadiationData(), map.MonstersData()};
  Word* w = words.data();
  if (closure.Any()) {
    StepWords<true>(layers, closure, w, kRun);
    StepWords<true>(layers.Offset(kRun), closure, w + kRun, kLocations - kRun);
  } else {
    StepWords<false>(layers, closure, w, kRun);
    StepWords<false>(layers.Offset(kRun), closure, w + kRun, kLocations - kRun);
  }
  std::fill(w + kLocations, w + kLocations + kWordsPadding, Word{0});
  // The outer ring: row and column 180 lie outside what the accessors serve, so they read as no
  // road, no barrier, no radiation and no monster, and no choice closes them (crossing the seam
  // goes through them). Neighbours of -179 and 180 wrap. Row and column -180 are never swept.
  for (int c = kMinCoord; c <= kMaxCoord; ++c) {
    for (const int i : {Index(kMaxCoord, c), Index(c, kMaxCoord)}) {
      w[i] = static_cast<Word>((w[i] & kPortalWord) | kSeam | (kStepNoRoad << kKindShift));
    }
    for (const int i : {Index(-179, c), Index(c, -179)}) w[i] |= kSeam;
    for (const int i : {Index(kMinCoord, c), Index(c, kMinCoord)}) {
      w[i] = static_cast<Word>(w[i] & ~kTimeMask);
    }
  }
}

inline bool Explored(const TMap& map, int x, int y) {
  return map.GetTerrain(x, y) != kTerrainOther;
}

// Calls f(neighbour) for the eight neighbours of a swept location, wrapping at the seam.
template <typename F>
inline void ForNeighbours(int i, bool seam, F&& f) {
  if (!seam) {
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
  std::vector<Word> words;             // the wave's final times with each location's kind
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
// an offer is taken by a location without a time or with a later tentative one; a closed
// location takes none. The wave ends after the sweep that makes the end's time final, or after the
// sweep for 60000. When the end is the nearest unexplored location, every such location is a
// target and the wave ends with the sweep that makes one final, the first of them in the sweep's
// order.
//
// Offers are at least 30 s later than the sweep that makes them, so a location's time is the
// earliest offer it gets, and it is made final in the sweep for that time, whatever the order.
// Every neighbour of a location made final at T is offered the same time T + cost, so instead of
// offering it to each of them, the location waits in a list for step T + cost (`reaches`), and the
// sweep for that time makes final every neighbour of it that has no final time yet; a portal
// location waits the same way for its jumps (`jumps`). Each location is thus listed once, and the
// only times kept are final ones. Locations in row or column -180 are never swept: a portal link
// may give one a time, but it is never made final, so it is never given one here. The end (a
// location marked kTarget) is made final in the sweep for its time like any other location.
//
// An end beyond the last sweep would have the wave cover the whole map. So beside it a second
// search runs backwards from the end, settling the time still needed from each location
// (`backward`), the two taking turns by their work per step. A location settled with a
// time left that a final time makes good within the last sweep proves the end reachable, and the
// wave goes on alone. Once the wave has made final every time up to F and the backward search has
// settled every time left up to B, with F + B >= 1999 steps, any way that arrives by the last
// sweep leaves a final location towards a settled one in a step still due after F; if no such
// step makes 2000 steps or fewer, the end is not reached.
class Search {
 public:
  Search(const TMap& map, Scratch& s, int start, const WaveSetup& setup, const LinkIndex& bySource,
         const LinkIndex& byDestination)
      : s_(s), start_(start), bySource_(bySource), byDestination_(byDestination) {
    const Closure closure = ClosureOf(setup.options);
    BuildWords(map, closure, s.words);
    s.reaches.Clear();
    s.jumps.Clear();
    s.backwardBuckets.Clear();
    w_ = s.words.data();
    for (const int i : setup.open) w_[i] = static_cast<Word>(w_[i] & ~kTimeMask);
    targets_.clear();
    if (setup.end >= 0) {
      targets_.push_back(setup.end);
    } else {
      FindUnexplored(map, setup.options);
    }
    for (const int i : targets_) w_[i] |= kTarget;
    s.backward.resize(kLocations);
    left_ = s.backward.data();
    if (closure.Any()) {
      for (int i = 0; i < kLocations; ++i) {
        left_[i] = (w_[i] & kTimeMask) == kClosed ? kNeverOpen : std::int16_t{0};
      }
    } else {
      std::fill(left_, left_ + kLocations, std::int16_t{0});
    }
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
      // Each side advances while its work per step so far is the smaller: the side whose ring of
      // locations grows more slowly goes further. Where the end is out of reach inside slow
      // locations that is the backward search; where the end is reached the backward search stops
      // once they meet. A backward location costs about twice what the wave's does, and is
      // counted two and a half times: where the end is reached, as it mostly is, all the backward
      // work is thrown away, while the wave's is the answer.
      const std::size_t backwardSteps = static_cast<std::size_t>(settledUpTo + 1);
      const std::size_t forwardSteps = static_cast<std::size_t>(swept);
      if (backwardOn && (backwardSteps == 0 ||
                         5 * backwardWork * forwardSteps < 2 * forwardWork * backwardSteps)) {
        ++settledUpTo;
        backwardWork += 1 + SettleBackward(settledUpTo);
        continue;
      }
      ++swept;
      const bool reached = Sweep(swept, forwardWork);
      ++outcome.sweeps;
      if (progress) progress(swept * kTimeStep / 60);
      if (reached) {
        // Of the targets made final together, the first in the sweep's order.
        end_ = kLocations;
        for (std::size_t k = 0; k < s_.fresh.Size(); ++k) {
          const int i = s_.fresh.Data()[k];
          if ((w_[i] & kTarget) != 0) end_ = std::min(end_, i);
        }
        outcome.end = end_;
        outcome.endTime = swept * kTimeStep;
        return outcome;
      }
    }
    return outcome;
  }

  // The walk back from the end to the start over the final times, choosing each time the
  // neighbour or portal source from which the current location is reached soonest, and clearing
  // every location it looks at. Appends the way from the start to the end to `way`; false when a
  // step finds no candidate: a location the way needed was cleared by an earlier step.
  bool WalkBack(const TMap& map, std::vector<RouteLocation>& way) {
    const std::size_t first = way.size();
    // The end is on the way already: never a candidate.
    w_[end_] = static_cast<Word>(w_[end_] & ~kTimeMask);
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
        const Word w = w_[i];
        if ((w & kTimeMask) == 0 || (w & kTimeMask) == kClosed) continue;
        w_[i] = static_cast<Word>(w & ~kTimeMask);
        const int merit = -((w & kTimeMask) + kKindSteps[KindOf(w)]);
        if (merit > best) {
          choice = i;
          best = merit;
        } else if (merit == best && map.GetTerrain(x, y) != kTerrainOther) {
          choice = i;
        }
      }
      byDestination_.ForEach(current, [&](int src) {
        const Word w = w_[src];
        if ((w & kTimeMask) == 0 || (w & kTimeMask) == kClosed) return;
        w_[src] = static_cast<Word>(w & ~kTimeMask);
        if (-((w & kTimeMask) + kJumpSteps) > best) {
          choice = src;
          best = -((w & kTimeMask) + kJumpSteps);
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
  // whether one of them is a target.
  bool Sweep(int t, std::size_t& work) {
    const auto time = static_cast<Word>(t);
    LocationList& fresh = s_.fresh;
    fresh.Clear();
    if (t == kFirstStep) {
      w_[start_] |= time;
      fresh.Push(start_);
    }
    LocationList& landing = s_.jumps.At(t);
    for (std::size_t k = 0; k < landing.Size(); ++k) {
      bySource_.ForEach(landing.Data()[k], [&](int dst) {
        if ((w_[dst] & kTimeMask) != 0 || Unswept(dst)) return;
        w_[dst] |= time;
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
        __builtin_prefetch(w_ + std::max(a - kSide - 1, 0));
        __builtin_prefetch(w_ + a);
        __builtin_prefetch(w_ + std::min(a + kSide - 1, kLocations - 1));
      }
      const int i = from[k];
      n = OnSeam(w_[i]) ? ReachAround(i, time, out, n) : Reach(i, time, out, n);
    }
    fresh.Commit(n);
    due.Clear();

    // List the fresh locations by the step their neighbours are due, and the portals among them
    // for their jumps. Each is written at the end of all four lists and counted in its own one,
    // which keeps the four ends in registers.
    const std::size_t made = fresh.Size();
    const int* const listed = fresh.Data();
    int* const begin0 = s_.reaches.At(t + kKindSteps[0]).Reserve(made);
    int* const begin1 = s_.reaches.At(t + kKindSteps[1]).Reserve(made);
    int* const begin2 = s_.reaches.At(t + kKindSteps[2]).Reserve(made);
    int* const begin3 = s_.reaches.At(t + kKindSteps[3]).Reserve(made);
    int* end0 = begin0;
    int* end1 = begin1;
    int* end2 = begin2;
    int* end3 = begin3;
    Word seen = 0;
    for (std::size_t k = 0; k < made; ++k) {
      const int i = listed[k];
      const Word w = w_[i];
      const int kind = KindOf(w);
      *end0 = i;
      *end1 = i;
      *end2 = i;
      *end3 = i;
      end0 += kind == 0;
      end1 += kind == 1;
      end2 += kind == 2;
      end3 += kind == 3;
      seen |= w;
    }
    s_.reaches.At(t + kKindSteps[0]).Commit(static_cast<std::size_t>(end0 - begin0));
    s_.reaches.At(t + kKindSteps[1]).Commit(static_cast<std::size_t>(end1 - begin1));
    s_.reaches.At(t + kKindSteps[2]).Commit(static_cast<std::size_t>(end2 - begin2));
    s_.reaches.At(t + kKindSteps[3]).Commit(static_cast<std::size_t>(end3 - begin3));
    if ((seen & kPortalWord) != 0 && !bySource_.Empty()) {
      LocationList& jumps = s_.jumps.At(t + kJumpSteps);
      for (std::size_t k = 0; k < made; ++k) {
        if ((w_[listed[k]] & kPortalWord) != 0) jumps.Push(listed[k]);
      }
    }
    work += 1 + made;
    return (seen & kTarget) != 0;
  }

  // Gives time t to the neighbours of swept location i without a final time, and appends them to
  // out[n..]; returns the new count. For a location off the seam.
  std::size_t Reach(int i, Word t, int* out, std::size_t n) {
#if defined(__SSE2__)
    // The three rows around i, each read from its first neighbour on, four words at a time.
    Word* const above = w_ + i - kSide - 1;
    Word* const beside = w_ + i - 1;
    Word* const below = w_ + i + kSide - 1;
    const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i*>(above)),
                                           _mm_loadl_epi64(reinterpret_cast<__m128i*>(beside)));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<__m128i*>(below));
    // Neighbours without a final time: of the first three lanes of each row, all but i itself.
    const __m128i zero = _mm_setzero_si128();
    const __m128i timeMask = _mm_set1_epi16(kTimeMask);
    const __m128i topLanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, -1, -1);
    const __m128i bottomLanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    const __m128i openTop =
        _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(top, timeMask), zero), topLanes);
    const __m128i openBottom =
        _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(bottom, timeMask), zero), bottomLanes);
    const __m128i times = _mm_set1_epi16(static_cast<short>(t));
    const __m128i newTop = _mm_or_si128(top, _mm_and_si128(openTop, times));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(above), newTop);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(beside), _mm_unpackhi_epi64(newTop, newTop));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(below),
                     _mm_or_si128(bottom, _mm_and_si128(openBottom, times)));
    // One bit per lane: bits 0-2 above, 4 and 6 beside, 8-10 below.
    const int open = _mm_movemask_epi8(_mm_packs_epi16(openTop, openBottom));
    const __m128i base = _mm_set1_epi32(i);
    auto put = [&](const RowTable& row, int mask) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + n),
          _mm_add_epi32(base, _mm_load_si128(reinterpret_cast<const __m128i*>(row.offsets[mask]))));
      n += static_cast<std::size_t>(row.counts[mask]);
    };
    put(kRowAbove, open & 7);
    put(kRowBeside, (open >> 4) & 7);
    put(kRowBelow, (open >> 8) & 7);
    return n;
#else
    return ReachAround(i, t, out, n);
#endif
  }

  // The same for any swept location, the seam included, one neighbour at a time.
  std::size_t ReachAround(int i, Word t, int* out, std::size_t n) {
    ForNeighbours(i, OnSeam(w_[i]), [&](int j) {
      const Word w = w_[j];
      const bool open = (w & kTimeMask) == 0;
      w_[j] = open ? static_cast<Word>(w | t) : w;
      out[n] = j;
      n += open;
    });
    return n;
  }

  // The targets, with no time left to spend.
  void SeedBackward() {
    for (const int i : targets_) {
      left_[i] = 1;
      s_.backwardBuckets.At(0).Push(i);
    }
  }

  // The unexplored locations next to explored ones, as targets: terrain 0 and not on the outer
  // ring, with an explored neighbour (wrapped as the wave wraps), not the start, and open but for
  // being unexplored.
  void FindUnexplored(const TMap& map, const RouteOptions* options) {
    RouteOptions others = options != nullptr ? *options : RouteOptions{};
    others.exploredOnly = false;
    for (int x = -179; x <= 179; ++x) {
      for (int y = -179; y <= 179; ++y) {
        if (Explored(map, x, y)) continue;
        bool edge = false;
        for (int n = 0; n < 8 && !edge; ++n) {
          edge =
              Explored(map, WrapNeighbour(x + kNeighbourDx[n]), WrapNeighbour(y + kNeighbourDy[n]));
        }
        const int i = Index(x, y);
        if (!edge || i == start_ || RouteClosed(map, x, y, others)) continue;
        w_[i] = static_cast<Word>(w_[i] & ~kTimeMask);
        targets_.push_back(i);
      }
    }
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
      const int reached = w_[i] & kTimeMask;
      met |= reached != 0 && reached + left <= kLastStep;
      // Neighbours of a swept location are swept.
      ForNeighbours(i, OnSeam(w_[i]), [&](int j) {
        const int kind = KindOf(w_[j]);
        Offer(left_, j, offers[kind], outs[kind], filled[kind]);
      });
      byDestination_.ForEach(i, [&](int src) {
        if (Unswept(src)) return;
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
        ForNeighbours(i, OnSeam(w_[i]), [&](int j) { found |= arrives(j, at); });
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
  int end_ = -1;
  std::vector<int> targets_;
  const LinkIndex& bySource_;
  const LinkIndex& byDestination_;
  Word* w_ = nullptr;
  std::int16_t* left_ = nullptr;
  bool met_ = false;
};

}  // namespace

WaveOutcome RunWave(const TMap& map, int start, const WaveSetup& setup, const LinkIndex& bySource,
                    const LinkIndex& byDestination, const RouteProgress& progress,
                    std::vector<RouteLocation>& way) {
  thread_local Scratch scratch;
  Search search(map, scratch, start, setup, bySource, byDestination);
  WaveOutcome outcome = search.Run(progress);
  if (outcome.endTime > 0) outcome.walked = search.WalkBack(map, way);
  return outcome;
}

}  // namespace veldmap::routing
