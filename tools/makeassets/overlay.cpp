#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrames = 18;
constexpr int kFrameSide = 16;

// Radius of the portal's disc, from the middle of the frame to the centres of its outermost
// pixels.
constexpr double kDiscRadius = 7.3;

struct Rgb {
  double r, g, b;
};

// The colour of the portal at (x, y) from its middle, at animation phase t (0 .. 1).
Rgb PortalSample(double x, double y, double t) {
  const double q = std::min(1.0, std::hypot(x, y) / (kDiscRadius + 0.5));  // 0 middle, 1 rim
  const double angle = std::atan2(y, x);
  // Three arms winding inward; the whole swirl turns a third of a circle over the loop, which
  // brings the three arms exactly onto each other, so the last frame leads into the first.
  const double twist = angle + 2.0 * kPi * t / 3.0 - 4.2 * std::sqrt(q);
  const double arm = std::pow(0.5 + 0.5 * std::cos(3.0 * twist), 1.6);
  const double pulse = 0.5 + 0.5 * std::cos(2.0 * kPi * t);
  const double core = std::exp(-q * q * 9.0) * (0.75 + 0.25 * pulse);
  // Deep violet at the rim, blue in the arms, a pale cyan glow in the middle.
  Rgb c{72 + 60 * arm * q, 24 + 90 * arm * (1 - q * 0.5), 150 + 100 * arm};
  c.r += (220 - c.r) * core;
  c.g += (250 - c.g) * core;
  c.b += (255 - c.b) * core;
  const double rimGlow = std::exp(-std::pow((q - 0.85) / 0.1, 2.0)) * 0.6;
  c.r += (200 - c.r) * rimGlow;
  c.g += (140 - c.g) * rimGlow;
  c.b += (255 - c.b) * rimGlow;
  return c;
}

// Whether pixel (x, y) of a frame drawn at the scale k lies in the disc.
bool InDisc(int x, int y, int k) {
  return std::hypot((x + 0.5) / k - kFrameSide / 2.0, (y + 0.5) / k - kFrameSide / 2.0) <=
         kDiscRadius;
}

}  // namespace

// The frames are drawn one over the other without restoring the ground beneath, so every frame
// covers exactly the same disc and each of its pixels fully: a pixel that were transparent in
// one frame would keep the colour of an earlier one, and a half-transparent rim would pile up
// into an opaque one within a few frames. The outermost ring of the disc is darkened into an
// outline so the hard edge reads as intended.
std::vector<QImage> MakePortalFrames() {
  std::vector<QImage> frames;
  constexpr int kSub = 6;
  auto ch = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
  const int k = Scale();
  const int side = kFrameSide * k;
  auto inDisc = [k](int x, int y) { return InDisc(x, y, k); };
  for (int f = 0; f < kFrames; ++f) {
    const double t = static_cast<double>(f) / kFrames;
    QImage frame(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (!inDisc(x, y)) {
          frame.setPixel(x, y, qRgba(0, 0, 0, 0));
          continue;
        }
        Rgb sum{0, 0, 0};
        for (int v = 0; v < kSub; ++v) {
          for (int u = 0; u < kSub; ++u) {
            const Rgb s = PortalSample((x + (u + 0.5) / kSub) / k - kFrameSide / 2.0,
                                       (y + (v + 0.5) / kSub) / k - kFrameSide / 2.0, t);
            sum.r += s.r;
            sum.g += s.g;
            sum.b += s.b;
          }
        }
        const double n = kSub * kSub;
        QRgb c = qRgb(ch(sum.r / n), ch(sum.g / n), ch(sum.b / n));
        const bool rim =
            !inDisc(x - 1, y) || !inDisc(x + 1, y) || !inDisc(x, y - 1) || !inDisc(x, y + 1);
        if (rim) c = Mix(c, qRgb(44, 12, 90), 0.55);
        frame.setPixel(x, y, c);
      }
    }
    frames.push_back(frame);
  }
  return frames;
}

// The pin over the marked location: a red ball on a steel needle whose point is the bottom
// pixel of column 7.
QImage MakePin() {
  constexpr int kW = 16, kH = 22;
  const double cx = 7.5, cy = 6.2, radius = 5.4;
  const QImage head = Supersample(kW, kH, 8, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(cx, cy), radius, radius);
  });
  const QImage needle = Supersample(kW, kH, 8, [&](QPainter& p) {
    QPainterPath path;
    path.moveTo(cx - 0.9, cy + 3);
    path.lineTo(cx + 0.9, cy + 3);
    path.lineTo(cx + 0.55, kH - 0.4);
    path.lineTo(cx - 0.55, kH - 0.4);
    path.closeSubpath();
    p.fillPath(path, Qt::black);
  });
  const int k = Scale();
  const int w = kW * k, h = kH * k;
  auto inHead = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && qAlpha(head.pixel(x, y)) >= 128;
  };
  QImage pin(w, h, QImage::Format_RGB32);
  pin.fill(kWhiteKey);
  const QRgb red = qRgb(222, 28, 36);
  const double lx = -0.45, ly = -0.6, lz = 0.66;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (inHead(x, y)) {
        const double nx = ((x + 0.5) / k - cx) / radius, ny = ((y + 0.5) / k - cy) / radius;
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
        const double specular = std::pow(std::max(0.0, 2 * diffuse * nz - lz), 12.0);
        QRgb c = Shade(red, 0.42 + 0.72 * diffuse);
        c = Mix(c, qRgb(252, 248, 244), std::min(0.9, specular));
        const bool rim =
            !inHead(x - 1, y) || !inHead(x + 1, y) || !inHead(x, y - 1) || !inHead(x, y + 1);
        pin.setPixel(x, y, rim ? qRgb(96, 8, 12) : c);
      } else if (qAlpha(needle.pixel(x, y)) >= 128) {
        // Lit on its left side, darker to the right and toward the point.
        const int column = x / k, row = y / k;
        const double shade = (column < 7 ? 1.1 : column > 7 ? 0.65 : 0.9) - 0.015 * (row - 11);
        pin.setPixel(x, y, Shade(qRgb(150, 156, 164), shade));
      }
    }
  }
  return pin;
}

}  // namespace makeassets
