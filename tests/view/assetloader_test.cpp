#include <gtest/gtest.h>

#include "view/assets.h"
#include "view/synthetic.h"

namespace veldmap {
namespace {

TEST(Assets, EveryPictureHasItsSize) {
  // Whether the artwork is built in or not, the loader gives every picture its fixed size.
  const ViewAssets a = LoadViewAssets();
  EXPECT_EQ(a.base.size(), QSize(200, 150));
  for (const QImage& r : a.radiation) EXPECT_EQ(r.size(), QSize(13, 8));
  EXPECT_EQ(a.danger.size(), QSize(10, 10));
  EXPECT_EQ(a.building.size(), QSize(12, 12));
  EXPECT_EQ(a.mine.size(), QSize(9, 10));
  EXPECT_EQ(a.plant.size(), QSize(12, 12));
  EXPECT_EQ(a.lab.size(), QSize(12, 12));
  EXPECT_EQ(a.office.size(), QSize(12, 12));
  EXPECT_EQ(a.routeMark.size(), QSize(10, 10));
  EXPECT_EQ(a.markers.size(), QSize(45, 45));
  EXPECT_EQ(a.rulerTop.size(), QSize(369, 9));
  EXPECT_EQ(a.rulerLeft.size(), QSize(9, 360));
  ASSERT_EQ(a.portalFrames.size(), 18u);
  for (const QImage& f : a.portalFrames) EXPECT_EQ(f.size(), QSize(16, 16));
  EXPECT_EQ(a.pin.size(), QSize(16, 22));
}

TEST(Assets, MissingPicturesGetPlaceholders) {
  const QImage missing = LoadPicture("no_such_picture.png", 7, 5);
  EXPECT_EQ(missing.size(), QSize(7, 5));
  // A colour-key placeholder keeps its key in the bottom-left pixel and shows something.
  const QImage danger = PlaceholderPicture("danger.png", 10, 10);
  EXPECT_EQ(danger.pixel(0, 9), qRgb(0, 128, 128));
  EXPECT_NE(danger.pixel(5, 5), qRgb(0, 128, 128));
  const QImage mine = PlaceholderPicture("mine.png", 9, 10);
  EXPECT_EQ(mine.pixel(0, 9), qRgb(255, 255, 255));
  EXPECT_NE(mine.pixel(4, 4), qRgb(255, 255, 255));
  // The marker picker placeholder has its grey grid lines and an empty icon 0.
  const QImage markers = PlaceholderPicture("markers.png", 45, 45);
  EXPECT_EQ(markers.pixel(11, 30), qRgb(128, 128, 128));
  EXPECT_EQ(markers.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(Assets, WrongSizesAreReplaced) {
  ViewAssets a = test::SyntheticAssets();
  a.base = QImage(10, 10, QImage::Format_RGB32);
  a.pin = QImage();
  a.portalFrames.clear();
  a.danger = QImage(11, 10, QImage::Format_RGB32);
  CompleteViewAssets(a);
  EXPECT_EQ(a.base.size(), QSize(200, 150));
  EXPECT_EQ(a.pin.size(), QSize(16, 22));
  ASSERT_EQ(a.portalFrames.size(), 1u);
  EXPECT_EQ(a.portalFrames[0].size(), QSize(16, 16));
  EXPECT_EQ(a.danger.size(), QSize(10, 10));
  // Pictures of the right size stay as they are.
  EXPECT_EQ(a.mine.pixel(4, 4), test::kMineColor);
}

TEST(Assets, ColorKeyAndMask) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(1, 2, 3));
  picture.setPixel(0, 1, qRgb(0, 128, 128));  // bottom-left: the key
  picture.setPixel(2, 0, qRgb(0, 128, 128));
  const QImage keyed = ApplyBottomLeftKey(picture);
  EXPECT_EQ(keyed.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(keyed.pixel(0, 1)), 0);
  EXPECT_EQ(qAlpha(keyed.pixel(2, 0)), 0);
  EXPECT_EQ(keyed.pixel(1, 1), qRgb(1, 2, 3));
  const QImage white = ApplyColorKey(picture, qRgb(255, 255, 255));
  EXPECT_EQ(white.pixel(2, 0), qRgb(0, 128, 128));

  QImage frame(3, 1, QImage::Format_ARGB32);
  frame.setPixel(0, 0, qRgba(10, 20, 30, 127));
  frame.setPixel(1, 0, qRgba(10, 20, 30, 128));
  frame.setPixel(2, 0, qRgba(10, 20, 30, 255));
  const QImage masked = ApplyAlphaMask(frame);
  EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
  EXPECT_EQ(masked.pixel(1, 0), qRgb(10, 20, 30));
  EXPECT_EQ(masked.pixel(2, 0), qRgb(10, 20, 30));
}

// The pictures for screens of twice the density: each of twice the size, the drawn ones drawn
// at that size (not the ratio-1 picture with its pixels doubled), and a missing one replaced by
// the ratio-1 picture doubled.
TEST(Assets, SharpVersionsAreDrawnAtTwiceTheSize) {
  const ViewAssets plain = LoadViewAssets();
  const ViewAssets sharp = LoadViewAssets(2);
  EXPECT_EQ(PictureName("base.png", 2), "base@2x.png");
  EXPECT_EQ(PictureName("base.png", 1), "base.png");
  auto doubled = [](const QImage& image) {
    return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_ARGB32);
  };
  EXPECT_EQ(sharp.base.size(), QSize(400, 300));
  EXPECT_EQ(sharp.pin.size(), QSize(32, 44));
  EXPECT_EQ(sharp.markers.size(), QSize(90, 90));
  EXPECT_EQ(sharp.rulerTop.size(), QSize(738, 18));
  for (const QImage& r : sharp.radiation) EXPECT_EQ(r.size(), QSize(26, 16));
  ASSERT_EQ(sharp.portalFrames.size(), plain.portalFrames.size());
  for (const QImage& f : sharp.portalFrames) EXPECT_EQ(f.size(), QSize(32, 32));
  EXPECT_NE(sharp.base.convertToFormat(QImage::Format_ARGB32), doubled(plain.base));
  EXPECT_NE(sharp.pin.convertToFormat(QImage::Format_ARGB32), doubled(plain.pin));
  EXPECT_NE(sharp.portalFrames[3].convertToFormat(QImage::Format_ARGB32),
            doubled(plain.portalFrames[3]));

  ViewAssets partial;
  partial.pin = QImage(5, 5, QImage::Format_RGB32);  // misfit: replaced
  CompleteViewAssets(partial, 2, plain);
  EXPECT_EQ(partial.pin.convertToFormat(QImage::Format_ARGB32), doubled(plain.pin));
  EXPECT_EQ(partial.base.convertToFormat(QImage::Format_ARGB32), doubled(plain.base));
}

}  // namespace
}  // namespace veldmap
