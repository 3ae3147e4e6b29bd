/*
 * Draws sixteen 10 x 10 marker icons and lays them out as a 4 x 4 picker picture. A shape comes
 * from rows of text or from a painter drawing and becomes a Mask of yes-or-no pixels, so icon
 * edges stay hard. Stars, strokes and the cross are coloured by PaintMask; pins and flags work out
 * their own light for each pixel. Icons start from Blank(), whose white is the transparent key, so
 * a shape must stay off pure white to remain visible.
 */
#include <QPainterPath>

#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

constexpr int kIcon = 10;   // side of one marker icon
constexpr int kPitch = 11;  // icon plus one grid line
constexpr double kPi = 3.14159265358979323846;

// Which pixels of a 10 x 10 icon a shape covers at least half.
using Mask = std::array<std::array<bool, kIcon>, kIcon>;

// Turns soft coverage into a hard mask. With 64 samples a pixel, 32 black ones average to alpha
// (32 * 255 + 32) / 64 = 128 and set it, while 31 give 124 and leave it clear. The loop reads 10 x
// 10 pixels, which is the whole supersampled picture at Scale() 1.
Mask Cover(const std::function<void(QPainter&)>& draw) {
  const QImage cover = Supersample(kIcon, kIcon, 8, draw);
  Mask m{};
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) m[y][x] = qAlpha(cover.pixel(x, y)) >= 128;
  }
  return m;
}

Mask CoverPath(const QPainterPath& path) {
  return Cover([&](QPainter& p) { p.fillPath(path, Qt::black); });
}

// Each row must hold at least kIcon characters, as the index is not checked. Any character but '#'
// leaves the pixel clear.
Mask FromRows(const std::array<std::string_view, kIcon>& rows) {
  Mask m{};
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) m[y][x] = rows[y][x] == '#';
  }
  return m;
}

// A set pixel is on the rim if one of its four direct neighbours is clear; diagonals do not count.
// Neighbours outside the icon count as clear, so a shape touching the border gets a rim there too.
bool Edge(const Mask& m, int x, int y) {
  auto in = [&](int u, int v) { return u >= 0 && v >= 0 && u < kIcon && v < kIcon && m[v][u]; };
  return !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
}

// Paints a mask into an icon: its rim in a darker shade, its inside lit from the top left.
void PaintMask(QImage& icon, const Mask& m, QRgb base) {
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) {
      if (!m[y][x]) continue;
      // The light falls along the diagonal from 1.18 at (0, 0) to 1.18 - 0.36 * 18 / 18 = 0.82 at
      // (9, 9).
      const double light = 1.18 - 0.36 * (x + y) / (2.0 * (kIcon - 1));
      icon.setPixel(x, y, Edge(m, x, y) ? Shade(base, 0.62) : Shade(base, light));
    }
  }
}

QImage Blank() {
  QImage icon(kIcon, kIcon, QImage::Format_RGB32);
  icon.fill(kWhiteKey);
  return icon;
}

// An eight-pointed star around pixel (4, 4).
QImage Star(QRgb colour) {
  constexpr std::array<std::string_view, kIcon> kStar = {
      "....#.....",  //
      ".#..#..#..",  //
      "..#####...",  //
      "..#####...",  //
      "#########.",  //
      "..#####...",  //
      "..#####...",  //
      ".#..#..#..",  //
      "....#.....",  //
      "..........",  //
  };
  QImage icon = Blank();
  PaintMask(icon, FromRows(kStar), colour);
  return icon;
}

// A round-headed pin: a lit ball on a short steel needle.
QImage Pin(QRgb colour) {
  QImage icon = Blank();
  const QRgb steel = qRgb(120, 124, 130);
  // The needle goes in first, in column 4 right under the ball's centre at x = 4.5; the ball then
  // paints over whatever it covers. The bottom pixel is darker to mark the point.
  for (int y = 7; y < kIcon; ++y) icon.setPixel(4, y, y == kIcon - 1 ? Shade(steel, 0.7) : steel);
  const double cx = 4.5, cy = 3.6, r = 3.6;
  const Mask m = CoverPath([&] {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
  }());
  const double lx = -0.45, ly = -0.6, lz = 0.66;  // towards the light, unit length
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) {
      if (!m[y][x]) continue;
      // Treats the pixel's centre as a point on a sphere: (nx, ny, nz) is the surface normal, with
      // z towards the viewer.
      const double nx = (x + 0.5 - cx) / r, ny = (y + 0.5 - cy) / r;
      // A pixel can be half covered while its centre lies just outside the circle, so the square
      // root's argument is kept from going negative.
      const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // This is the z part of the light mirrored about the normal, so the highlight peaks where
      // the reflection points at the viewer. At the middle of the ball it is only about 0.66 to
      // the tenth power, or 0.016.
      const double specular = std::pow(std::max(0.0, 2 * diffuse * nz - lz), 10.0);
      QRgb c = Shade(colour, 0.45 + 0.75 * diffuse);
      // Neither the highlight colour nor its 0.85 limit reaches full white, which keeps the glint
      // from matching kWhiteKey and turning transparent.
      c = Mix(c, qRgb(250, 250, 250), std::min(0.85, specular));
      icon.setPixel(x, y, Edge(m, x, y) && y > cy ? Shade(c, 0.8) : c);
    }
  }
  return icon;
}

// A flag waving to the right of its pole.
QImage Flag(QRgb colour) {
  // The cloth spans x = 2 to 10 and shows 0.85 of a full wave, swinging 0.75 pixels up and down.
  // Both long edges use this curve, so the cloth stays 5.2 pixels tall throughout.
  auto wave = [](double x) { return 0.75 * std::sin((x - 2.0) / 8.0 * 2.0 * kPi * 0.85); };
  QPainterPath cloth;
  cloth.moveTo(2, 1 + wave(2));
  for (double x = 2.25; x <= 10.0; x += 0.25) cloth.lineTo(x, 1 + wave(x));
  for (double x = 10.0; x >= 2.0; x -= 0.25) cloth.lineTo(x, 6.2 + wave(x));
  cloth.closeSubpath();
  const Mask m = CoverPath(cloth);
  QImage icon = Blank();
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) {
      if (!m[y][x]) continue;
      // Folds facing up catch the light: shade by the slope of the wave.
      const double slope = wave(x + 1.0) - wave(x);
      // Since y grows downward, a positive slope means the cloth drops to the right, away from the
      // light, and gets darker.
      const double light = 1.02 - 0.45 * slope - 0.03 * y;
      icon.setPixel(x, y, Edge(m, x, y) && y > 3 ? Shade(colour, 0.7) : Shade(colour, light));
    }
  }
  const QRgb pole = qRgb(88, 72, 56);
  for (int y = 1; y < kIcon; ++y) icon.setPixel(1, y, pole);
  icon.setPixel(1, 0, qRgb(200, 170, 60));  // the knob
  return icon;
}

QImage Strokes(const std::vector<std::vector<QPointF>>& lines, double width, QRgb colour) {
  // The mask merges all lines before shading, so where two strokes cross there is no rim between
  // them.
  const Mask m = Cover([&](QPainter& p) {
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& line : lines) p.drawPolyline(line.data(), static_cast<int>(line.size()));
  });
  QImage icon = Blank();
  PaintMask(icon, m, colour);
  return icon;
}

// A cross with a short upper bar and a longer lower one.
QImage DoubleBarredCross() {
  constexpr std::array<std::string_view, kIcon> kCross = {
      "....##....",  //
      "....##....",  //
      "..######..",  //
      "....##....",  //
      "....##....",  //
      ".########.",  //
      "....##....",  //
      "....##....",  //
      "....##....",  //
      "....##....",  //
  };
  QImage icon = Blank();
  PaintMask(icon, FromRows(kCross), qRgb(48, 48, 54));
  return icon;
}

}  // namespace

QImage MakeMarkerPicker() {
  const QRgb red = qRgb(228, 32, 32), darkRed = qRgb(140, 12, 20), blue = qRgb(40, 84, 226);
  const std::array<QImage, 16> icons = {
      Blank(),
      Star(red),
      Star(darkRed),
      Star(blue),
      Pin(qRgb(230, 30, 30)),
      Flag(qRgb(44, 176, 48)),
      Flag(qRgb(244, 210, 0)),
      Flag(qRgb(150, 64, 206)),
      Pin(qRgb(30, 50, 170)),
      Flag(qRgb(40, 96, 226)),
      Flag(qRgb(222, 32, 32)),
      Flag(qRgb(36, 36, 36)),
      Pin(qRgb(30, 170, 50)),
      Strokes({{{1.6, 1.6}, {8.4, 8.4}}, {{8.4, 1.6}, {1.6, 8.4}}}, 2.4, red),
      Strokes({{{1.4, 5.2}, {3.9, 7.8}, {8.6, 1.6}}}, 2.8, qRgb(36, 170, 44)),
      DoubleBarredCross(),
  };
  QImage picker(4 * kPitch + 1, 4 * kPitch + 1, QImage::Format_RGB32);
  picker.fill(qRgb(128, 128, 128));
  for (int m = 0; m < 16; ++m) {
    // Icon m goes to column m % 4 and row m / 4, one pixel in from the grid line: icon 6 starts at
    // (23, 12). The grey fill stays visible between icons as the grid. Array order thus fixes each
    // icon's place.
    const int left = (m % 4) * kPitch + 1, top = (m / 4) * kPitch + 1;
    for (int y = 0; y < kIcon; ++y) {
      for (int x = 0; x < kIcon; ++x) picker.setPixel(left + x, top + y, icons[m].pixel(x, y));
    }
  }
  return picker;
}

}  // namespace makeassets
