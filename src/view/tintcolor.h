#pragma once

#include <cstdint>

namespace veldmap {

// Tints one texel of the base texture with a settings colour (both 0x00BBGGRR). The bias
// (227, 223, 111) is about the base texture's mean, so a tint of that colour changes nothing.
std::int32_t TintColor(std::int32_t texel, std::int32_t tint);

}  // namespace veldmap
