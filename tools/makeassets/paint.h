#pragma once

#include <QImage>
#include <QPainter>
#include <QRgb>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace makeassets {

inline constexpr QRgb kWhiteKey = 0xFFFFFFFFu;  // transparent colour of the white-key pictures
inline constexpr QRgb kTealKey = 0xFF008080u;   // transparent colour of the barrier sign

// The scale every picture is drawn at: 1 for the pictures themselves, 2 for their versions for
// screens of twice the pixel density ("name@2x.png"). Drawings made with a painter are drawn at
// the finer resolution; pixel art makes each of its pixels a scale x scale block.
void SetScale(int scale);
int Scale();

// A deterministic 32-bit hash of two coordinates and a seed (no library randomness, so every
// run draws the same pixels on every machine).
std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
// The hash as a number in [0, 1).
double Hash01(std::int32_t x, std::int32_t y, std::uint32_t seed);

// One palette entry of a pixel-art picture: the character and its colour.
using PaletteEntry = std::pair<char, QRgb>;

// Builds an opaque picture from rows of characters (at the scale); '.' is the key colour, every
// other character is looked up in the palette. An unknown character, or a palette colour equal to
// the key (it would turn transparent), is a programming error and aborts.
QImage FromPixelArt(const std::vector<std::string_view>& rows,
                    const std::vector<PaletteEntry>& palette, QRgb key);

// Draws with anti-aliasing at `factor` times the size and averages each factor x factor block
// down into one pixel: an ARGB picture of w x h times the scale. The painter's coordinates are
// those of the final picture at scale 1.
QImage Supersample(int w, int h, int factor, const std::function<void(QPainter&)>& draw);

// Returns the colour with each channel scaled by f (clamped), alpha kept.
QRgb Shade(QRgb c, double f);
// Mixes two colours: t = 0 gives a, t = 1 gives b.
QRgb Mix(QRgb a, QRgb b, double t);

// The built-in 3 x 5 pixel font: digits and the minus sign, one blank column between glyphs.
int PixelTextWidth(std::string_view text);
// Draws text upright with its top-left corner at (x, y).
void DrawPixelText(QImage& image, int x, int y, std::string_view text, QRgb colour);
// Draws text turned a quarter left (reading upward) with its bottom-left corner at (x, y):
// the text runs from row y up to row y - width + 1 and covers columns x .. x + 4.
void DrawPixelTextUpward(QImage& image, int x, int y, std::string_view text, QRgb colour);

}  // namespace makeassets
