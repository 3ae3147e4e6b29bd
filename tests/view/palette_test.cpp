#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "view/synthetic.h"
#include "view/tintcolor.h"

namespace veldmap {
namespace {

using test::Bgr;

struct TintCase {
  std::int32_t texel;
  std::int32_t tint;
  std::int32_t expected;
};

TEST(TintColor, ChannelArithmeticAndClamping) {
  const TintCase cases[] = {
      // The worked example and the bias triple, which changes nothing.
      {Bgr(229, 217, 109), Bgr(128, 200, 112), Bgr(130, 194, 110)},
      {Bgr(229, 217, 109), Bgr(227, 223, 111), Bgr(229, 217, 109)},
      {Bgr(0, 0, 0), Bgr(227, 223, 111), Bgr(0, 0, 0)},
      {Bgr(255, 255, 255), Bgr(227, 223, 111), Bgr(255, 255, 255)},
      // Black darkens by the bias and clamps at 0; white brightens and clamps at 255.
      {Bgr(229, 217, 109), 0, Bgr(2, 0, 0)},
      {Bgr(229, 217, 109), 0xFFFFFF, Bgr(255, 249, 253)},
      // Channels are independent: only green changes here.
      {Bgr(100, 100, 100), Bgr(227, 230, 111), Bgr(100, 107, 100)},
      // Negative tints (hand-edited settings) give negative channel parts, then clamp.
      {Bgr(229, 217, 109), -1, Bgr(1, 0, 0)},
      {Bgr(255, 255, 255), -300, Bgr(0, 31, 144)},
      {Bgr(255, 255, 255), -131072, Bgr(28, 32, 142)},
      {Bgr(255, 255, 255), INT_MIN, Bgr(28, 32, 144)},
      // Bits above the blue byte take no part.
      {Bgr(10, 20, 30), 0x7F000000 | Bgr(227, 223, 111), Bgr(10, 20, 30)},
  };
  for (const TintCase& c : cases) {
    EXPECT_EQ(TintColor(c.texel, c.tint), c.expected)
        << "texel " << std::hex << c.texel << " tint " << c.tint;
  }
}

// A base picture with varied texels and tints of every kind, also ones outside 0..0xFFFFFF.
TEST(BuildPalette, EveryTexelIsTheTintOfTheBase) {
  ViewAssets assets = test::SyntheticAssets();
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      assets.base.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * 3 + y * 5) % 256, (x ^ y) % 256));
    }
  }
  TMapParams p = test::TestParams();
  p.ColorUnknow = 0;
  p.ColorRock = 0xFFFFFF;
  p.ColorRiver = Bgr(128, 200, 112);
  p.ColorDesert = -300;
  p.ColorSafety = INT_MIN;
  p.ColorMarine = 0x7FFFFFFF;
  const std::int32_t tints[6] = {p.ColorUnknow, p.ColorRock,   p.ColorRiver,
                                 p.ColorDesert, p.ColorSafety, p.ColorMarine};
  MapView view(assets);
  view.BuildPalette(p);
  for (int t = 0; t < 6; ++t) {
    ASSERT_EQ(view.Texture(t).size(), QSize(200, 150));
    for (int y = 0; y < 150; y += 7) {
      for (int x = 0; x < 200; x += 3) {
        const std::int32_t texel = FromQRgb(assets.base.pixel(x, y));
        ASSERT_EQ(FromQRgb(view.Texture(t).pixel(x, y)), TintColor(texel, tints[t]))
            << "texture " << t << " at " << x << "," << y;
      }
    }
  }
}

TEST(BuildPalette, GroundButtonsFollowTheirSettings) {
  MapView view(test::SyntheticAssets());
  TMapParams p = test::TestParams();
  view.BuildPalette(p);
  // Terrain 2 (grass) takes ColorRiver and terrain 3 (sand) ColorDesert.
  EXPECT_EQ(view.GroundColor(0), p.ColorUnknow);
  EXPECT_EQ(view.GroundColor(1), p.ColorRock);
  EXPECT_EQ(view.GroundColor(2), p.ColorRiver);
  EXPECT_EQ(view.GroundColor(3), p.ColorDesert);
  p.ColorRiver = Bgr(1, 2, 3);
  view.BuildPalette(p);
  EXPECT_EQ(view.GroundColor(2), Bgr(1, 2, 3));
  EXPECT_EQ(view.GroundColor(3), test::TestParams().ColorDesert);
  EXPECT_EQ(view.Texture(2).pixel(0, 0), qRgb(0, 0, 3));  // base texel (0, 0, 111)
}

TEST(ColorConversion, RedIsTheLowByte) {
  EXPECT_EQ(ToQRgb(0x0000FF), qRgb(255, 0, 0));
  EXPECT_EQ(ToQRgb(0xFF0000), qRgb(0, 0, 255));
  EXPECT_EQ(ToQRgb(0x8000E0), qRgb(224, 0, 128));
  // A negative value keeps its low three bytes.
  EXPECT_EQ(ToQRgb(-1), qRgb(255, 255, 255));
  EXPECT_EQ(FromQRgb(qRgb(224, 0, 128)), 0x8000E0);
}

}  // namespace
}  // namespace veldmap
