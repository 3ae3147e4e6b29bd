#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

// The texture repeats every 100 x 75 pixels: the main map copies each square from the texture
// at (x mod 100, y mod 75) of its screen position, so a picture with this period shows one
// unbroken ground across neighbouring squares of the same kind.
constexpr int kTileW = 100;
constexpr int kTileH = 75;
constexpr std::array<double, 3> kMean = {229.0, 217.0, 109.0};

double Fade(double t) {
  return t * t * t * (t * (t * 6 - 15) + 10);
}

// Value noise in [-1, 1] on a lattice of nx x ny cells laid over one tile, wrapping at its edges.
double ValueNoise(double x, double y, int nx, int ny, std::uint32_t seed) {
  const double u = x * nx / kTileW;
  const double v = y * ny / kTileH;
  const int i = static_cast<int>(std::floor(u));
  const int j = static_cast<int>(std::floor(v));
  const double fx = Fade(u - i);
  const double fy = Fade(v - j);
  auto at = [&](int a, int b) {
    return Hash01(((a % nx) + nx) % nx, ((b % ny) + ny) % ny, seed) * 2.0 - 1.0;
  };
  const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
  const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
  return top + (bottom - top) * fy;
}

// Several octaves of value noise, from lumps a quarter of the tile wide down to single pixels.
double Fractal(double x, double y, std::uint32_t seed, int octaves, double persistence) {
  double sum = 0, norm = 0, amplitude = 1;
  int nx = 4, ny = 3;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * ValueNoise(x, y, nx, ny, seed + static_cast<std::uint32_t>(o) * 101u);
    norm += amplitude;
    amplitude *= persistence;
    nx *= 2;
    ny *= 2;
  }
  return sum / norm;
}

// Offsets of the three channels from the mean for one pixel of the tile drawn at scale k,
// before pebbles: the lumps follow the tile's coordinates, the grain is per pixel drawn.
std::array<double, 3> Ground(int x, int y, int k) {
  const double px = (x + 0.5) / k, py = (y + 0.5) / k;
  const double lumps = Fractal(px, py, 11, 6, 0.62);
  const double warmth = Fractal(px, py, 29, 3, 0.5);
  const double speckle = Hash01(x, y, 47) * 2.0 - 1.0;
  const double grit = Hash01(x, y, 53) < 0.05 ? -1.0 : 0.0;  // scattered dark grains
  const double l = lumps * 34.0 + speckle * 6.0 + grit * 14.0;
  return {l + warmth * 7.0, l * 0.95 + warmth * 1.0, l * 0.7 - warmth * 7.0};
}

}  // namespace

QImage MakeBaseTexture() {
  const int k = Scale();
  const int tileW = kTileW * k, tileH = kTileH * k;
  using Pixel = std::array<double, 3>;
  std::vector<std::vector<Pixel>> tile(tileH, std::vector<Pixel>(tileW));
  for (int y = 0; y < tileH; ++y) {
    for (int x = 0; x < tileW; ++x) tile[y][x] = Ground(x, y, k);
  }

  // Small pebbles: round, lit from the top left, some darker and some lighter than the ground.
  for (int n = 0; n < 70; ++n) {
    const double cx = Hash01(n, 0, 71) * kTileW;
    const double cy = Hash01(n, 1, 71) * kTileH;
    const double r = 0.7 + Hash01(n, 2, 71) * 1.1;
    const double tone = Hash01(n, 3, 71) < 0.7 ? -26.0 : 16.0;
    for (int dy = -3 * k; dy <= 3 * k; ++dy) {
      for (int dx = -3 * k; dx <= 3 * k; ++dx) {
        const int x = static_cast<int>(std::floor(cx * k)) + dx;
        const int y = static_cast<int>(std::floor(cy * k)) + dy;
        const double ox = (x + 0.5) / k - cx, oy = (y + 0.5) / k - cy;
        const double d = std::hypot(ox, oy);
        const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
        if (cover <= 0) continue;
        const double light = d > 0 ? -(ox + oy) / (d * std::sqrt(2.0)) : 0.0;  // top left is +1
        const double v = cover * (tone + light * 12.0 * std::min(1.0, d / r));
        auto& px = tile[((y % tileH) + tileH) % tileH][((x % tileW) + tileW) % tileW];
        px[0] += v;
        px[1] += v * 0.95;
        px[2] += v * 0.8;
      }
    }
  }

  // Centre the channels on the wanted mean, then round and clamp; the clamp can move the mean
  // a little, so correct once more on the rounded values.
  std::array<double, 3> offset{};
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (const auto& row : tile) {
      for (const auto& px : row) sum += px[c];
    }
    offset[c] = kMean[c] - sum / (tileW * tileH);
  }
  std::vector<std::vector<std::array<int, 3>>> pixels(tileH,
                                                      std::vector<std::array<int, 3>>(tileW));
  for (int pass = 0; pass < 4; ++pass) {
    std::array<double, 3> sum{};
    for (int y = 0; y < tileH; ++y) {
      for (int x = 0; x < tileW; ++x) {
        for (int c = 0; c < 3; ++c) {
          pixels[y][x][c] =
              std::clamp(static_cast<int>(std::lround(tile[y][x][c] + offset[c])), 0, 255);
          sum[c] += pixels[y][x][c];
        }
      }
    }
    for (int c = 0; c < 3; ++c) offset[c] += kMean[c] - sum[c] / (tileW * tileH);
  }

  QImage image(2 * tileW, 2 * tileH, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const auto& p = pixels[y % tileH][x % tileW];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  }
  return image;
}

}  // namespace makeassets
