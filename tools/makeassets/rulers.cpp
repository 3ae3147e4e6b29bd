#include <string>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

const QRgb kBack = qRgb(238, 238, 234);
const QRgb kTick = qRgb(72, 72, 72);
const QRgb kMinorTick = qRgb(150, 150, 150);
const QRgb kDigits = qRgb(40, 40, 40);

// How far a label starts before its tick: the digits are centred on the tick and a minus sign
// hangs in front of them, so the numbers of both signs line up the same way.
int LabelOffset(int c) {
  const std::string digits = std::to_string(c < 0 ? -c : c);
  const int sign = c < 0 ? PixelTextWidth("-") + 1 : 0;
  return PixelTextWidth(digits) / 2 + sign;
}

}  // namespace

// Location x of the mini-map is shown at window column x + 190; the ruler starts at window
// column 1, so coordinate c sits on the ruler's column c + 189.
QImage MakeTopRuler() {
  QImage ruler(369, 9, QImage::Format_RGB32);
  ruler.fill(kBack);
  for (int c = -170; c <= 170; c += 10) {
    const int x = c + 189;
    if (c % 20 != 0) {
      ruler.setPixel(x, 8, kMinorTick);
      continue;
    }
    for (int y = 6; y <= 8; ++y) ruler.setPixel(x, y, kTick);
    const std::string text = std::to_string(c);
    DrawPixelText(ruler, x - LabelOffset(c), 0, text, kDigits);
  }
  return ruler;
}

// Location y is shown at window row y + 215 and the ruler starts at window row 35, so
// coordinate c sits on the ruler's row c + 180. The numbers read upward.
QImage MakeLeftRuler() {
  QImage ruler(9, 360, QImage::Format_RGB32);
  ruler.fill(kBack);
  for (int c = -170; c <= 170; c += 10) {
    const int y = c + 180;
    if (c % 20 != 0) {
      ruler.setPixel(8, y, kMinorTick);
      continue;
    }
    for (int x = 6; x <= 8; ++x) ruler.setPixel(x, y, kTick);
    const std::string text = std::to_string(c);
    DrawPixelTextUpward(ruler, 0, y + LabelOffset(c), text, kDigits);
  }
  return ruler;
}

}  // namespace makeassets
