#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/tmap.h"
#include "settings/viewplace.h"

namespace veldmap {

// The main window's view state the drawings read: its place, plus the size of its client area.
struct ViewState : ViewPlace {
  int clientWidth = 1200;
  int clientHeight = 800;
};

// Width of the left column (tool buttons, mini-map, inspector); the main map starts right of it.
inline constexpr int kLeftColumn = 372;
// Largest side of the main map's back buffer: a map area up to this wide and high is drawn
// whole; beyond it the window shows the background.
inline constexpr int kBufferSide = 4096;
// Label margins of the back buffer: the first location column starts at 31, the first row at 19.
inline constexpr int kMarginLeft = 31;
inline constexpr int kMarginTop = 19;
// Largest scale the drawing uses; a larger one shows the same (one square covers the buffer).
inline constexpr int kMaxDrawScale = 65536;

// The main map's geometry for one drawing. Wide integers: a view centre dragged far away or a
// huge scale from a hand-edited settings file must not overflow.
struct MapGeometry {
  std::int64_t S = 20;  // pixels per location (the scale, at least 1)
  std::int64_t W = 0;   // map area width: client width - 372 (may be 0 or negative)
  std::int64_t H = 0;   // map area height: the client height
  std::int64_t hw = 0;  // W div (2 S)
  std::int64_t hh = 0;  // H div (2 S)
  std::int64_t L = 0, R = 0, T = 0, B = 0;  // first and last visible columns and rows
  // Part of the back buffer that shows: W x H cut to the buffer, never negative.
  int drawWidth = 0;
  int drawHeight = 0;

  // Top-left corner of location (x, y) in the back buffer.
  std::int64_t Px(std::int64_t x) const { return (x - L) * S + kMarginLeft; }
  std::int64_t Py(std::int64_t y) const { return (y - T) * S + kMarginTop; }
};

// Computes S, W, H, hw, hh, L, R, T, B from the view state; a scale below 1 counts as 1.
MapGeometry ComputeGeometry(const ViewState& state);

// The location coordinate that column (or row) c of the main map shows. Beyond the world's edge
// the world repeats with a period of 360, as the labels count it: column 181 shows -179 and
// column -181 shows 179. Within -180..180 each column shows itself, so the two sides of the
// outer ring keep what each stores.
inline std::int32_t ShownCoord(std::int64_t c) {
  return c >= kMinCoord && c <= kMaxCoord ? static_cast<std::int32_t>(c) : NormalizeCoord(c);
}

// Calls f(c') for every c' from `first` to `last` that differs from c by a multiple of 360: the
// columns (or rows) where the location coordinate c shows, in increasing order.
template <typename F>
void ForEachRepeat(std::int64_t c, std::int64_t first, std::int64_t last, F f) {
  for (std::int64_t at = first + (((c - first) % 360) + 360) % 360; at <= last; at += 360) f(at);
}

// The columns (or rows) first..last of one drawing grouped by the location coordinate each
// shows: a view wider than the world shows the same locations more than once, and whatever is
// asked of the map is then asked once for each of them. Groups come in the order of their first
// column, and the columns of a group in increasing order.
class ShownCoords {
 public:
  ShownCoords(std::int64_t first, std::int64_t last);
  std::size_t Groups() const { return coords_.size(); }
  std::int32_t Coord(std::size_t group) const { return coords_[group]; }
  // The columns of a group, from Begin up to End.
  const std::int64_t* Begin(std::size_t group) const { return columns_.data() + starts_[group]; }
  const std::int64_t* End(std::size_t group) const { return columns_.data() + starts_[group + 1]; }

 private:
  std::vector<std::int32_t> coords_;
  std::vector<std::size_t> starts_;
  std::vector<std::int64_t> columns_;
};

// Horizontal offset of the label of value n, from the table indexed by n div 10.
int LabelOffset(std::int32_t n);

// One coordinate label of the main map: its text and the top-left corner in the back buffer.
struct MapLabel {
  std::int32_t value = 0;
  std::string text;
  std::int64_t x = 0;
  std::int64_t y = 0;
};
// The labels along the top (even columns L..R) and the left edge (rows T..B), in drawing order.
// Only labels that start inside the back buffer are listed.
std::vector<MapLabel> TopLabels(const MapGeometry& g);
std::vector<MapLabel> LeftLabels(const MapGeometry& g);

// The mini-map panel of the main window: its rulers, the mini-map and their outline, from window
// pixel (0, 25) to (370, 395).
inline constexpr int kMiniPanelLeft = 0;
inline constexpr int kMiniPanelTop = 25;
inline constexpr int kMiniPanelSide = 371;

// The fixed numbers of the main window's layout that the mouse and key rules count with, in
// pixels of the window's client area. Each view turns them into its own pixels by where it sits
// (WindowLayout::*Origin), so that every rule holds to the pixel whichever view an event reaches.
struct WindowLayout {
  // Where the views sit: the main map right of the left column, the mini-map panel below the
  // tool row.
  static constexpr int kMainMapLeft = kLeftColumn;
  static constexpr int kMainMapTop = 0;
  static constexpr int kMiniPanelLeft = veldmap::kMiniPanelLeft;
  static constexpr int kMiniPanelTop = veldmap::kMiniPanelTop;
  // Presses, the pointer and the double click count for a location only below this row.
  static constexpr int kRulesTop = 20;
  // A press that is not on the mini-map selects (or opens the location menu) only right of this
  // column, wherever it lands: on the main map, the mini-map's rulers or the window's face.
  static constexpr int kPressLeft = 280;
  // The pointer names a main-map location only right of this column.
  static constexpr int kPointerLeft = 370;
  // A double click marks only right of this column, counted from the window's outer frame.
  static constexpr int kMarkLeft = 385;
  // The arrow keys' half width of the view counts from this column.
  static constexpr int kKeyScrollLeft = 271;
  // The mini-map's hit area, strict on all four sides, and where it puts location (0, 0).
  static constexpr int kMiniHitLeft = 10;
  static constexpr int kMiniHitRight = 370;
  static constexpr int kMiniHitTop = 35;
  static constexpr int kMiniHitBottom = 395;
  static constexpr int kMiniOriginX = 190;
  static constexpr int kMiniOriginY = 215;
};

// Stepped or typed coordinates stay in -179..180; they never wrap.
inline constexpr std::int32_t ClampCoord(std::int64_t value) {
  if (value <= kMinCoord) return kMinCoord + 1;
  if (value >= kMaxCoord) return kMaxCoord;
  return static_cast<std::int32_t>(value);
}

// A location or a pixel: two whole numbers.
struct GridPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const GridPoint&) const = default;
};
// Where the mini-map shows locations, in window pixels: location (x, y) at (x + 190, y + 215).
// The hit area is strict on all four sides: 10 < X < 370 and 35 < Y < 395, locations
// -179..179.
inline constexpr bool OnMiniMap(std::int64_t windowX, std::int64_t windowY) {
  return windowX > WindowLayout::kMiniHitLeft && windowX < WindowLayout::kMiniHitRight &&
         windowY > WindowLayout::kMiniHitTop && windowY < WindowLayout::kMiniHitBottom;
}
inline constexpr GridPoint MiniMapLocationAt(std::int64_t windowX, std::int64_t windowY) {
  return {windowX - WindowLayout::kMiniOriginX, windowY - WindowLayout::kMiniOriginY};
}
inline constexpr GridPoint MiniMapPixelOf(std::int64_t x, std::int64_t y) {
  return {x + WindowLayout::kMiniOriginX, y + WindowLayout::kMiniOriginY};
}

// The overlay's tick counter runs 0..99998 and wraps; any other value counts modulo 99999.
inline constexpr std::int32_t kFrameCounterPeriod = 99999;
inline constexpr std::int32_t WrapFrameCounter(std::int64_t counter) {
  const std::int64_t c = counter % kFrameCounterPeriod;
  return static_cast<std::int32_t>(c < 0 ? c + kFrameCounterPeriod : c);
}
// The counter after one tick of the animation.
inline constexpr std::int32_t NextFrameCounter(std::int32_t counter) {
  return WrapFrameCounter(static_cast<std::int64_t>(WrapFrameCounter(counter)) + 1);
}

// The overlay's bounce table: vertical offset of the pin for FrameCounter mod 8.
inline constexpr int kBounce[8] = {0, 1, 2, 3, 4, 3, 2, 1};

// Frame of the portal animation shown at (x, y) for a counter value, with `frames` frames.
int PortalFrameIndex(std::int32_t frameCounter, std::int64_t x, std::int64_t y, int frames);

}  // namespace veldmap
