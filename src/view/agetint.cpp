#include "view/agetint.h"

namespace veldmap {

namespace {

// How much of the tint a pixel takes, of 256: on the main map the texture's grain must still
// show; a mini-map pixel is all the colour there is.
constexpr std::uint32_t kMainWeight = 112;
constexpr std::uint32_t kMiniWeight = 144;

QRgb Blend(QRgb pixel, QRgb tint, std::uint32_t weight) {
  // Red and blue side by side in one word, green alone: three channels, two multiplications.
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t rb = ((pixel & 0xFF00FFu) * keep + (tint & 0xFF00FFu) * weight) >> 8;
  const std::uint32_t g = ((pixel & 0xFF00u) * keep + (tint & 0xFF00u) * weight) >> 8;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0xFF00u);
}

}  // namespace

// Fresh to old: green, yellow-green, yellow, brown, grey; each far enough from its neighbours
// in hue or lightness to tell them apart over grass, sand, rock and the unexplored ground.
const AgeTint kAgeTintTable[kAgeTints] = {
    {qRgb(0, 200, 60), "меньше суток"},   {qRgb(150, 215, 0), "меньше недели"},
    {qRgb(250, 190, 0), "меньше месяца"}, {qRgb(190, 90, 30), "меньше трёх месяцев"},
    {qRgb(105, 100, 115), "старше"},
};
const char* const kAgeLegendTitle = "Давность наблюдений";

QRgb TintByAge(QRgb pixel, int ageClass) {
  return Blend(pixel, kAgeTintTable[ageClass - 1].color, kMainWeight);
}

QRgb TintMiniByAge(QRgb pixel, int ageClass) {
  return Blend(pixel, kAgeTintTable[ageClass - 1].color, kMiniWeight);
}

}  // namespace veldmap
