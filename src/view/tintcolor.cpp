#include "view/tintcolor.h"

#include <algorithm>

namespace veldmap {

std::int32_t TintColor(std::int32_t texel, std::int32_t tint) {
  // Channels as the colour arithmetic splits them: a negative colour (only from a hand-edited
  // settings file) gives negative parts, which the clamp then takes care of.
  auto channel = [](std::int32_t v, int shift) { return (v / (1 << shift)) % 256; };
  const int r = std::clamp(channel(texel, 0) + channel(tint, 0) - 227, 0, 255);
  const int g = std::clamp(channel(texel, 8) + channel(tint, 8) - 223, 0, 255);
  const int b = std::clamp(channel(texel, 16) + channel(tint, 16) - 111, 0, 255);
  return r + g * 256 + b * 65536;
}

}  // namespace veldmap
