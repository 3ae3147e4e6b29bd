#include "view/mapview.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "view/tintcolor.h"

namespace veldmap {

namespace {

// Largest screen side kept: far beyond any real window, small enough to allocate.
constexpr int kMaxScreenSide = 8192;

bool InWorld(std::int64_t x, std::int64_t y) {
  return x >= kMinCoord && x <= kMaxCoord && y >= kMinCoord && y <= kMaxCoord;
}

// Pixel access to 32-bit images without the per-call checks of QImage::pixel.
QRgb* Row(QImage& image, int y) {
  return reinterpret_cast<QRgb*>(image.scanLine(y));
}
const QRgb* Row(const QImage& image, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

// The part of the image that drawing may touch: [0, w) x [0, h).
struct Clip {
  int w = 0;
  int h = 0;
};
Clip ClipOf(const QImage& image, int w, int h) {
  return {std::min(image.width(), std::max(w, 0)), std::min(image.height(), std::max(h, 0))};
}
Clip ClipOf(const QImage& image) {
  return {image.width(), image.height()};
}

// Fills the rectangle of w x h at (x, y), cut to the clip.
void FillRect(QImage& image, Clip clip, std::int64_t x, std::int64_t y, std::int64_t w,
              std::int64_t h, QRgb color) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, clip.w);
  const std::int64_t y1 = std::min<std::int64_t>(y + h, clip.h);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t r = y0; r < y1; ++r) {
    QRgb* d = Row(image, static_cast<int>(r));
    std::fill(d + x0, d + x1, color);
  }
}

// Copies the w x h block at (sx, sy) of `src` to (x, y) of `dst`, cut to the clip and to `src`.
void CopyBlock(QImage& dst, Clip clip, std::int64_t x, std::int64_t y, const QImage& src,
               std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h) {
  // Cut the source rectangle to the source image, then the destination to the clip.
  if (sx < 0) {
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  w = std::min<std::int64_t>(w, src.width() - sx);
  h = std::min<std::int64_t>(h, src.height() - sy);
  if (x < 0) {
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  w = std::min<std::int64_t>(w, clip.w - x);
  h = std::min<std::int64_t>(h, clip.h - y);
  if (w <= 0 || h <= 0) return;
  for (std::int64_t r = 0; r < h; ++r) {
    std::memcpy(Row(dst, static_cast<int>(y + r)) + x, Row(src, static_cast<int>(sy + r)) + sx,
                static_cast<std::size_t>(w) * sizeof(QRgb));
  }
}

// Draws an icon whose transparent pixels have alpha 0 (all others are opaque).
void BlitKeyed(QImage& dst, Clip clip, std::int64_t x, std::int64_t y, const QImage& icon) {
  const std::int64_t c0 = std::max<std::int64_t>(0, -x);
  const std::int64_t r0 = std::max<std::int64_t>(0, -y);
  const std::int64_t c1 = std::min<std::int64_t>(icon.width(), clip.w - x);
  const std::int64_t r1 = std::min<std::int64_t>(icon.height(), clip.h - y);
  for (std::int64_t r = r0; r < r1; ++r) {
    const QRgb* s = Row(icon, static_cast<int>(r)) + c0;
    QRgb* d = Row(dst, static_cast<int>(y + r)) + (x + c0);
    for (std::int64_t c = 0; c < c1 - c0; ++c) {
      if (s[c] >> 24) d[c] = s[c];
    }
  }
}

// Copies the w x h block of a terrain texture at (sx, sy) to (x, y) of the back buffer. The
// source wraps around the texture's edges, which only happens for squares wider than 100.
void CopyTexture(QImage& dst, Clip clip, std::int64_t x, std::int64_t y, std::int64_t size,
                 const QImage& texture, int sx, int sy) {
  if (x >= clip.w || y >= clip.h || x + size <= 0 || y + size <= 0) return;
  const int tw = texture.width();
  const int th = texture.height();
  const std::int64_t c0 = std::max<std::int64_t>(0, -x);
  const std::int64_t r0 = std::max<std::int64_t>(0, -y);
  const std::int64_t c1 = std::min<std::int64_t>(size, clip.w - x);
  const std::int64_t r1 = std::min<std::int64_t>(size, clip.h - y);
  for (std::int64_t r = r0; r < r1; ++r) {
    const QRgb* s = Row(texture, static_cast<int>((sy + r) % th));
    QRgb* d = Row(dst, static_cast<int>(y + r));
    std::int64_t c = c0;
    std::int64_t col = (sx + c0) % tw;
    while (c < c1) {
      const std::int64_t n = std::min<std::int64_t>(c1 - c, tw - col);
      std::memcpy(d + x + c, s + col, static_cast<std::size_t>(n) * sizeof(QRgb));
      c += n;
      col = 0;
    }
  }
}

// The brush of a pen 3 pixels wide: the 3 x 3 square around (x, y).
inline void Stamp(QImage& image, Clip clip, std::int64_t x, std::int64_t y, QRgb color) {
  if (x >= 1 && y >= 1 && x + 1 < clip.w && y + 1 < clip.h) {
    for (int r = -1; r <= 1; ++r) {
      QRgb* d = Row(image, static_cast<int>(y + r)) + x;
      d[-1] = color;
      d[0] = color;
      d[1] = color;
    }
    return;
  }
  FillRect(image, clip, x - 1, y - 1, 3, 3, color);
}

void ThickLine(QImage& image, Clip clip, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1, QRgb color) {
  if (std::max(x0, x1) + 1 < 0 || std::min(x0, x1) - 1 >= clip.w || std::max(y0, y1) + 1 < 0 ||
      std::min(y0, y1) - 1 >= clip.h) {
    return;
  }
  if (y0 == y1) {
    const std::int64_t a = std::min(x0, x1);
    FillRect(image, clip, a - 1, y0 - 1, std::abs(x1 - x0) + 3, 3, color);
    return;
  }
  if (x0 == x1) {
    const std::int64_t a = std::min(y0, y1);
    FillRect(image, clip, x0 - 1, a - 1, 3, std::abs(y1 - y0) + 3, color);
    return;
  }
  // Bresenham from the first point to the second, both included.
  const std::int64_t dx = std::abs(x1 - x0);
  const std::int64_t dy = -std::abs(y1 - y0);
  const std::int64_t sx = x0 < x1 ? 1 : -1;
  const std::int64_t sy = y0 < y1 ? 1 : -1;
  std::int64_t err = dx + dy;
  for (;;) {
    Stamp(image, clip, x0, y0, color);
    if (x0 == x1 && y0 == y1) break;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// End points of the eight road directions, in bit order, for a square of side s at (px, py).
struct RoadEnd {
  int bit;
  int fx, fy;  // multiples of s div 2 (1) or s (2) to add: 0 none, 1 half, 2 full
};
constexpr RoadEnd kRoadEnds[8] = {{1, 0, 0},  {2, 0, 1},  {4, 0, 2},  {8, 1, 0},
                                  {16, 1, 2}, {32, 2, 0}, {64, 2, 1}, {128, 2, 2}};

std::int64_t RoadOffset(int f, std::int64_t s) {
  return f == 0 ? 0 : (f == 1 ? s / 2 : s);
}

}  // namespace

void DrawThickLine(QImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                   std::int64_t y1, QRgb color) {
  if (image.isNull() || image.depth() != 32) return;
  ThickLine(image, ClipOf(image), x0, y0, x1, y1, color);
}

MapView::MapView() : MapView(LoadViewAssets()) {}

MapView::MapView(ViewAssets assets) : assets_(std::move(assets)) {
  CompleteViewAssets(assets_);
  assets_.base = assets_.base.convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < 5; ++i) radiation_[i] = ApplyBottomLeftKey(assets_.radiation[i]);
  danger_ = ApplyBottomLeftKey(assets_.danger);
  building_ = ApplyBottomLeftKey(assets_.building);
  mine_ = ApplyBottomLeftKey(assets_.mine);
  plant_ = ApplyBottomLeftKey(assets_.plant);
  lab_ = ApplyBottomLeftKey(assets_.lab);
  office_ = ApplyBottomLeftKey(assets_.office);
  routeMark_ = ApplyBottomLeftKey(assets_.routeMark);
  pin_ = ApplyColorKey(assets_.pin, qRgb(255, 255, 255));
  // The marker icons are cut out of the picker once: white pixels are not drawn.
  const QImage picker = assets_.markers.convertToFormat(QImage::Format_RGB32);
  for (int m = 0; m < 16; ++m) {
    markerIcons_[m] =
        ApplyColorKey(picker.copy((m % 4) * 11 + 1, (m / 4) * 11 + 1, 10, 10), qRgb(255, 255, 255));
  }
  for (const QImage& frame : assets_.portalFrames) portalFrames_.push_back(ApplyAlphaMask(frame));
  rulerTop_ = assets_.rulerTop.convertToFormat(QImage::Format_RGB32);
  rulerLeft_ = assets_.rulerLeft.convertToFormat(QImage::Format_RGB32);
  for (QImage& t : textures_) {
    t = QImage(200, 150, QImage::Format_RGB32);
    t.fill(kButtonFace);
  }
  labels_.resize(kSide - 1);
  mini_ = QImage(kSide, kSide, QImage::Format_RGB32);
  mini_.fill(kButtonFace);
  roadPanel_ = QImage(kRoadPanelWidth, kRoadPanelHeight, QImage::Format_RGB32);
  roadPanel_.fill(kButtonFace);
}

void MapView::BuildPalette(const TMapParams& params) {
  // Texture order: terrain 0..3, dome, sea.
  const std::int32_t tints[6] = {params.ColorUnknow, params.ColorRock,   params.ColorRiver,
                                 params.ColorDesert, params.ColorSafety, params.ColorMarine};
  const QImage& base = assets_.base;
  for (int t = 0; t < 6; ++t) {
    // TintColor treats the three channels apart, so one table per channel gives its result.
    std::uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        const std::int32_t out = TintColor(v << (8 * c), tints[t]);
        lut[c][v] = static_cast<std::uint8_t>((out >> (8 * c)) & 0xFF);
      }
    }
    QImage& texture = textures_[t];
    for (int y = 0; y < 150; ++y) {
      const QRgb* s = Row(base, y);
      QRgb* d = Row(texture, y);
      for (int x = 0; x < 200; ++x) {
        d[x] = qRgb(lut[0][qRed(s[x])], lut[1][qGreen(s[x])], lut[2][qBlue(s[x])]);
      }
    }
  }
  groundColors_ = {params.ColorUnknow, params.ColorRock, params.ColorRiver, params.ColorDesert};
}

void MapView::EnsureScreen(const ViewState& state) {
  const int w = std::clamp(state.clientWidth, 0, kMaxScreenSide);
  const int h = std::clamp(state.clientHeight, 0, kMaxScreenSide);
  if (w == 0 || h == 0) {
    screen_ = QImage();
    return;
  }
  if (screen_.width() != w || screen_.height() != h) {
    screen_ = QImage(w, h, QImage::Format_RGB32);
    screen_.fill(kButtonFace);
  }
}

void MapView::DrawMap(const TMap& map, const TMapParams& params, const ViewState& state) {
  const MapGeometry g = ComputeGeometry(state);
  EnsureScreen(state);
  if (buffer_.isNull()) {
    buffer_ = QImage(kBufferSide, kBufferSide, QImage::Format_RGB32);
    buffer_.fill(kButtonFace);
  }
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  FillRect(buffer_, clip, 0, 0, clip.w, clip.h, kButtonFace);
  if (clip.w > 0 && clip.h > 0) {
    DrawTerrain(map, g);
    if (params.ShowGrid) DrawGrid(params, g);
    if (params.ShowRoads) DrawRoads(map, params, g);
    DrawFeatures(map, g, params.Danger);
    DrawLabels(g);
    DrawSelection(g, state);
  }
  // Show the map area: the buffer's drawing where there is one, the background beyond it.
  if (screen_.isNull() || g.W <= 0) return;
  const Clip sc = ClipOf(screen_);
  FillRect(screen_, sc, kLeftColumn, 0, g.W, g.H, kButtonFace);
  CopyBlock(screen_, sc, kLeftColumn, 0, buffer_, 0, 0, clip.w, clip.h);
}

void MapView::DrawTerrain(const TMap& map, const MapGeometry& g) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
    const std::int64_t px = g.Px(x);
    if (px >= clip.w) break;
    for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
      const std::int64_t py = g.Py(y);
      if (py >= clip.h) break;
      int i = 0;
      if (InWorld(x, y)) {
        const auto xi = static_cast<std::int32_t>(x);
        const auto yi = static_cast<std::int32_t>(y);
        i = map.GetTerrain(xi, yi);
        if (map.HasBuildings(xi, yi, kDome) > 0) i = 4;
        if (x == kMinCoord || x == kMaxCoord || y == kMinCoord || y == kMaxCoord) i = 5;
      }
      // The grain follows the square's place in the buffer, not the location.
      CopyTexture(buffer_, clip, px, py, g.S, textures_[i], static_cast<int>(px % 100),
                  static_cast<int>(py % 75));
    }
  }
}

void MapView::DrawGrid(const TMapParams& params, const MapGeometry& g) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  const QRgb color = ToQRgb(params.ColorGrid);
  // Each line ends one pixel before the end the drawing names.
  const std::int64_t bottom = (g.B - g.T + 1) * g.S + kMarginTop;
  const std::int64_t right = (g.R - g.L + 1) * g.S + kMarginLeft;
  for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
    const std::int64_t column = g.Px(x) - 1;
    if (column >= clip.w) break;
    FillRect(buffer_, clip, column, kMarginTop, 1, bottom - kMarginTop, color);
  }
  for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
    const std::int64_t row = g.Py(y) - 1;
    if (row >= clip.h) break;
    FillRect(buffer_, clip, kMarginLeft, row, right - kMarginLeft, 1, color);
  }
}

void MapView::DrawRoads(const TMap& map, const TMapParams& params, const MapGeometry& g) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  const QRgb road = ToQRgb(params.ColorRoad);
  const QRgb street = ToQRgb(params.ColorStreet);
  // Only locations of -179..179 have roads.
  const std::int64_t x0 = std::max<std::int64_t>(g.L, -179);
  const std::int64_t x1 = std::min<std::int64_t>(g.R, 179);
  const std::int64_t y0 = std::max<std::int64_t>(g.T, -179);
  const std::int64_t y1 = std::min<std::int64_t>(g.B, 179);
  const std::int64_t s = g.S;
  for (std::int64_t x = x0; x <= x1; ++x) {
    const std::int64_t px = g.Px(x);
    if (px - 1 >= clip.w) break;  // the brush reaches one pixel past the square
    for (std::int64_t y = y0; y <= y1; ++y) {
      const std::int64_t py = g.Py(y);
      if (py - 1 >= clip.h) break;
      const int r = map.GetRoads(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      if (r % 256 == 0) continue;  // no links; the highway bit alone shows nothing
      const QRgb color = r > 255 ? street : road;
      const std::int64_t cx = px + s / 2;
      const std::int64_t cy = py + s / 2;
      for (const RoadEnd& e : kRoadEnds) {
        if (r & e.bit) {
          ThickLine(buffer_, clip, cx, cy, px + RoadOffset(e.fx, s), py + RoadOffset(e.fy, s),
                    color);
        }
      }
    }
  }
}

void MapView::DrawFeatures(const TMap& map, const MapGeometry& g, std::int32_t danger) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  const std::int64_t s = g.S;
  for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
    const std::int64_t px = g.Px(x);
    if (px - 14 >= clip.w) break;  // no icon starts further left than px + S - 14
    const std::int32_t nx = NormalizeCoord(x);
    for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
      const std::int64_t py = g.Py(y);
      if (py - 13 >= clip.h) break;  // nor further up than py + S - 13
      const bool inWorld = InWorld(x, y);
      const auto xi = static_cast<std::int32_t>(inWorld ? x : 0);
      const auto yi = static_cast<std::int32_t>(inWorld ? y : 0);
      // Radiation, bottom-right.
      const int v = inWorld ? map.GetRadiation(xi, yi) : 0;
      if (v > 0) {
        const int k = v >= 17 ? 4 : (v - 1) / 4;
        BlitKeyed(buffer_, clip, px + s - 14, py + s - 9, radiation_[k]);
      }
      // Barrier sign, top-left.
      if ((inWorld ? map.GetBarrier(xi, yi) : 0) >= danger) {
        BlitKeyed(buffer_, clip, px + 1, py + 1, danger_);
      }
      // Buildings: "other" alone, or mine top-right and the rest bottom-left.
      const int b = inWorld ? map.HasBuildings(xi, yi, 0xFF) : 0;
      if (b & kOtherBuilding) {
        BlitKeyed(buffer_, clip, px + 1, py + s - 13, building_);
      } else if (b != 0) {
        if (b & kMine) BlitKeyed(buffer_, clip, px + s - 11, py + 1, mine_);
        if (b & kPlant) BlitKeyed(buffer_, clip, px + 1, py + s - 13, plant_);
        if (b & kLab) BlitKeyed(buffer_, clip, px + 1, py + s - 13, lab_);
        if (b & kOffice) BlitKeyed(buffer_, clip, px + 1, py + s - 13, office_);
      }
      // Route mark, in the middle; the route layer repeats beyond the world's edge.
      if (map.Route(nx, NormalizeCoord(y)) != 0) {
        BlitKeyed(buffer_, clip, px + s / 2 - 4, py + s / 2 - 4, routeMark_);
      }
      // User marker, top-right, over the mine.
      const int m = inWorld ? map.GetMarker(xi, yi) : 0;
      if (m > 0) BlitKeyed(buffer_, clip, px + s - 11, py, markerIcons_[m]);
    }
  }
}

const QImage& MapView::LabelImage(std::int32_t n) {
  QImage& image = labels_[static_cast<std::size_t>(n + 179)];
  if (!image.isNull()) return image;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return image;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QString text = QString::number(n);
  const QFontMetrics metrics(font);
  // Text on an opaque background: the whole text cell takes the button face.
  image = QImage(std::max(1, metrics.horizontalAdvance(text)), std::max(1, metrics.height()),
                 QImage::Format_RGB32);
  image.fill(kButtonFace);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0));
  painter.drawText(0, metrics.ascent(), text);
  return image;
}

void MapView::DrawLabels(const MapGeometry& g) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  for (const std::vector<MapLabel>& list : {TopLabels(g), LeftLabels(g)}) {
    for (const MapLabel& label : list) {
      const QImage& image = LabelImage(label.value);
      if (!image.isNull()) {
        CopyBlock(buffer_, clip, label.x, label.y, image, 0, 0, image.width(), image.height());
      }
    }
  }
}

void MapView::DrawSelection(const MapGeometry& g, const ViewState& state) {
  const Clip clip = ClipOf(buffer_, g.drawWidth, g.drawHeight);
  const std::int64_t px = g.Px(state.CurrentX);
  const std::int64_t py = g.Py(state.CurrentY);
  const std::int64_t far = g.S - 6;
  const std::int64_t corners[4][2] = {
      {px, py}, {px, py + far}, {px + far, py + far}, {px + far, py}};
  for (const auto& c : corners) {
    FillRect(buffer_, clip, c[0], c[1], 5, 5, kButtonFace);
    FillRect(buffer_, clip, c[0] + 1, c[1] + 1, 3, 3, kSelectionFill);
  }
}

void MapView::DrawRoadPanel(const TMap& map, const TMapParams& params, const ViewState& state) {
  const std::int32_t x = state.CurrentX;
  const std::int32_t y = state.CurrentY;
  int i = map.GetTerrain(x, y);
  if (InWorld(x, y) && map.HasBuildings(x, y, kDome) > 0) i = 4;
  const Clip clip = ClipOf(roadPanel_);
  CopyBlock(roadPanel_, clip, 0, 0, textures_[i], 0, 0, kRoadPanelWidth, kRoadPanelHeight);
  const int r = map.GetRoads(x, y);
  const QRgb color = ToQRgb(r > 255 ? params.ColorStreet : params.ColorRoad);
  static constexpr int kEnds[8][3] = {{1, 1, 1},    {2, 1, 18},  {4, 1, 36},   {8, 21, 1},
                                      {16, 21, 36}, {32, 42, 1}, {64, 42, 18}, {128, 42, 36}};
  for (const auto& e : kEnds) {
    if (r & e[0]) ThickLine(roadPanel_, clip, 21, 18, e[1], e[2], color);
  }
}

void MapView::BuildMiniMap(const TMap& map, const TMapParams& params) {
  const QRgb safety = ToQRgb(params.ColorSafety);
  const QRgb road = ToQRgb(params.ColorRoad);
  const QRgb street = ToQRgb(params.ColorStreet);
  const QRgb danger = ToQRgb(params.ColorMiniDanger);
  const QRgb route = ToQRgb(kRouteColor);
  const QRgb terrain[4] = {ToQRgb(params.ColorUnknow), ToQRgb(params.ColorRock),
                           ToQRgb(params.ColorRiver), ToQRgb(params.ColorDesert)};
  // Row by row through the image; each pixel's colour depends on its own location only.
  for (int y = kMinCoord; y <= kMaxCoord; ++y) {
    QRgb* d = Row(mini_, y + 180);
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      QRgb c;
      int roads = 0;
      if (map.HasBuildings(x, y, kDome) > 0) {
        c = safety;
      } else if (params.ShowMiniRoad && (roads = map.GetRoads(x, y)) > 0) {
        c = roads > 255 ? street : road;
      } else if (map.GetBarrier(x, y) >= params.MiniDanger) {
        c = danger;
      } else if (map.Route(x, y) != 0) {
        c = route;
      } else {
        c = terrain[map.GetTerrain(x, y)];
      }
      d[x + 180] = c;
    }
  }
  if (params.ShowMiniGrid) {
    const QRgb grid = ToQRgb(params.ColorMiniGrid);
    for (int u = 20; u <= 340; u += 20) {
      for (int v = 4; v <= 356; v += 4) {
        Row(mini_, v)[u] = grid;
        Row(mini_, u)[v] = grid;
      }
    }
  }
}

void MapView::PaintMiniMap(const TMapParams& params, const ViewState& state) {
  EnsureScreen(state);
  if (screen_.isNull()) return;
  const Clip sc = ClipOf(screen_);
  CopyBlock(screen_, sc, 1, 26, rulerTop_, 0, 0, rulerTop_.width(), rulerTop_.height());
  CopyBlock(screen_, sc, 1, 35, rulerLeft_, 0, 0, rulerLeft_.width(), rulerLeft_.height());
  CopyBlock(screen_, sc, kMiniLeft, kMiniTop, mini_, 1, 1, kMiniShown, kMiniShown);
  // The outline from (0, 25) to (370, 395) and the separators along the rulers.
  FillRect(screen_, sc, 0, 25, 371, 1, kFrameGrey);
  FillRect(screen_, sc, 0, 395, 371, 1, kFrameGrey);
  FillRect(screen_, sc, 0, 25, 1, 371, kFrameGrey);
  FillRect(screen_, sc, 370, 25, 1, 371, kFrameGrey);
  FillRect(screen_, sc, 10, 35, 1, 361, kFrameGrey);
  FillRect(screen_, sc, 10, 35, 361, 1, kFrameGrey);
  // The frame of the visible part, on the first and last visible columns and rows.
  const MapGeometry g = ComputeGeometry(state);
  auto clamp = [](std::int64_t v) -> std::int64_t {
    if (v <= kMinCoord) return -179;
    if (v >= kMaxCoord) return 179;
    return v;
  };
  const std::int64_t left = clamp(g.L) + 190;
  const std::int64_t right = clamp(g.R) + 190;
  const std::int64_t top = clamp(g.T) + 215;
  const std::int64_t bottom = clamp(g.B) + 215;
  const std::int64_t x0 = std::min(left, right);
  const std::int64_t x1 = std::max(left, right);
  const std::int64_t y0 = std::min(top, bottom);
  const std::int64_t y1 = std::max(top, bottom);
  const QRgb frame = ToQRgb(params.FrameColor);
  FillRect(screen_, sc, x0, y0, x1 - x0 + 1, 1, frame);
  FillRect(screen_, sc, x0, y1, x1 - x0 + 1, 1, frame);
  FillRect(screen_, sc, x0, y0, 1, y1 - y0 + 1, frame);
  FillRect(screen_, sc, x1, y0, 1, y1 - y0 + 1, frame);
}

void MapView::FormPaint(const TMap& map, const TMapParams& params, const ViewState& state) {
  PaintMiniMap(params, state);
  DrawMap(map, params, state);
  DrawRoadPanel(map, params, state);
}

void MapView::Timer1Timer(const TMap& map, ViewState& state) {
  const MapGeometry g = ComputeGeometry(state);
  EnsureScreen(state);
  std::int32_t counter = state.FrameCounter % 99999;
  if (counter < 0) counter += 99999;
  if (screen_.isNull()) {
    state.FrameCounter = (counter + 1) % 99999;
    return;
  }
  const Clip sc = ClipOf(screen_);
  const std::int64_t s = g.S;
  // Portals on even ticks; only locations of the world can have one.
  if (counter % 2 == 0 && !portalFrames_.empty()) {
    const int frames = static_cast<int>(portalFrames_.size());
    const std::int64_t x0 = std::max<std::int64_t>(g.L, kMinCoord);
    const std::int64_t x1 = std::min<std::int64_t>(g.R + 1, kMaxCoord);
    const std::int64_t y0 = std::max<std::int64_t>(g.T, kMinCoord);
    const std::int64_t y1 = std::min<std::int64_t>(g.B + 1, kMaxCoord);
    for (std::int64_t x = x0; x <= x1; ++x) {
      const std::int64_t wx = 392 + (x - g.L) * s + s / 2;
      if (wx >= sc.w) break;
      for (std::int64_t y = y0; y <= y1; ++y) {
        const std::int64_t wy = 8 + (y - g.T) * s + s / 2;
        if (wy >= sc.h) break;
        if (map.HasBuildings(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), kPortal) >
            0) {
          BlitKeyed(screen_, sc, wx, wy, portalFrames_[PortalFrameIndex(counter, x, y, frames)]);
        }
      }
    }
  }
  counter = (counter + 1) % 99999;
  state.FrameCounter = counter;
  // The pin, only in a visible column.
  if (state.MarkerX < g.L || state.MarkerX > g.R) return;
  const std::int64_t dx = (state.MarkerX - g.L) * s;
  const std::int64_t dy = (state.MarkerY - g.T) * s;
  // Restore the marked square and the one above it from the back buffer, one pixel right and
  // down, so the pin's previous place is clean again.
  if (!buffer_.isNull()) {
    std::int64_t sx = dx + 32;
    std::int64_t sy = dy - s + 20;
    std::int64_t w = s + 1;
    std::int64_t h = 2 * s;
    // Cut to the buffer first; the window place moves along with the source.
    const std::int64_t cx0 = std::max<std::int64_t>(sx, 0);
    const std::int64_t cy0 = std::max<std::int64_t>(sy, 0);
    const std::int64_t cx1 = std::min<std::int64_t>(sx + w, kBufferSide);
    const std::int64_t cy1 = std::min<std::int64_t>(sy + h, kBufferSide);
    if (cx0 < cx1 && cy0 < cy1) {
      sx = cx0;
      sy = cy0;
      w = cx1 - cx0;
      h = cy1 - cy0;
      CopyBlock(screen_, sc, sx + kLeftColumn, sy, buffer_, sx, sy, w, h);
    }
  }
  BlitKeyed(screen_, sc, dx + 396 + s / 2, dy + s / 2 + kBounce[counter % 8], pin_);
}

}  // namespace veldmap
