/*
 * Draws straight into 32-bit image memory: filled rectangles, copied and repeated blocks, masked
 * sprites, enlarged pictures and thick lines. Callers take a writable Surface or a readable Pixels
 * from a QImage; both are bare pointers with a stride, so the image must outlive them and keep its
 * buffer. The drawing calls first work out which part of the shape falls inside the surface and
 * then touch just those pixels. Slanted lines go from Bresenham points to one span per row and on
 * to FillSpans, while level and upright ones become a single FillRect.
 */
#include "view/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "io/system.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldmap::raster {

// A null image or one of another depth gives the default Surface, whose w and h of 0 make the
// clipping reject everything. Calling bits() detaches a shared QImage, so drawing does not show in
// its other copies.
Surface SurfaceOf(QImage& image, int w, int h) {
  Surface s;
  if (image.isNull() || image.depth() != 32) return s;
  s.bits = reinterpret_cast<QRgb*>(image.bits());
  s.stride = image.bytesPerLine() / 4;
  s.w = std::clamp(w, 0, image.width());
  s.h = std::clamp(h, 0, image.height());
  return s;
}

Surface SurfaceOf(QImage& image) {
  return SurfaceOf(image, image.width(), image.height());
}

namespace {

// QImage hands its cleanup function a single pointer, so the address and the size needed to free
// the memory travel together here.
struct Mapping {
  void* memory;
  std::size_t bytes;
};

// Runs when the last QImage sharing the buffer goes away, or directly from PresentImage when no
// image took the memory over.
void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  sys::FreePresent(mapping->memory, mapping->bytes);
  delete mapping;
}

}  // namespace

QImage PresentImage(int w, int h) {
  constexpr std::int64_t kLeast = 256 * 1024;  // below this, the faults cost little
  // The 64-bit factor comes first so that the product is not computed in int, and a negative side
  // counts as 0. A 256 x 256 image needs 262144 bytes, exactly kLeast, and so already takes the
  // mapped path.
  const std::int64_t bytes = std::int64_t{4} * std::max(w, 0) * std::max(h, 0);
  if (bytes >= kLeast) {
    const auto size = static_cast<std::size_t>(bytes);
    if (void* memory = sys::AllocatePresent(size)) {
      auto* mapping = new Mapping{memory, size};
      // RGB32 rows of w * 4 bytes follow each other without padding. From here on a valid image
      // owns both the memory and the Mapping, through Unmap.
      QImage image(static_cast<uchar*>(memory), w, h, static_cast<qsizetype>(w) * 4,
                   QImage::Format_RGB32, Unmap, mapping);
      if (!image.isNull()) return image;
      Unmap(mapping);  // an image that could not be made does not own the memory
    }
  }
  return QImage(w, h, QImage::Format_RGB32);
}

// constBits() does not detach, so reading leaves a shared image shared. As in SurfaceOf, an
// unusable image gives an empty result.
Pixels PixelsOf(const QImage& image) {
  Pixels p;
  if (image.isNull() || image.depth() != 32) return p;
  p.bits = reinterpret_cast<const QRgb*>(image.constBits());
  p.stride = image.bytesPerLine() / 4;
  p.w = image.width();
  p.h = image.height();
  return p;
}

// Splits the picture into colours and masks once, so that Draw needs no test per pixel. On an
// unusable image w_ and h_ stay 0, and Draw then returns at its empty check.
Sprite::Sprite(QImage image) : image_(std::move(image)) {
  if (image_.isNull() || image_.depth() != 32) {
    image_ = QImage();
    return;
  }
  w_ = image_.width();
  h_ = image_.height();
  pixels_.resize(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_));
  mask_.resize(pixels_.size());
  for (int y = 0; y < h_; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
    for (int x = 0; x < w_; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
      // Alpha is the top byte, and 1 counts as opaque just as 255 does: there is no partial
      // blending.
      const bool opaque = (row[x] >> 24) != 0;
      pixels_[i] = opaque ? row[x] : 0u;
      mask_[i] = opaque ? 0xFFFFFFFFu : 0u;
    }
  }
}

void Sprite::Draw(const Surface& dst, std::int64_t x, std::int64_t y) const {
  // The bounds are columns and rows of the sprite, not of the surface. A sprite 12 wide at x = -3
  // on a surface with left 0 and w 100 gets c0 = 3 and c1 = min(12, 103) = 12, so n is 9: two
  // groups of four and one single pixel with SSE2.
  const std::int64_t c0 = std::max<std::int64_t>(0, dst.left - x);
  const std::int64_t r0 = std::max<std::int64_t>(0, dst.top - y);
  const std::int64_t c1 = std::min<std::int64_t>(w_, dst.w - x);
  const std::int64_t r1 = std::min<std::int64_t>(h_, dst.h - y);
  if (c0 >= c1 || r0 >= r1) return;
  const std::int64_t n = c1 - c0;
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::size_t at = static_cast<std::size_t>(r * w_ + c0);
    const QRgb* s = pixels_.data() + at;
    const std::uint32_t* m = mask_.data() + at;
    QRgb* d = dst.Row(y + r) + (x + c0);
    std::int64_t c = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the icons are a dozen pixels wide.
    for (; c + 4 <= n; c += 4) {
      // Clipping can start a row at any pixel, so the loads and the store must not assume 16-byte
      // alignment.
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
      const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c));
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c));
      // Where the mask is zero the old destination pixel is written back unchanged. The loop
      // condition keeps all four pixels within the clipped row.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c),
                       _mm_or_si128(_mm_and_si128(mv, sv), _mm_andnot_si128(mv, dv)));
    }
#endif
    for (; c < n; ++c) d[c] = (s[c] & m[c]) | (d[c] & ~m[c]);
  }
}

void FillRect(const Surface& dst, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
              QRgb color) {
  const std::int64_t x0 = std::max<std::int64_t>(x, dst.left);
  const std::int64_t y0 = std::max<std::int64_t>(y, dst.top);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, dst.w);
  const std::int64_t y1 = std::min<std::int64_t>(y + h, dst.h);
  // Also catches a zero or negative w or h, which puts the end at or before the start.
  if (x0 >= x1 || y0 >= y1) return;
  if (x1 - x0 == 1) {  // a vertical line: step down the column
    QRgb* d = dst.Row(y0) + x0;
    for (std::int64_t r = y0; r < y1; ++r, d += dst.stride) *d = color;
    return;
  }
  for (std::int64_t r = y0; r < y1; ++r) {
    QRgb* d = dst.Row(r);
    std::fill(d + x0, d + x1, color);
  }
}

void CopyBlock(const Surface& dst, std::int64_t x, std::int64_t y, const Pixels& src,
               std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h) {
  // Cut to the source, then to the destination, moving the other side along.
  if (sx < 0) {
    // Here sx is negative, so subtracting it moves x to the right: sx = -2, x = 5, w = 10 becomes
    // sx = 0, x = 7, w = 8.
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  // Must come after sx and sy are raised to 0, since the room left in the source is counted from
  // the final start.
  w = std::min<std::int64_t>(w, src.w - sx);
  h = std::min<std::int64_t>(h, src.h - sy);
  if (x < dst.left) {
    sx += dst.left - x;
    w -= dst.left - x;
    x = dst.left;
  }
  if (y < dst.top) {
    sy += dst.top - y;
    h -= dst.top - y;
    y = dst.top;
  }
  w = std::min<std::int64_t>(w, dst.w - x);
  h = std::min<std::int64_t>(h, dst.h - y);
  // Each cut above may leave a negative size, which would turn into a huge count in the cast to
  // size_t below.
  if (w <= 0 || h <= 0) return;
  for (std::int64_t r = 0; r < h; ++r) {
    std::memcpy(dst.Row(y + r) + x, src.Row(sy + r) + sx,
                static_cast<std::size_t>(w) * sizeof(QRgb));
  }
}

void CopyTexture(const Surface& dst, std::int64_t x, std::int64_t y, std::int64_t size,
                 const Pixels& texture, std::int64_t sx, std::int64_t sy) {
  if (texture.w <= 0 || texture.h <= 0) return;
  const std::int64_t c0 = std::max<std::int64_t>(0, dst.left - x);
  const std::int64_t r0 = std::max<std::int64_t>(0, dst.top - y);
  const std::int64_t c1 = std::min<std::int64_t>(size, dst.w - x);
  const std::int64_t r1 = std::min<std::int64_t>(size, dst.h - y);
  if (c0 >= c1) return;
  // The % operator keeps the sign of its left side, so the width is added before a second %: for a
  // width of 64, -3 gives -3, then 61, and 61 stays.
  sx = ((sx % texture.w) + texture.w) % texture.w;
  sy = ((sy % texture.h) + texture.h) % texture.h;
  for (std::int64_t r = r0; r < r1; ++r) {
    const QRgb* s = texture.Row((sy + r) % texture.h);
    QRgb* d = dst.Row(y + r) + x;
    std::int64_t c = c0;
    std::int64_t col = (sx + c0) % texture.w;
    while (c < c1) {
      // Each run ends at the texture's right edge and the next begins at column 0. With a width of
      // 64, col = 60 and 100 pixels to fill, the runs are 4, 64 and 32.
      const std::int64_t n = std::min<std::int64_t>(c1 - c, texture.w - col);
      std::memcpy(d + c, s + col, static_cast<std::size_t>(n) * sizeof(QRgb));
      c += n;
      col = 0;
    }
  }
}

std::vector<Span> ThickLineSpans(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                 int ratio) {
  // Bresenham from the first point to the second; note the range of x on every row it visits.
  const std::int64_t dx = std::abs(x1 - x0);
  const std::int64_t dy = -std::abs(y1 - y0);
  const std::int64_t sx = x0 < x1 ? 1 : -1;
  const std::int64_t sy = y0 < y1 ? 1 : -1;
  const std::int64_t rows = -dy + 1;
  const std::int64_t top = std::min(y0, y1);
  // Each row starts as an empty range, the largest value as its minimum and the smallest as its
  // maximum, so the first point visited sets both ends.
  std::vector<std::pair<std::int64_t, std::int64_t>> range(
      static_cast<std::size_t>(rows),
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()});
  std::int64_t x = x0;
  std::int64_t y = y0;
  std::int64_t err = dx + dy;
  for (;;) {
    auto& r = range[static_cast<std::size_t>(y - top)];
    r.first = std::min(r.first, x);
    r.second = std::max(r.second, x);
    if (x == x1 && y == y1) break;
    // Both steps test the same e2, so one pass can move diagonally. From (0, 0) to (3, 1) the
    // points are (0, 0), (1, 0), (2, 1), (3, 1): row 0 holds x 0 to 1 and row 1 holds 2 to 3.
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  // The brush covers [p - r, p + 2r) around each point, so a row k takes the points of rows
  // k - 2r + 1 .. k + r, widened by r pixels before them and 2r - 1 after. The points run
  // monotonically, so this is one span per row.
  const std::int64_t r = std::max(ratio, 1);
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(rows + 3 * r));
  // These bounds give each k at least one point row, so lo and hi are real before they are
  // widened. For the line (0, 0) to (3, 1) with r = 1, k runs from -1 to 2 and gives [-1, 3), [-1,
  // 5), [-1, 5) and [1, 5).
  for (std::int64_t k = -r; k < rows + 2 * r - 1; ++k) {
    std::int64_t lo = std::numeric_limits<std::int64_t>::max();
    std::int64_t hi = std::numeric_limits<std::int64_t>::min();
    const std::int64_t first = std::max<std::int64_t>(k - 2 * r + 1, 0);
    const std::int64_t last = std::min(k + r, rows - 1);
    for (std::int64_t j = first; j <= last; ++j) {
      lo = std::min(lo, range[static_cast<std::size_t>(j)].first);
      hi = std::max(hi, range[static_cast<std::size_t>(j)].second);
    }
    spans.push_back({top + k, lo - r, hi + 2 * r});
  }
  return spans;
}

void FillSpans(const Surface& dst, const std::vector<Span>& spans, std::int64_t x, std::int64_t y,
               QRgb color) {
  for (const Span& span : spans) {
    const std::int64_t row = y + span.row;
    if (row < dst.top) continue;
    // Stopping here relies on spans sorted by rising row, as ThickLineSpans returns them.
    if (row >= dst.h) break;
    const std::int64_t begin = std::max<std::int64_t>(x + span.begin, dst.left);
    const std::int64_t end = std::min<std::int64_t>(x + span.end, dst.w);
    if (begin < end) {
      QRgb* d = dst.Row(row);
      std::fill(d + begin, d + end, color);
    }
  }
}

void ThickLine(const Surface& dst, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1, QRgb color, int ratio) {
  const std::int64_t r = std::max(ratio, 1);
  // Uses the brush's own reach, r before the points and 2r - 1 after, so a line whose edge alone
  // shows is still drawn.
  if (std::max(x0, x1) + 2 * r <= dst.left || std::min(x0, x1) - r >= dst.w ||
      std::max(y0, y1) + 2 * r <= dst.top || std::min(y0, y1) - r >= dst.h) {
    return;
  }
  // The squares along a level or upright line join into one rectangle. From (0, 0) to (4, 0) with
  // r = 1 it is 7 x 3 at (-1, -1); a single point gives the bare 3r x 3r square.
  if (y0 == y1 || x0 == x1) {
    const std::int64_t left = std::min(x0, x1);
    const std::int64_t top = std::min(y0, y1);
    FillRect(dst, left - r, top - r, std::abs(x1 - x0) + 3 * r, std::abs(y1 - y0) + 3 * r, color);
    return;
  }
  FillSpans(dst, ThickLineSpans(x0, y0, x1, y1, ratio), 0, 0, color);
}

void CopyEnlarged(const Surface& dst, std::int64_t x, std::int64_t y, const Pixels& src,
                  int ratio) {
  const std::int64_t r = std::max(ratio, 1);
  const std::int64_t c0 = std::max<std::int64_t>(0, dst.left - x);
  const std::int64_t r0 = std::max<std::int64_t>(0, dst.top - y);
  const std::int64_t c1 = std::min<std::int64_t>(src.w * r, dst.w - x);
  const std::int64_t r1 = std::min<std::int64_t>(src.h * r, dst.h - y);
  for (std::int64_t row = r0; row < r1; ++row) {
    const QRgb* s = src.Row(row / r);
    QRgb* d = dst.Row(y + row) + x;
    // Dividing by r picks the source column: at ratio 3, columns 3 to 5 all read source column 1.
    // The bounds count enlarged pixels, so a block cut by an edge is drawn in part.
    for (std::int64_t c = c0; c < c1; ++c) d[c] = s[c / r];
  }
}

}  // namespace veldmap::raster
