/*
 * Draws with the raster operations on small images and checks the resulting pixels. Most tests
 * start from a black canvas and compare single pixels or the full set of inked ones. Thick lines
 * are held against a slow pen written out here, so the expected shape does not come from the code
 * under test. The test of cut surfaces instead takes each operation's drawing on a whole canvas as
 * the reference for its drawing on a part. The last test covers the back buffer image itself: its
 * size, format, writability and copies.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "view/raster.h"

namespace veldmap::raster {
namespace {

// qRgb sets alpha to 255, which is also what pixel() reports for an RGB32 image, so these values
// can be compared with it directly.
const QRgb kBack = qRgb(0, 0, 0);
const QRgb kInk = qRgb(255, 0, 0);

QImage Canvas(int w = 40, int h = 40) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kBack);
  return image;
}

std::set<std::pair<int, int>> Inked(const QImage& image) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Only the exact ink colour counts, so a blended or otherwise altered pixel shows up as
      // missing from the set.
      if (image.pixel(x, y) == kInk) out.insert({x, y});
    }
  }
  return out;
}

// The reference pen: every pixel within one of a point that Bresenham visits.
std::set<std::pair<int, int>> Reference(int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> out;
  const int dx = std::abs(x1 - x0);
  // Kept negative so that one error term serves both axes. From (5, 5) to (30, 12), dx = 25, dy =
  // -7 and err starts at 18.
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    for (int a = -1; a <= 1; ++a) {
      // Stamping before the end test gives the last point its brush too, and makes a line of a
      // single point a full square of nine pixels.
      for (int b = -1; b <= 1; ++b) out.insert({x0 + a, y0 + b});
    }
    if (x0 == x1 && y0 == y1) break;
    // Both tests below must use this one value, taken before err changes; both can hold, which
    // makes a diagonal step. With dx = 25 and dy = -7 the first e2 is 36 and moves x alone, the
    // next is 22 and moves both.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return out;
}

TEST(ThickLine, IsTheThreeByThreeBrushAlongTheLine) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // The eight road directions from a centre at scale 20 and 15 (odd: not quite diagonal).
  const Case cases[] = {{20, 20, 10, 10}, {20, 20, 10, 20}, {20, 20, 10, 30}, {20, 20, 20, 10},
                        {20, 20, 20, 30}, {20, 20, 30, 10}, {20, 20, 30, 20}, {20, 20, 30, 30},
                        {17, 17, 10, 10}, {17, 17, 25, 10}, {17, 17, 10, 25}, {17, 17, 25, 25},
                        {5, 5, 30, 12},   {5, 30, 12, 2},   {3, 3, 3, 3}};
  for (const Case& c : cases) {
    QImage image = Canvas();
    ThickLine(SurfaceOf(image), c.x0, c.y0, c.x1, c.y1, kInk);
    // Comparing whole sets catches stray pixels as well as missing ones. Reference does not clip,
    // so a new case must keep its ends at least one pixel inside the canvas.
    EXPECT_EQ(Inked(image), Reference(c.x0, c.y0, c.x1, c.y1))
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(ThickLine, HorizontalLineIsThreeRowsAndReachesOnePastItsEnds) {
  QImage image = Canvas();
  ThickLine(SurfaceOf(image), 20, 20, 30, 20, kInk);
  const std::pair<std::pair<int, int>, bool> probes[] = {
      {{19, 19}, true},  {{31, 21}, true},  {{20, 18}, false},
      {{20, 22}, false}, {{18, 20}, false}, {{32, 20}, false},
  };
  for (const auto& [p, inked] : probes) {
    EXPECT_EQ(image.pixel(p.first, p.second) == kInk, inked) << p.first << "," << p.second;
  }
}

TEST(ThickLine, ClipsAtEveryEdgeAndFarAway) {
  // Held in 64 bits so that big + 100 and -big + 1000 are computed without overflow.
  const std::int64_t big = std::numeric_limits<std::int32_t>::max();
  QImage image = Canvas(10, 10);
  const Surface s = SurfaceOf(image);
  ThickLine(s, -5, -5, 15, 15, kInk);
  ThickLine(s, -big, 5, big, 5, kInk);
  // This line and the next lie wholly outside the 10 x 10 image and must add nothing to it.
  ThickLine(s, 5, big, 5, big + 100, kInk);
  ThickLine(s, -big, -big, -big + 1000, -big + 1001, kInk);
  EXPECT_EQ(image.pixel(0, 0), kInk);
  EXPECT_EQ(image.pixel(9, 9), kInk);
  EXPECT_EQ(image.pixel(9, 5), kInk);
  // The diagonal's brush stays within one pixel of x = y and the horizontal line covers rows 4 to
  // 6, so this corner keeps the background.
  EXPECT_EQ(image.pixel(9, 0), kBack);
  // A surface cut smaller than its image keeps drawing inside the cut.
  QImage other = Canvas(10, 10);
  // Row 7 with its brush covers rows 6 to 8, all below the cut at 5, though the image itself has
  // those rows.
  ThickLine(SurfaceOf(other, 5, 5), 0, 7, 9, 7, kInk);
  ThickLine(SurfaceOf(other, 5, 5), 2, 2, 9, 2, kInk);
  EXPECT_EQ(other.pixel(4, 2), kInk);
  EXPECT_EQ(other.pixel(5, 2), kBack);
  EXPECT_EQ(other.pixel(2, 7), kBack);
}

TEST(CopyTexture, BlocksWrapAroundTheTexture) {
  QImage texture(200, 150, QImage::Format_RGB32);
  for (int y = 0; y < 150; ++y) {
    // Each texel's colour holds its own coordinates, so a copied pixel tells where it came from.
    // Both sizes stay below 256 and fit a colour channel.
    for (int x = 0; x < 200; ++x) texture.setPixel(x, y, qRgb(x, y, 0));
  }
  QImage image = Canvas(300, 300);
  // A block of 150 from (99, 74): columns 99..199 then 0..48, rows 74..149 then 0..73.
  CopyTexture(SurfaceOf(image), 10, 20, 150, PixelsOf(texture), 99, 74);
  EXPECT_EQ(image.pixel(10, 20), qRgb(99, 74, 0));
  EXPECT_EQ(image.pixel(10 + 100, 20), qRgb(199, 74, 0));
  EXPECT_EQ(image.pixel(10 + 101, 20), qRgb(0, 74, 0));
  // The block's last pixel wraps on both axes: 99 + 149 - 200 = 48 and 74 + 149 - 150 = 73.
  EXPECT_EQ(image.pixel(10 + 149, 20 + 149), qRgb(48, 73, 0));
  EXPECT_EQ(image.pixel(10 + 150, 20), kBack);
  // Cut at the surface's edge.
  QImage small = Canvas(20, 20);
  CopyTexture(SurfaceOf(small), 15, 15, 40, PixelsOf(texture), 0, 0);
  // Only 5 x 5 pixels of the block fit, and the surface's last pixel is 19 - 15 = 4 texels in.
  EXPECT_EQ(small.pixel(19, 19), qRgb(4, 4, 0));
}

TEST(Sprite, DrawsOnlyOpaquePixelsAndClips) {
  QImage icon(4, 3, QImage::Format_ARGB32_Premultiplied);
  icon.fill(0);
  icon.setPixel(1, 0, kInk);
  icon.setPixel(2, 0, kInk);
  icon.setPixel(3, 2, kInk);
  const Sprite sprite(icon);
  QImage image = Canvas(10, 10);
  sprite.Draw(SurfaceOf(image), 5, 5);
  EXPECT_EQ(Inked(image), (std::set<std::pair<int, int>>{{6, 5}, {7, 5}, {8, 7}}));
  QImage edge = Canvas(10, 10);
  // Of the three opaque pixels only (2, 0) lands inside, at (0, 8). In the next call only (3, 2)
  // does, at (9, 0).
  sprite.Draw(SurfaceOf(edge), -2, 8);
  sprite.Draw(SurfaceOf(edge), 6, -2);
  // A quarter of the minimum is far outside any image yet leaves room to add offsets without
  // overflow.
  sprite.Draw(SurfaceOf(edge), std::numeric_limits<std::int64_t>::min() / 4, 3);
  EXPECT_EQ(Inked(edge), (std::set<std::pair<int, int>>{{0, 8}, {9, 0}}));
}

TEST(CopyBlock, CutsToSourceAndDestination) {
  QImage src(5, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y) {
    // The blue of 9 keeps texel (0, 0) distinct from the black background.
    for (int x = 0; x < 5; ++x) src.setPixel(x, y, qRgb(x, y, 9));
  }
  QImage image = Canvas(8, 8);
  CopyBlock(SurfaceOf(image), -1, 6, PixelsOf(src), -2, 0, 100, 100);
  // Source column -2 does not exist: the copy starts with source column 0 at x = 1.
  EXPECT_EQ(image.pixel(0, 6), kBack);
  EXPECT_EQ(image.pixel(1, 6), qRgb(0, 0, 9));
  // Source column c lands at x = c + 1 and row r at y = r + 6, so (4, 1) lands here. Column 4 is
  // the source's last, which leaves x = 6 untouched.
  EXPECT_EQ(image.pixel(5, 7), qRgb(4, 1, 9));
  EXPECT_EQ(image.pixel(6, 7), kBack);
}

// Every operation draws what it draws on the whole image exactly where that meets the part
// [left, w) x [top, h) of a cut surface, and nothing beyond it.
TEST(Surface, APartGetsExactlyTheWholeDrawingsPixelsInsideIt) {
  QImage texture(30, 20, QImage::Format_RGB32);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) texture.setPixel(x, y, qRgb(x, y, 9));
  }
  QImage icon(12, 12, QImage::Format_ARGB32_Premultiplied);
  icon.fill(kInk);
  // Drawn at (10, 11), this transparent pixel falls on (15, 16), inside the part, so the cut
  // drawing must also leave a hole.
  icon.setPixel(5, 5, 0);
  const Sprite sprite(icon);
  const QImage picture = texture.copy(0, 0, 7, 5);
  struct Case {
    const char* name;
    std::function<void(const Surface&)> draw;
  };
  const Case cases[] = {
      {"rectangle", [](const Surface& s) { FillRect(s, 2, 3, 30, 25, kInk); }},
      {"block", [&](const Surface& s) { CopyBlock(s, 8, 4, PixelsOf(texture), 3, 2, 25, 18); }},
      {"texture", [&](const Surface& s) { CopyTexture(s, 1, 6, 33, PixelsOf(texture), 7, 5); }},
      {"sprite", [&](const Surface& s) { sprite.Draw(s, 10, 11); }},
      {"thick line", [](const Surface& s) { ThickLine(s, 0, 39, 39, 3, kInk); }},
      {"thick line at ratio 2", [](const Surface& s) { ThickLine(s, 2, 2, 36, 30, kInk, 2); }},
      {"spans", [](const Surface& s) { FillSpans(s, ThickLineSpans(0, 0, 20, 31), 6, 3, kInk); }},
      {"enlarged", [&](const Surface& s) { CopyEnlarged(s, 9, 12, PixelsOf(picture), 3); }},
  };
  const QRect part(12, 14, 9, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage whole = Canvas();
    c.draw(SurfaceOf(whole));
    QImage cut = Canvas();
    // QRect's right() and bottom() are inclusive, hence the + 1. The surface's bounds are
    // exclusive ends in image coordinates, here 21 and 21, not the part's width and height.
    Surface s = SurfaceOf(cut, part.right() + 1, part.bottom() + 1);
    s.left = part.left();
    s.top = part.top();
    c.draw(s);
    // Mismatches are counted so that a broken operation reports one failure, not up to 1600.
    int wrong = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const QRgb want = part.contains(x, y) ? whole.pixel(x, y) : kBack;
        if (cut.pixel(x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Without this, a case that misses the part would pass by comparing background with
    // background.
    EXPECT_NE(whole.copy(part), Canvas().copy(part)) << "the case draws nothing in the part";
  }
}

// A back buffer whose memory is made present up front behaves as any image: every size, plain
// or not, is writable in full, and a copy taken before a write keeps its own pixels.
TEST(PresentImage, IsAWritableImageOfItsSizeWhoseCopiesAreIndependent) {
  for (const QSize size : {QSize(1, 1), QSize(40, 30), QSize(1920, 1080), QSize(4096, 4096)}) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    QImage image = PresentImage(size.width(), size.height());
    ASSERT_EQ(image.size(), size);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    // QImage copies share their pixels until one is written to, so the fill below must detach
    // image first or it would change this copy as well.
    const QImage before = image;
    FillRect(SurfaceOf(image), 0, 0, size.width(), size.height(), qRgb(9, 8, 7));
    // The far corner is the last pixel of the memory, so reading it shows that the fills reached
    // the end.
    EXPECT_EQ(before.pixel(size.width() - 1, size.height() - 1), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), qRgb(9, 8, 7));
  }
  // A size with a zero side yields a null image, so callers must expect one.
  EXPECT_TRUE(PresentImage(0, 10).isNull());
}

}  // namespace
}  // namespace veldmap::raster
