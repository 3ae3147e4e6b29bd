#pragma once

#include <QImage>
#include <cstdint>
#include <utility>
#include <vector>

namespace veldmap::raster {

// Writable 32-bit pixels of an image, cut to the part that drawing may touch:
// [left, w) x [top, h). Every drawing operation below clips to it, so no position, however far
// off, writes outside.
struct Surface {
  QRgb* bits = nullptr;
  std::int64_t stride = 0;  // pixels per row
  int w = 0;
  int h = 0;
  int left = 0;
  int top = 0;
  QRgb* Row(std::int64_t y) const { return bits + y * stride; }
};
// The surface of a 32-bit image, cut to its top-left w x h (or the whole image).
Surface SurfaceOf(QImage& image, int w, int h);
Surface SurfaceOf(QImage& image);

// A w x h RGB32 image, its pixels undefined, whose memory is present from the start: a large
// image is otherwise given fresh pages that each cost a fault when first drawn on, thousands for
// a window-sized buffer. Small images, or a system without the means, get a plain image.
QImage PresentImage(int w, int h);

// Readable 32-bit pixels of an image.
struct Pixels {
  const QRgb* bits = nullptr;
  std::int64_t stride = 0;
  int w = 0;
  int h = 0;
  const QRgb* Row(std::int64_t y) const { return bits + y * stride; }
};
Pixels PixelsOf(const QImage& image);

// A picture with fully transparent and fully opaque pixels, kept with a mask of its opaque
// pixels so that drawing it is a branch-free blend per row.
class Sprite {
 public:
  Sprite() = default;
  // From an ARGB32_Premultiplied image whose pixels have alpha 0 (not drawn) or not.
  explicit Sprite(QImage image);
  const QImage& image() const { return image_; }
  void Draw(const Surface& dst, std::int64_t x, std::int64_t y) const;

 private:
  QImage image_;
  int w_ = 0;
  int h_ = 0;
  std::vector<QRgb> pixels_;         // w_ x h_, row by row, opaque colours
  std::vector<std::uint32_t> mask_;  // all ones where opaque, zero where transparent
};

// Fills the rectangle of w x h pixels at (x, y).
void FillRect(const Surface& dst, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
              QRgb color);
// Copies the w x h block at (sx, sy) of `src` to (x, y), cut to `src` as well.
void CopyBlock(const Surface& dst, std::int64_t x, std::int64_t y, const Pixels& src,
               std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h);
// Copies a square block of side `size` at (sx, sy) of a texture to (x, y); the source wraps
// around the texture's edges when the block is larger than what lies right of or below it.
void CopyTexture(const Surface& dst, std::int64_t x, std::int64_t y, std::int64_t size,
                 const Pixels& texture, std::int64_t sx, std::int64_t sy);
// One row of pixels of a shape: columns [begin, end) of `row`.
struct Span {
  std::int64_t row;
  std::int64_t begin;
  std::int64_t end;
};
// The spans a line of pen width 3 covers from (x0, y0) to (x1, y1): the 3 x 3 square around
// every point of the line, both end points included, one span per row from top to bottom.
// With `ratio` r the points are device pixels of a drawing r times finer and the pen is the
// 3r x 3r square [p - r, p + 2r) around each: the same line, its steps r times smaller.
std::vector<Span> ThickLineSpans(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                 int ratio = 1);
// Fills the spans shifted by (x, y).
void FillSpans(const Surface& dst, const std::vector<Span>& spans, std::int64_t x, std::int64_t y,
               QRgb color);

// Draws the line of pen width 3 that ThickLineSpans describes.
void ThickLine(const Surface& dst, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1, QRgb color, int ratio = 1);

// Copies the whole of `src` to (x, y) with every pixel made a ratio x ratio block.
void CopyEnlarged(const Surface& dst, std::int64_t x, std::int64_t y, const Pixels& src, int ratio);

}  // namespace veldmap::raster
