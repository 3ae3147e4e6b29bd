#pragma once

#include <cstdint>

namespace veldmap {

// Where the main window looks and what it marks: the view centre, the current and the marked
// location, the scale and the overlay's tick counter. The window's record, the drawings' state
// and the settings file's record each hold one, so they pass it whole; the settings file keeps
// the scale and the current and marked locations of it.
struct ViewPlace {
  std::int32_t ViewX = 0;  // the location drawn at the middle of the main map, not kept in range
  std::int32_t ViewY = 0;
  std::int32_t CurrentX = 0;  // the current location: the inspector shows it, four squares mark it
  std::int32_t CurrentY = 0;
  std::int32_t MarkerX = 0;  // the marked location, carrying the pin
  std::int32_t MarkerY = 0;
  std::int32_t Scale = 20;        // pixels per location on the main map
  std::int32_t FrameCounter = 0;  // the overlay's tick counter, 0..99998

  // The place alone, to pass from one holder to another whole: `to.Place() = from.Place()`.
  ViewPlace& Place() { return *this; }
  const ViewPlace& Place() const { return *this; }

  bool operator==(const ViewPlace&) const = default;
};

}  // namespace veldmap
