/*
 * Computes which columns and rows of the world a view covers, where their labels go and which
 * portal frame a location shows. ComputeGeometry comes first, and the label functions work from
 * its result. ShownCoords takes a range of columns or rows and groups the repeats of one
 * coordinate.
 */
#include "view/geometry.h"

#include <algorithm>
#include <array>

#include "model/tmap.h"

namespace veldmap {

MapGeometry ComputeGeometry(const ViewState& state) {
  MapGeometry g;
  // The lower bound also keeps the divisions below from dividing by zero. A 1200 x 800 client at
  // scale 20 gives W = 828 and hw = hh = 20, so 41 columns and 41 rows.
  g.S = std::clamp<std::int64_t>(state.Scale, 1, kMaxDrawScale);
  g.W = static_cast<std::int64_t>(state.clientWidth) - kLeftColumn;
  g.H = state.clientHeight;
  // Integer division truncates toward zero, also for a negative width.
  g.hw = g.W / (2 * g.S);
  g.hh = g.H / (2 * g.S);
  g.L = state.ViewX - g.hw;
  g.R = state.ViewX + g.hw;
  g.T = state.ViewY - g.hh;
  g.B = state.ViewY + g.hh;
  g.drawWidth = static_cast<int>(std::clamp<std::int64_t>(g.W, 0, kBufferSide));
  g.drawHeight = static_cast<int>(std::clamp<std::int64_t>(g.H, 0, kBufferSide));
  return g;
}

ShownCoords::ShownCoords(std::int64_t first, std::int64_t last) {
  if (last < first) {
    // A lone 0 keeps starts_ one longer than the number of groups, here none.
    starts_.push_back(0);
    return;
  }
  // Group of every coordinate -180..180, or none yet.
  std::array<int, kSide> groupOf;
  groupOf.fill(-1);
  const auto n = static_cast<std::size_t>(last - first + 1);
  std::vector<int> group(n);
  std::vector<std::size_t> counts;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t c = ShownCoord(first + static_cast<std::int64_t>(i));
    int& g = groupOf[static_cast<std::size_t>(c - kMinCoord)];
    if (g < 0) {
      g = static_cast<int>(coords_.size());
      coords_.push_back(c);
      counts.push_back(0);
    }
    group[i] = g;
    ++counts[static_cast<std::size_t>(g)];
  }
  starts_.assign(coords_.size() + 1, 0);
  // Running sums turn counts 2, 1, 1 into starts 0, 2, 3, 4. The second pass then fills each group
  // from its start in column order, which keeps its columns increasing.
  for (std::size_t g = 0; g < coords_.size(); ++g) starts_[g + 1] = starts_[g] + counts[g];
  columns_.resize(n);
  std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    columns_[next[static_cast<std::size_t>(group[i])]++] = first + static_cast<std::int64_t>(i);
  }
}

int LabelOffset(std::int32_t n) {
  // Truncation puts -9..9 all at k = 0. Wider text starts further left: 7 gets 6, 42 gets 2, -150
  // gets -3.
  const int k = n / 10;
  if (k <= -10) return -3;
  if (k <= -2) return -1;
  if (k == -1) return 2;
  if (k == 0) return 6;
  if (k == 1) return 4;
  if (k <= 9) return 2;
  return 0;
}

std::vector<MapLabel> TopLabels(const MapGeometry& g) {
  std::vector<MapLabel> labels;
  for (std::int64_t x = g.L; x <= g.R; ++x) {
    const std::int64_t px = g.Px(x);
    if (px - 3 >= kBufferSide) break;  // the smallest offset is -3
    // The period of 360 is even, so even columns carry even labels beyond the edge too: 182 shows
    // -178.
    if (x % 2 != 0) continue;
    const std::int32_t n = NormalizeCoord(x);
    labels.push_back({n, std::to_string(n), px + LabelOffset(n), 3});
  }
  return labels;
}

std::vector<MapLabel> LeftLabels(const MapGeometry& g) {
  std::vector<MapLabel> labels;
  for (std::int64_t y = g.T; y <= g.B; ++y) {
    const std::int64_t py = g.Py(y);
    if (py + 2 >= kBufferSide) break;
    const std::int32_t n = NormalizeCoord(y);
    labels.push_back({n, std::to_string(n), 9 + LabelOffset(n), py + 2});
  }
  return labels;
}

int PortalFrameIndex(std::int32_t frameCounter, std::int64_t x, std::int64_t y, int frames) {
  if (frames < 1) return 0;
  // The frame advances every two ticks. A negative remainder is moved up by one period: with 18
  // frames, -1 becomes 17.
  const std::int64_t f = (frameCounter / 2 + 2 * x + y + 600) % frames;
  return static_cast<int>(f < 0 ? f + frames : f);
}

}  // namespace veldmap
