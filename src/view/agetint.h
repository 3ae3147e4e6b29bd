#pragma once

#include <QRgb>
#include <cstdint>

namespace veldmap {

// The age tint: every location whose newest sighting has an age class 1..5 (younger than a day,
// a week, a month, three months, or older) is drawn through a tint of its class, fresh green to
// old grey, half see-through so the ground and everything drawn over it still read. Class 0 (no
// sighting) is drawn as ever.
inline constexpr int kAgeTints = 5;

struct AgeTint {
  QRgb color;
  const char* meaning;  // UTF-8, for the legend
};
// The tints of classes 1..kAgeTints, in that order.
extern const AgeTint kAgeTintTable[kAgeTints];
// The legend's title.
extern const char* const kAgeLegendTitle;

// Whether `ageClass` is one the views tint: 1..kAgeTints. Any other value shows no tint.
inline constexpr bool IsAgeTinted(int ageClass) {
  return ageClass >= 1 && ageClass <= kAgeTints;
}

// A pixel of the main map's ground under the tint of class 1..kAgeTints.
QRgb TintByAge(QRgb pixel, int ageClass);
// A pixel of the mini-map under the tint of class 1..kAgeTints: stronger, as one pixel is all a
// location has there.
QRgb TintMiniByAge(QRgb pixel, int ageClass);

}  // namespace veldmap
