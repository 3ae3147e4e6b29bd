/*
 * Builds pages for checking the generated pictures by eye: enlarged assets on three grounds, the
 * rulers, tinted ground textures and a mock piece of map. Pictures are looked up by name, and a
 * missing one is left out, so the number of pages depends on what is passed in. AsShown imitates
 * the transparent key before a picture is drawn. The tinted textures are made once and then shared
 * by the texture page, the close-up and MapPreview, which pick them by index.
 */
#include <array>
#include <functional>
#include <string>

#include "assets.h"
#include "paint.h"
#include "view/tintcolor.h"

namespace makeassets {
namespace {

// Most names match by prefix, so numbered variants such as "radiation3" are included. "portal"
// must match in full, because frames such as "portal_00" carry their own alpha and need no key.
bool IsKeyed(const std::string& name) {
  for (const char* prefix :
       {"radiation", "danger", "building", "plant", "lab", "office", "mine", "pin", "markers"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return name == "portal";
}

// The picture as it shows on the map: key-coloured pixels made transparent.
QImage AsShown(const NamedImage& asset) {
  QImage image = asset.second.convertToFormat(QImage::Format_ARGB32);
  if (!IsKeyed(asset.first)) return image;
  // The key is read from the bottom left pixel, so keyed pictures must leave that corner empty. In
  // "markers" that corner belongs to the grey grid, hence the fixed white.
  const QRgb key = asset.first == "markers" ? kWhiteKey : image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return image;
}

// The result points into the caller's vector and is valid only while that vector is left
// unchanged. The first match wins; null means there is no such picture.
const QImage* Find(const std::vector<NamedImage>& assets, const std::string& name) {
  for (const auto& [n, image] : assets) {
    if (n == name) return &image;
  }
  return nullptr;
}

QImage Tinted(const QImage& base, QRgb tint) {
  QImage out(base.size(), QImage::Format_RGB32);
  // The tint and each pixel are packed with red in the lowest byte, the reverse of QRgb. The
  // result is unpacked in the same order, so all three places have to change together.
  const auto t = static_cast<std::int32_t>(qRed(tint) | qGreen(tint) << 8 | qBlue(tint) << 16);
  for (int y = 0; y < base.height(); ++y) {
    for (int x = 0; x < base.width(); ++x) {
      const QRgb p = base.pixel(x, y);
      const std::int32_t c = veldmap::TintColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16, t);
      out.setPixel(x, y, qRgb(c & 255, (c >> 8) & 255, (c >> 16) & 255));
    }
  }
  return out;
}

// A few squares of main map: tinted ground copied the way the map copies it, grid lines, roads
// and icons in their corners.
QImage MapPreview(const std::vector<NamedImage>& assets, const std::array<QImage, 6>& textures) {
  constexpr int S = 20, cols = 16, rows = 10;
  QImage map(cols * S + 31, rows * S + 19, QImage::Format_ARGB32);
  map.fill(qRgb(240, 240, 240));
  QPainter p(&map);
  for (int x = 0; x < cols; ++x) {
    for (int y = 0; y < rows; ++y) {
      const int px = x * S + 31, py = y * S + 19;
      // Dividing by 3 gives blocks of 3 x 3 squares the same ground. The hash picks only textures
      // 0 to 3; 5 and 4 appear through the two overrides below.
      int kind = static_cast<int>(Hash(x / 3, y / 3, 5) % 4);
      if (x == 0) kind = 5;
      if (x == 5 && y == 5) kind = 4;
      // The source position follows the position on the map and wraps at 100 x 75, so neighbouring
      // squares continue the texture instead of repeating one tile. Column 3 starts at x = 91 and
      // reads from 91; column 4 starts at 111 and reads from 11.
      p.drawImage(px, py, textures[kind], px % 100, py % 75, S, S);
    }
  }
  p.setPen(QColor(255, 255, 255));
  // Lines come after the ground because they cover the last pixel column and row of a square:
  // square 0 spans 31 to 50, and the next line is at 50. That leaves 19 x 19 pixels for icons.
  for (int x = 0; x <= cols; ++x) p.drawLine(x * S + 30, 19, x * S + 30, rows * S + 18);
  for (int y = 0; y <= rows; ++y) p.drawLine(31, y * S + 18, cols * S + 30, y * S + 18);
  p.setPen(QPen(QColor(64, 64, 64), 3));
  p.drawLine(2 * S + 31 + 10, 2 * S + 19 + 10, 8 * S + 31 + 10, 2 * S + 19 + 10);
  // Draws a named picture in square (x, y), moved by (dx, dy) from the square's top left pixel.
  auto at = [&](const char* name, int x, int y, int dx, int dy) {
    if (const QImage* img = Find(assets, name)) {
      p.drawImage(x * S + 31 + dx, y * S + 19 + dy, AsShown({name, *img}));
    }
  };
  const char* rad[] = {"radiation1", "radiation2", "radiation3", "radiation4", "radiation5"};
  for (int i = 0; i < 5; ++i) at(rad[i], 2 + i, 4, S - 14, S - 9);
  for (int i = 0; i < 4; ++i) at("danger", 2 + i, 6, 1, 1);
  const char* houses[] = {"building", "plant", "lab", "office"};
  for (int i = 0; i < 4; ++i) at(houses[i], 8 + i, 4, 1, S - 13);
  at("mine", 12, 4, S - 11, 1);
  for (int i = 0; i < 4; ++i) at("portal", 9 + i, 7, S / 2 - 4, S / 2 - 4);
  at("portal_00", 13, 6, S / 2 - 11, S / 2 - 11);
  at("portal_06", 14, 2, S / 2 - 11, S / 2 - 11);
  at("pin", 7, 8, S / 2 - 7, S / 2 + 2 - 21);
  if (const QImage* picker = Find(assets, "markers")) {
    // Starts at 1 because icon 0 is blank. Icon 9 is read from (12, 23) in the picker and lands in
    // square (3, 4), against the grid line on its right.
    for (int m = 1; m < 16; ++m) {
      const int x = 1 + m % 8 * 2, y = m < 8 ? 0 : 1;
      for (int c = 0; c < 10; ++c) {
        for (int k = 0; k < 10; ++k) {
          const QRgb col = picker->pixel(m % 4 * 11 + 1 + c, m / 4 * 11 + 1 + k);
          // Skips the white key by hand, since these pixels are copied straight from the picker
          // without AsShown.
          if ((col & 0xFFFFFFu) != 0xFFFFFFu) {
            map.setPixel(x * S + 31 + S - 11 + c, (y * 3 + 1) * S + 19 + k, col);
          }
        }
      }
    }
  }
  return map;
}

}  // namespace

std::vector<QImage> MakeContactSheets(const std::vector<NamedImage>& assets) {
  constexpr int kWidth = 1000, kGap = 10;
  // Enlarged pictures on a mid grey, a dark and a teal ground, wrapped into rows.
  auto board = [&](const std::function<bool(const std::string&)>& wanted, int zoom) {
    QImage page(kWidth, 3000, QImage::Format_ARGB32);
    page.fill(qRgb(250, 250, 250));
    QPainter p(&page);
    int y = 0;
    for (QColor ground : {QColor(128, 128, 128), QColor(36, 38, 44), QColor(0, 128, 128)}) {
      const int top = y;
      y += kGap;
      int x = kGap, rowHeight = 0;
      // The height of a band is known only after its pictures are wrapped into rows, and the
      // ground has to lie beneath them. Positions are therefore collected first, then the ground
      // is filled, then the pictures are drawn.
      std::vector<std::pair<QPoint, QImage>> placed;
      for (const auto& asset : assets) {
        if (!wanted(asset.first)) continue;
        const QImage shown = AsShown(asset).scaled(asset.second.size() * zoom);
        // Starts a new row when the picture and its right gap would pass the page edge. Each row
        // is as tall as its tallest picture.
        if (x + shown.width() + kGap > kWidth) {
          x = kGap;
          y += rowHeight + kGap;
          rowHeight = 0;
        }
        placed.emplace_back(QPoint(x, y), shown);
        x += shown.width() + kGap;
        rowHeight = std::max(rowHeight, shown.height());
      }
      y += rowHeight + kGap;
      p.fillRect(0, top, kWidth, y - top, ground);
      for (const auto& [at, image] : placed) p.drawImage(at, image);
    }
    p.end();
    // The page is cut to the height used; all three bands have to fit in its 3000 rows.
    return page.copy(0, 0, kWidth, y);
  };
  std::vector<QImage> pages;
  pages.push_back(board([](const std::string& n) { return IsKeyed(n); }, 8));
  // The base texture and the rulers are kept out because they get pages of their own below.
  pages.push_back(board(
      [](const std::string& n) { return !IsKeyed(n) && n != "base" && n.rfind("ruler", 0) != 0; },
      6));

  // The rulers at three times their size, the top one in two halves.
  if (const QImage* top = Find(assets, "ruler_top")) {
    if (const QImage* left = Find(assets, "ruler_left")) {
      QImage page(kWidth, 1150, QImage::Format_ARGB32);
      page.fill(qRgb(200, 200, 200));
      QPainter p(&page);
      // The halves cover columns 0 to 189 and 179 to 368, so the 11 columns around the middle show
      // in both and no label there is lost at the cut.
      p.drawImage(kGap, kGap, top->copy(0, 0, 190, 9).scaled(570, 27));
      p.drawImage(kGap, 50, top->copy(179, 0, 190, 9).scaled(570, 27));
      p.drawImage(700, kGap, left->scaled(27, 1080));
      pages.push_back(page);
    }
  }
  // The base texture, tinted with the default terrain colours, and a piece of map.
  if (const QImage* base = Find(assets, "base")) {
    // The order matters: MapPreview's ground kinds and the close-up below index into this array.
    const std::array<QImage, 6> textures = {
        Tinted(*base, qRgb(176, 176, 240)), Tinted(*base, qRgb(160, 144, 112)),
        Tinted(*base, qRgb(128, 200, 112)), Tinted(*base, qRgb(227, 224, 96)),
        Tinted(*base, qRgb(112, 215, 239)), Tinted(*base, qRgb(0, 0, 255))};
    QImage page(kWidth, 340, QImage::Format_ARGB32);
    page.fill(qRgb(250, 250, 250));
    QPainter p(&page);
    p.drawImage(kGap, kGap, *base);
    for (int i = 0; i < 6; ++i) {
      // The untinted base takes slot 0, so texture i goes to slot i + 1, four to a row: texture 3
      // begins the second row.
      p.drawImage(kGap + (i + 1) % 4 * 210, kGap + (i + 1) / 4 * 160, textures[i]);
    }
    p.end();
    pages.push_back(page);
    // One period of the ground at four times its size, plain and as grass.
    QImage close(2 * 400 + 3 * kGap, 2 * 300 + 3 * kGap, QImage::Format_ARGB32);
    close.fill(qRgb(250, 250, 250));
    QPainter c(&close);
    c.drawImage(kGap, kGap, base->copy(0, 0, 200, 150).scaled(400, 300));
    c.drawImage(2 * kGap + 400, kGap, textures[2].copy(0, 0, 200, 150).scaled(400, 300));
    c.drawImage(kGap, 2 * kGap + 300, textures[1].copy(0, 0, 200, 150).scaled(400, 300));
    c.drawImage(2 * kGap + 400, 2 * kGap + 300, textures[0].copy(0, 0, 200, 150).scaled(400, 300));
    c.end();
    pages.push_back(close);
    const QImage map = MapPreview(assets, textures);
    pages.push_back(map.scaled(map.size() * 2));
  }
  return pages;
}

}  // namespace makeassets
