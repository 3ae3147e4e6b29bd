/*
 * Provides the drawing tools shared by the picture makers: a global scale, a repeatable hash,
 * pixel art, supersampling, colour arithmetic and a small digit font. FromPixelArt and Supersample
 * read the scale when called, so SetScale has to come first. The text functions ignore it and set
 * one image pixel per font pixel. Bad pixel art or an unknown glyph prints a message and aborts
 * instead of yielding a wrong picture.
 */
#include "paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace makeassets {

namespace {
int g_scale = 1;
}  // namespace

void SetScale(int scale) {
  // Zero and negative scales become 1, so image sizes and pixel blocks never collapse to nothing.
  g_scale = std::max(scale, 1);
}

int Scale() {
  return g_scale;
}

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // Negative coordinates wrap to unsigned values, which is well defined, so they hash as reliably
  // as positive ones. Changing any constant here changes every picture that draws on the hash.
  std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(x) * 0x85EBCA6Bu ^
                    static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double Hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // Keeps the top 24 bits, which a double holds exactly. The largest result is (2^24 - 1) / 2^24,
  // so 1 is never reached.
  return static_cast<double>(Hash(x, y, seed) >> 8) / static_cast<double>(1u << 24);
}

QImage FromPixelArt(const std::vector<std::string_view>& rows,
                    const std::vector<PaletteEntry>& palette, QRgb key) {
  const int h = static_cast<int>(rows.size());
  const int w = h > 0 ? static_cast<int>(rows[0].size()) : 0;
  const int k = g_scale;
  QImage image(w * k, h * k, QImage::Format_RGB32);
  auto set = [&image, k](int x, int y, QRgb c) {
    for (int v = 0; v < k; ++v) {
      for (int u = 0; u < k; ++u) image.setPixel(x * k + u, y * k + v, c);
    }
  };
  for (int y = 0; y < h; ++y) {
    // The first row sets the width, and any row that differs from it stops the run before its
    // pixels are read.
    if (static_cast<int>(rows[y].size()) != w) {
      std::fprintf(stderr, "pixel art row %d has %zu columns, not %d\n", y, rows[y].size(), w);
      std::abort();
    }
    for (int x = 0; x < w; ++x) {
      const char c = rows[y][x];
      if (c == '.') {
        set(x, y, key);
        continue;
      }
      auto it = std::find_if(palette.begin(), palette.end(),
                             [c](const PaletteEntry& e) { return e.first == c; });
      if (it == palette.end()) {
        std::fprintf(stderr, "pixel art uses '%c', which has no colour\n", c);
        std::abort();
      }
      // Alpha is forced to opaque on both sides because the picture stores no alpha: a palette
      // colour differing from the key in alpha alone would still come out as the key.
      if ((it->second | 0xFF000000u) == (key | 0xFF000000u)) {
        std::fprintf(stderr, "pixel art colour of '%c' is the transparent key\n", c);
        std::abort();
      }
      set(x, y, it->second | 0xFF000000u);
    }
  }
  return image;
}

QImage Supersample(int w, int h, int factor, const std::function<void(QPainter&)>& draw) {
  const int scale = g_scale;
  w *= scale;
  h *= scale;
  QImage big(w * factor, h * factor, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels of the big picture are read.
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing, true);
    // One unit in draw() is one final pixel at scale 1, so the same drawing code serves each scale
    // and factor.
    p.scale(factor * scale, factor * scale);
    draw(p);
  }
  // Averaging premultiplied channels weights each sample's colour by its alpha, so clear samples
  // do not darken the edges. The conversion at the end divides the alpha back out.
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  const int n = factor * factor;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int v = 0; v < factor; ++v) {
        const QRgb* line = reinterpret_cast<const QRgb*>(big.constScanLine(y * factor + v));
        for (int u = 0; u < factor; ++u) {
          const QRgb c = line[x * factor + u];
          sum[0] += qRed(c);
          sum[1] += qGreen(c);
          sum[2] += qBlue(c);
          sum[3] += qAlpha(c);
        }
      }
      small.setPixel(x, y,
                     qRgba((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n,
                           (sum[3] + n / 2) / n));
    }
  }
  return small.convertToFormat(QImage::Format_ARGB32);
}

QRgb Shade(QRgb c, double f) {
  // Factors above 1 brighten until a channel stops at 255: 120 at 0.7 gives 84, and 230 at 1.18
  // gives 255.
  auto ch = [f](int v) { return std::clamp(static_cast<int>(std::lround(v * f)), 0, 255); };
  return qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
}

QRgb Mix(QRgb a, QRgb b, double t) {
  auto ch = [t](int u, int v) {
    // t itself is not limited; a value outside 0 to 1 extrapolates and only the resulting channel
    // is clamped. Alpha is mixed like the colours.
    return std::clamp(static_cast<int>(std::lround(u + (v - u) * t)), 0, 255);
  };
  return qRgba(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)),
               ch(qAlpha(a), qAlpha(b)));
}

namespace {

// One glyph of the pixel font: its width and five rows of set (#) and clear (.) pixels.
struct Glyph {
  char c;
  int width;
  std::array<const char*, 5> rows;
};

constexpr std::array<Glyph, 11> kFont = {{
    {'0', 3, {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', 3, {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', 3, {"###", "..#", "###", "#..", "###"}},
    {'3', 3, {"###", "..#", ".##", "..#", "###"}},
    {'4', 3, {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', 3, {"###", "#..", "###", "..#", "###"}},
    {'6', 3, {"###", "#..", "###", "#.#", "###"}},
    {'7', 3, {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', 3, {"###", "#.#", "###", "#.#", "###"}},
    {'9', 3, {"###", "#.#", "###", "..#", "###"}},
    {'-', 2, {"..", "..", "##", "..", ".."}},
}};

// The returned reference points into kFont and stays valid for the whole run.
const Glyph& FindGlyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return g;
  }
  std::fprintf(stderr, "the pixel font has no '%c'\n", c);
  std::abort();
}

// Calls put(tx, ty) for every set pixel of the text, in text coordinates.
template <typename Put>
void ForEachTextPixel(std::string_view text, Put put) {
  int left = 0;
  for (char c : text) {
    const Glyph& g = FindGlyph(c);
    for (int ty = 0; ty < 5; ++ty) {
      for (int tx = 0; tx < g.width; ++tx) {
        if (g.rows[static_cast<std::size_t>(ty)][tx] == '#') put(left + tx, ty);
      }
    }
    // Moves past the glyph and one blank column. In "-20" the glyphs start at columns 0, 3 and 7.
    left += g.width + 1;
  }
}

}  // namespace

int PixelTextWidth(std::string_view text) {
  int w = 0;
  for (char c : text) w += FindGlyph(c).width + 1;
  // The sum counts a gap after each glyph, so the last one is taken off: "-20" gives 3 + 4 + 4 - 1
  // = 10. Empty text has width 0.
  return w > 0 ? w - 1 : 0;
}

void DrawPixelText(QImage& image, int x, int y, std::string_view text, QRgb colour) {
  ForEachTextPixel(text, [&](int tx, int ty) {
    // Pixels outside the image are dropped, so a label may hang over an edge.
    if (image.valid(x + tx, y + ty)) image.setPixel(x + tx, y + ty, colour);
  });
}

void DrawPixelTextUpward(QImage& image, int x, int y, std::string_view text, QRgb colour) {
  ForEachTextPixel(text, [&](int tx, int ty) {
    // The quarter turn makes a step right in the text a step up in the image, and a step down in
    // the text a step right.
    if (image.valid(x + ty, y - tx)) image.setPixel(x + ty, y - tx, colour);
  });
}

}  // namespace makeassets
