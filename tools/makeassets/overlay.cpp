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

struct Rgba {
  double r, g, b, a;
};

// One sample of the portal at (x, y) from its middle, at animation phase t (0 .. 1).
Rgba PortalSample(double x, double y, double t) {
  const double outer = 7.6;
  const double r = std::hypot(x, y);
  if (r >= outer) return {0, 0, 0, 0};
  const double q = r / outer;  // 0 in the middle, 1 at the rim
  const double angle = std::atan2(y, x);
  // Three arms winding inward; the whole swirl turns a third of a circle over the loop, which
  // brings the three arms exactly onto each other, so the last frame leads into the first.
  const double twist = angle + 2.0 * kPi * t / 3.0 - 4.2 * std::sqrt(q);
  const double arm = std::pow(0.5 + 0.5 * std::cos(3.0 * twist), 1.6);
  const double pulse = 0.5 + 0.5 * std::cos(2.0 * kPi * t);
  const double core = std::exp(-q * q * 9.0) * (0.75 + 0.25 * pulse);
  // Deep violet at the rim, blue in the arms, a pale cyan glow in the middle.
  Rgba c{72 + 60 * arm * q, 24 + 90 * arm * (1 - q * 0.5), 150 + 100 * arm, 1.0};
  c.r = c.r + (220 - c.r) * core;
  c.g = c.g + (250 - c.g) * core;
  c.b = c.b + (255 - c.b) * core;
  const double rimGlow = std::exp(-std::pow((q - 0.9) / 0.09, 2.0));
  c.r += (200 - c.r) * rimGlow * 0.6;
  c.g += (140 - c.g) * rimGlow * 0.6;
  c.b += (255 - c.b) * rimGlow * 0.6;
  // The rim is soft but short: a one-pixel fade, with the arms reaching a little further out.
  const double edge = (outer - r) / 1.3 - (1.0 - arm) * 0.35;
  c.a = std::clamp(edge, 0.0, 1.0);
  return c;
}

}  // namespace

std::vector<QImage> MakePortalFrames() {
  std::vector<QImage> frames;
  constexpr int kSub = 6;
  for (int f = 0; f < kFrames; ++f) {
    const double t = static_cast<double>(f) / kFrames;
    QImage frame(kFrameSide, kFrameSide, QImage::Format_ARGB32);
    for (int y = 0; y < kFrameSide; ++y) {
      for (int x = 0; x < kFrameSide; ++x) {
        double r = 0, g = 0, b = 0, a = 0;
        for (int v = 0; v < kSub; ++v) {
          for (int u = 0; u < kSub; ++u) {
            const double sx = x + (u + 0.5) / kSub - kFrameSide / 2.0;
            const double sy = y + (v + 0.5) / kSub - kFrameSide / 2.0;
            const Rgba s = PortalSample(sx, sy, t);
            r += s.r * s.a;
            g += s.g * s.a;
            b += s.b * s.a;
            a += s.a;
          }
        }
        if (a <= 0) {
          frame.setPixel(x, y, qRgba(0, 0, 0, 0));
          continue;
        }
        auto ch = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
        const double n = kSub * kSub;
        frame.setPixel(x, y, qRgba(ch(r / a), ch(g / a), ch(b / a), ch(a / n * 255)));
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
  auto inHead = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kW && y < kH && qAlpha(head.pixel(x, y)) >= 128;
  };
  QImage pin(kW, kH, QImage::Format_RGB32);
  pin.fill(kWhiteKey);
  const QRgb red = qRgb(222, 28, 36);
  const double lx = -0.45, ly = -0.6, lz = 0.66;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (inHead(x, y)) {
        const double nx = (x + 0.5 - cx) / radius, ny = (y + 0.5 - cy) / radius;
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
        const double spec = std::pow(std::max(0.0, 2 * diffuse * nz - lz), 12.0);
        QRgb c = Shade(red, 0.42 + 0.72 * diffuse);
        c = Mix(c, qRgb(252, 248, 244), std::min(0.9, spec));
        const bool rim =
            !inHead(x - 1, y) || !inHead(x + 1, y) || !inHead(x, y - 1) || !inHead(x, y + 1);
        pin.setPixel(x, y, rim ? qRgb(96, 8, 12) : c);
      } else if (qAlpha(needle.pixel(x, y)) >= 128) {
        // Lit on its left side, darker to the right and toward the point.
        const double shade = (x < 7 ? 1.1 : x > 7 ? 0.65 : 0.9) - 0.015 * (y - 11);
        pin.setPixel(x, y, Shade(qRgb(150, 156, 164), shade));
      }
    }
  }
  return pin;
}

}  // namespace makeassets
