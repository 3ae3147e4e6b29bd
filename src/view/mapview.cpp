#include "view/mapview.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "view/agetint.h"

namespace veldmap {

namespace {

bool InWorld(std::int64_t x, std::int64_t y) {
  return x >= kMinCoord && x <= kMaxCoord && y >= kMinCoord && y <= kMaxCoord;
}

bool OnOuterRing(std::int32_t x, std::int32_t y) {
  return x == kMinCoord || x == kMaxCoord || y == kMinCoord || y == kMaxCoord;
}

// The coordinate of the route layer a shown coordinate reads: the route repeats the world from
// -179 on, so -180 reads the marks of 180.
std::int32_t RouteCoord(std::int32_t c) {
  return c == kMinCoord ? kMaxCoord : c;
}

// Where a road of step `d` (-1, 0 or 1) ends in a square of side s: its near edge, its middle or
// its far edge.
std::int64_t RoadOffset(int d, std::int64_t s) {
  return d < 0 ? 0 : (d == 0 ? s / 2 : s);
}

// The mini-map's dotted grid: lines on the multiples of 20 from 20 to 340, a dot on every
// fourth pixel from 4 to 356.
constexpr int kMiniGridStep = 20;
constexpr int kMiniGridLast = 340;
constexpr int kMiniGridDot = 4;
constexpr int kMiniGridDotLast = 356;

// Whether image pixel (u, v) of the mini-map is a dot of a vertical grid line.
bool OnMiniGridLine(int u, int v) {
  return u >= kMiniGridStep && u <= kMiniGridLast && u % kMiniGridStep == 0 && v >= kMiniGridDot &&
         v <= kMiniGridDotLast && v % kMiniGridDot == 0;
}

// Whether the pixels [x0, x1) x [y0, y1) reach into the part of `s` that is drawn.
bool Reaches(const raster::Surface& s, std::int64_t x0, std::int64_t y0, std::int64_t x1,
             std::int64_t y1) {
  return x1 > s.left && y1 > s.top && x0 < s.w && y0 < s.h;
}

// Calls f(x, y, px, py) with the location each square shows and its top-left corner, for every
// square of the drawing that starts above and left of the end of `buffer` (at ratio r), row of
// squares by row of squares, which keeps the writes close together in memory.
template <typename F>
void ForEachSquare(const MapGeometry& g, const raster::Surface& buffer, std::int64_t r, F f) {
  for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
    const std::int64_t py = g.Py(y);
    if (py * r >= buffer.h) break;
    const std::int32_t wy = ShownCoord(y);
    for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
      const std::int64_t px = g.Px(x);
      if (px * r >= buffer.w) break;
      f(ShownCoord(x), wy, px, py);
    }
  }
}

}  // namespace

using raster::CopyBlock;
using raster::FillRect;
using raster::PixelsOf;
using raster::Sprite;
using raster::Surface;
using raster::SurfaceOf;

MapView::MapView() {
  TakePalette();
}

MapView::MapView(ViewAssets assets) : pictures_(std::move(assets)) {
  TakePalette();
}

void MapView::TakePalette() {
  const std::shared_ptr<const MapPalette> palette = pictures_.Palette(ratio_);
  main_.SetPalette(palette);
  mini_.SetPalette(palette);
  road_.SetPalette(palette);
}

void MapView::SetDevicePixelRatio(int ratio) {
  ratio = std::clamp(ratio, 1, 2);
  if (ratio == ratio_) return;
  ratio_ = ratio;
  TakePalette();
}

void MapView::BuildPalette(const TMapParams& params) {
  pictures_.BuildPalette(params);
  TakePalette();
}

void MainMapDrawing::SetPalette(std::shared_ptr<const MapPalette> palette) {
  if (palette_ && palette && palette_->Ratio() != palette->Ratio()) roadSpansScale_ = 0;
  palette_ = std::move(palette);
}

MiniMapDrawing::MiniMapDrawing() {
  mini_ = QImage(kSide, kSide, QImage::Format_RGB32);
  mini_.fill(kButtonFace);
}

void MiniMapDrawing::SetPalette(std::shared_ptr<const MapPalette> palette) {
  if (!palette_ || !palette || palette_->Ratio() != palette->Ratio()) miniPanel_ = QImage();
  palette_ = std::move(palette);
}

void RoadPanelDrawing::SetPalette(std::shared_ptr<const MapPalette> palette) {
  palette_ = std::move(palette);
  const int r = DevicePixelRatio();
  if (roadPanel_.isNull() || roadPanel_.devicePixelRatio() != r) {
    roadPanel_ = QImage(kRoadPanelWidth * r, kRoadPanelHeight * r, QImage::Format_RGB32);
    roadPanel_.setDevicePixelRatio(r);
    roadPanel_.fill(kButtonFace);
  }
}

void MainMapDrawing::SetAgeClasses(std::vector<std::uint8_t> classes) {
  if (classes.size() != static_cast<std::size_t>(kLocations)) classes.clear();
  ageClasses_ = std::move(classes);
}

void MiniMapDrawing::SetAgeClasses(std::vector<std::uint8_t> classes) {
  if (classes.size() != static_cast<std::size_t>(kLocations)) classes.clear();
  ageClasses_ = std::move(classes);
}

QPoint MainMapDrawing::AgeLegendCorner(const MapGeometry& g) const {
  // The top-right corner, clear of the edges and the labels by a few pixels: the window's status
  // bar lies over the map's lowest rows. On a map too narrow to hold it, it starts right of the
  // labels and is cut at the far edge.
  constexpr int kClearance = 6;
  const QSize size = palette_->Pictures().AgeLegend().size() / DevicePixelRatio();
  return {std::max(kMarginLeft, g.drawWidth - size.width() - kClearance), kMarginTop + kClearance};
}

QRect MainMapDrawing::AgeLegendArea(const ViewState& state) const {
  if (ageClasses_.empty() || !palette_) return {};
  const MapGeometry g = ComputeGeometry(state);
  const QSize size = palette_->Pictures().AgeLegend().size() / DevicePixelRatio();
  return QRect(AgeLegendCorner(g), size) & QRect(0, 0, g.drawWidth, g.drawHeight);
}

void MainMapDrawing::DrawMap(const TMap& map, const TMapParams& params, const ViewState& state) {
  const MapGeometry g = ComputeGeometry(state);
  const int r = DevicePixelRatio();
  if (buffer_.devicePixelRatio() != r) buffer_ = QImage();
  if (buffer_.width() < g.drawWidth * r || buffer_.height() < g.drawHeight * r) {
    // Left unfilled and only ever grown: everything below writes every pixel of the corner it
    // draws, and nothing reads beyond it.
    buffer_ = raster::PresentImage(std::max(buffer_.width(), std::max(g.drawWidth * r, 1)),
                                   std::max(buffer_.height(), std::max(g.drawHeight * r, 1)));
    buffer_.setDevicePixelRatio(r);
  }
  Compose(map, params, state, g, SurfaceOf(buffer_, g.drawWidth * r, g.drawHeight * r));
}

template <typename F>
void MainMapDrawing::ForEachSelectionCopy(const MapGeometry& g, const ViewState& state, F f) {
  // The four squares of a location at (px, py) lie within [px + min(far, 0), px + max(far, 0)
  // + 5) across and down.
  const std::int64_t far = g.S - 6;
  const std::int64_t before = std::min<std::int64_t>(far, 0);
  const std::int64_t side = std::abs(far) + 5;
  // Every copy whose squares reach the drawn part, also into the label margins; the columns
  // and rows tried reach a little further than that, and the test below decides.
  const std::int64_t slack = (kMarginLeft + side) / g.S + 1;
  auto reaches = [](std::int64_t start, std::int64_t length, int drawn) {
    return start < drawn && start + length > 0;
  };
  ForEachRepeat(state.CurrentY, g.T - slack, g.T + g.drawHeight / g.S + slack, [&](std::int64_t y) {
    const std::int64_t py = g.Py(y);
    if (!reaches(py + before, side, g.drawHeight)) return;
    ForEachRepeat(state.CurrentX, g.L - slack, g.L + g.drawWidth / g.S + slack,
                  [&](std::int64_t x) {
                    const std::int64_t px = g.Px(x);
                    if (reaches(px + before, side, g.drawWidth)) f(px, py);
                  });
  });
}

QRegion MainMapDrawing::SelectionArea(const ViewState& state) {
  const MapGeometry g = ComputeGeometry(state);
  const std::int64_t far = g.S - 6;
  const std::int64_t before = std::min<std::int64_t>(far, 0);
  const std::int64_t side = std::abs(far) + 5;
  const QRect drawn(0, 0, g.drawWidth, g.drawHeight);
  auto cut = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, kBufferSide));
  };
  QRegion area;
  ForEachSelectionCopy(g, state, [&](std::int64_t px, std::int64_t py) {
    const std::int64_t left = px + before;
    const std::int64_t top = py + before;
    area += QRect(QPoint(cut(left), cut(top)), QPoint(cut(left + side) - 1, cut(top + side) - 1)) &
            drawn;
  });
  return area;
}

QRegion MainMapDrawing::LocationArea(const ViewState& state, std::int32_t x, std::int32_t y) const {
  const MapGeometry g = ComputeGeometry(state);
  const QRect drawn(0, 0, g.drawWidth, g.drawHeight);
  if (drawn.isEmpty()) return {};
  // No icon reaches further than 16 pixels beyond its square (roads one or two); the portal
  // frame starts 11 pixels before the square's middle.
  constexpr std::int64_t kReach = 16;
  QSize frame;
  if (palette_ && !palette_->Pictures().PortalFrames().empty()) {
    frame = palette_->Pictures().PortalFrames().front().image().size() / DevicePixelRatio();
  }
  auto cut = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -1, kBufferSide + 1));
  };
  auto rect = [&](std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h) {
    return QRect(QPoint(cut(left), cut(top)), QPoint(cut(left + w) - 1, cut(top + h) - 1)) & drawn;
  };
  QRegion area;
  // Every column and row that shows the location, and those of the other side of the seam
  // (-180 and 180 lie 360 apart and share the route marks).
  ForEachRepeat(y, g.T, g.B + 1, [&](std::int64_t row) {
    const std::int64_t py = g.Py(row);
    ForEachRepeat(x, g.L, g.R + 1, [&](std::int64_t column) {
      const std::int64_t px = g.Px(column);
      area += rect(px - kReach, py - kReach, g.S + 2 * kReach, g.S + 2 * kReach);
      if (!frame.isEmpty()) {
        area += rect(px - kMarginLeft + 20 + g.S / 2, py - kMarginTop + 8 + g.S / 2, frame.width(),
                     frame.height());
      }
    });
  });
  return area;
}

void MainMapDrawing::DrawMapPart(const TMap& map, const TMapParams& params, const ViewState& state,
                                 const QRect& part) {
  const MapGeometry g = ComputeGeometry(state);
  const int r = DevicePixelRatio();
  if (buffer_.devicePixelRatio() != r || buffer_.width() < g.drawWidth * r ||
      buffer_.height() < g.drawHeight * r) {
    DrawMap(map, params, state);
    return;
  }
  const QRect drawn = part & QRect(0, 0, g.drawWidth, g.drawHeight);
  if (drawn.isEmpty()) return;
  Surface buffer = SurfaceOf(buffer_, (drawn.right() + 1) * r, (drawn.bottom() + 1) * r);
  buffer.left = drawn.left() * r;
  buffer.top = drawn.top() * r;
  Compose(map, params, state, g, buffer);
}

void MainMapDrawing::Compose(const TMap& map, const TMapParams& params, const ViewState& state,
                             const MapGeometry& g, const Surface& buffer) {
  const int r = DevicePixelRatio();
  // The background shows only in the label margins: the terrain squares cover everything right
  // of and below them, partial squares at the far edges included.
  FillRect(buffer, 0, 0, buffer.w, kMarginTop * r, kButtonFace);
  FillRect(buffer, 0, 0, kMarginLeft * r, buffer.h, kButtonFace);
  if (buffer.w > 0 && buffer.h > 0) {
    DrawTerrain(map, g, buffer);
    if (params.ShowGrid) DrawGrid(params, g, buffer);
    if (params.ShowRoads) DrawRoads(map, params, g, buffer);
    DrawFeatures(map, g, params.Danger, buffer);
    DrawLabels(g, buffer);
    DrawSelection(g, state, buffer);
    // Over everything, so that a part drawn again under it shows it whole.
    if (!ageClasses_.empty()) DrawAgeLegend(g, buffer);
  }
}

void MainMapDrawing::DrawTerrain(const TMap& map, const MapGeometry& g, const Surface& buffer) {
  std::array<raster::Pixels, 6> textures;
  for (int i = 0; i < 6; ++i) textures[i] = PixelsOf(palette_->Texture(i));
  // The age tint lies under the grid, the roads and the icons: a tinted square is a copy of the
  // tinted texture, made when first needed.
  const std::uint8_t* ages = ageClasses_.empty() ? nullptr : ageClasses_.data();
  std::array<raster::Pixels, 6 * kAgeTints> aged{};
  // The squares do not overlap, so the order they are copied in does not matter.
  const std::int64_t r = DevicePixelRatio();
  ForEachSquare(g, buffer, r,
                [&](std::int32_t wx, std::int32_t wy, std::int64_t px, std::int64_t py) {
                  if (!Reaches(buffer, px * r, py * r, (px + g.S) * r, (py + g.S) * r)) return;
                  int i = map.GetTerrain(wx, wy);
                  if (map.HasBuildings(wx, wy, kDome) > 0) i = 4;
                  if (OnOuterRing(wx, wy)) i = 5;  // the outer ring is sea, whatever it stores
                  const raster::Pixels* texture = &textures[i];
                  if (ages != nullptr) {
                    const int a = ages[Index(wx, wy)];
                    if (IsAgeTinted(a)) {
                      raster::Pixels& tinted = aged[i * kAgeTints + a - 1];
                      if (tinted.bits == nullptr) tinted = PixelsOf(palette_->AgeTexture(i, a));
                      texture = &tinted;
                    }
                  }
                  // The grain follows the square's place in the buffer, not the location.
                  raster::CopyTexture(buffer, px * r, py * r, g.S * r, *texture, (px % 100) * r,
                                      (py % 75) * r);
                });
}

void MainMapDrawing::DrawAgeLegend(const MapGeometry& g, const Surface& buffer) {
  const QImage& legend = palette_->Pictures().AgeLegend();
  const QPoint corner = AgeLegendCorner(g);
  const std::int64_t r = DevicePixelRatio();
  CopyBlock(buffer, corner.x() * r, corner.y() * r, PixelsOf(legend), 0, 0, legend.width(),
            legend.height());
}

void MainMapDrawing::DrawGrid(const TMapParams& params, const MapGeometry& g,
                              const Surface& buffer) {
  const QRgb color = ToQRgb(params.ColorGrid);
  const std::int64_t r = DevicePixelRatio();
  // Each line ends one pixel before the end the drawing names. The lines are one device pixel
  // wide at any ratio: the last one of the pixel before each square.
  const std::int64_t bottom = ((g.B - g.T + 1) * g.S + kMarginTop) * r;
  const std::int64_t right = ((g.R - g.L + 1) * g.S + kMarginLeft) * r;
  // Vertical lines on the column before each square, drawn row by row across all of them.
  std::vector<std::int64_t> columns;
  for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
    const std::int64_t column = g.Px(x) * r - 1;
    if (column >= buffer.w) break;
    if (column >= buffer.left) columns.push_back(column);
  }
  const std::int64_t lastRow = std::min<std::int64_t>(bottom, buffer.h);
  for (std::int64_t row = std::max<std::int64_t>(kMarginTop * r, buffer.top); row < lastRow;
       ++row) {
    QRgb* d = buffer.Row(row);
    for (const std::int64_t column : columns) d[column] = color;
  }
  for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
    const std::int64_t row = g.Py(y) * r - 1;
    if (row >= buffer.h) break;
    FillRect(buffer, kMarginLeft * r, row, right - kMarginLeft * r, 1, color);
  }
}

void MainMapDrawing::DrawRoads(const TMap& map, const TMapParams& params, const MapGeometry& g,
                               const Surface& buffer) {
  const QRgb road = ToQRgb(params.ColorRoad);
  const QRgb street = ToQRgb(params.ColorStreet);
  const std::int64_t s = g.S;
  const std::int64_t r = DevicePixelRatio();
  if (roadSpansScale_ != s || roadSpansRatio_ != r) {
    // Every square draws the same lines, only shifted: work them out once per scale.
    for (int i = 0; i < 8; ++i) {
      roadSpans_[i] =
          raster::ThickLineSpans(s / 2 * r, s / 2 * r, RoadOffset(kRoadDirections[i].dx, s) * r,
                                 RoadOffset(kRoadDirections[i].dy, s) * r, static_cast<int>(r));
    }
    roadSpansScale_ = s;
    roadSpansRatio_ = static_cast<int>(r);
  }
  for (std::int64_t x = g.L; x <= g.R; ++x) {
    const std::int64_t px = g.Px(x) * r;
    if (px - r >= buffer.w) break;  // the brush reaches one pixel past the square
    const std::int32_t wx = ShownCoord(x);
    for (std::int64_t y = g.T; y <= g.B; ++y) {
      const std::int64_t py = g.Py(y) * r;
      if (py - r >= buffer.h) break;
      if (!Reaches(buffer, px - r, py - r, px + (s + 2) * r, py + (s + 2) * r)) continue;
      const int links = map.GetRoads(wx, ShownCoord(y));
      if (links % 256 == 0) continue;  // no links; the highway bit alone shows nothing
      const QRgb color = links > 255 ? street : road;
      for (int i = 0; i < 8; ++i) {
        if (links & kRoadDirections[i].bit) {
          raster::FillSpans(buffer, roadSpans_[i], px, py, color);
        }
      }
    }
  }
}

void MainMapDrawing::DrawFeatures(const TMap& map, const MapGeometry& g, std::int32_t danger,
                                  const Surface& buffer) {
  const std::int64_t s = g.S;
  const std::int64_t r = DevicePixelRatio();
  const MapPictures& pictures = palette_->Pictures();
  // Sprites of the current ratio, placed at their device pixel.
  auto at = [&](const Sprite& sprite, std::int64_t x, std::int64_t y) {
    sprite.Draw(buffer, x * r, y * r);
  };
  // (x, y): the location the square shows.
  auto feature = [&](std::int32_t x, std::int32_t y, std::int64_t px, std::int64_t py) {
    // No icon reaches further than 16 pixels beyond its square.
    if (!Reaches(buffer, (px - 16) * r, (py - 16) * r, (px + s + 16) * r, (py + s + 16) * r)) {
      return;
    }
    // Radiation, bottom-right.
    const int v = map.GetRadiation(x, y);
    if (v > 0) at(pictures.Radiation(v >= 17 ? 4 : (v - 1) / 4), px + s - 14, py + s - 9);
    // Barrier sign, top-left.
    if (map.GetBarrier(x, y) >= danger) at(pictures.Danger(), px + 1, py + 1);
    // Buildings: "other" alone, or the mine top-right and the rest bottom-left.
    const int b = map.HasBuildings(x, y, 0xFF);
    if (b & kOtherBuilding) {
      at(pictures.Building(), px + 1, py + s - 13);
    } else if (b != 0) {
      if (b & kMine) at(pictures.Mine(), px + s - 11, py + 1);
      if (b & kPlant) at(pictures.Plant(), px + 1, py + s - 13);
      if (b & kLab) at(pictures.Lab(), px + 1, py + s - 13);
      if (b & kOffice) at(pictures.Office(), px + 1, py + s - 13);
    }
    // Route mark, in the middle.
    if (map.Route(RouteCoord(x), RouteCoord(y)) != 0) {
      at(pictures.RouteMark(), px + s / 2 - 4, py + s / 2 - 4);
    }
    // User marker, top-right, over the mine.
    const int m = map.GetMarker(x, y);
    if (m > 0) at(pictures.MarkerIcon(m), px + s - 11, py);
  };
  // No icon starts further left than px + S - 14 or further up than py + S - 13.
  if (s >= 14) {
    // Every icon then stays inside its own square, so the order of the squares does not
    // matter.
    ForEachSquare(g, buffer, r, feature);
    return;
  }
  // Small squares: icons reach into the neighbours; column by column decides which is on top.
  for (std::int64_t x = g.L; x <= g.R + 1; ++x) {
    const std::int64_t px = g.Px(x);
    if ((px - 14) * r >= buffer.w) break;
    const std::int32_t wx = ShownCoord(x);
    for (std::int64_t y = g.T; y <= g.B + 1; ++y) {
      const std::int64_t py = g.Py(y);
      if ((py - 13) * r >= buffer.h) break;
      feature(wx, ShownCoord(y), px, py);
    }
  }
}

void MainMapDrawing::DrawLabels(const MapGeometry& g, const Surface& buffer) {
  for (const std::vector<MapLabel>& list : {TopLabels(g), LeftLabels(g)}) {
    for (const MapLabel& label : list) {
      const QImage& image = palette_->Pictures().Label(label.value);
      const std::int64_t r = DevicePixelRatio();
      CopyBlock(buffer, label.x * r, label.y * r, PixelsOf(image), 0, 0, image.width(),
                image.height());
    }
  }
}

void MainMapDrawing::DrawSelection(const MapGeometry& g, const ViewState& state,
                                   const Surface& buffer) {
  const std::int64_t far = g.S - 6;
  const std::int64_t r = DevicePixelRatio();
  // Wherever the current location shows: past the world's edge, and more than once when the
  // view is wider than the world.
  ForEachSelectionCopy(g, state, [&](std::int64_t px, std::int64_t py) {
    const std::int64_t corners[4][2] = {
        {px, py}, {px, py + far}, {px + far, py + far}, {px + far, py}};
    for (const auto& c : corners) {
      FillRect(buffer, c[0] * r, c[1] * r, 5 * r, 5 * r, kButtonFace);
      FillRect(buffer, (c[0] + 1) * r, (c[1] + 1) * r, 3 * r, 3 * r, kSelectionFill);
    }
  });
}

void RoadPanelDrawing::DrawRoadPanel(const TMap& map, const TMapParams& params,
                                     const ViewState& state) {
  const std::int32_t x = state.CurrentX;
  const std::int32_t y = state.CurrentY;
  int i = map.GetTerrain(x, y);
  if (InWorld(x, y) && map.HasBuildings(x, y, kDome) > 0) i = 4;
  const int ratio = DevicePixelRatio();
  const Surface panel = SurfaceOf(roadPanel_);
  CopyBlock(panel, 0, 0, PixelsOf(palette_->Texture(i)), 0, 0, panel.w, panel.h);
  const int r = map.GetRoads(x, y);
  const QRgb color = ToQRgb(r > 255 ? params.ColorStreet : params.ColorRoad);
  // The panel's roads run from its centre (21, 18) to its edges.
  static constexpr int kEndX[3] = {1, 21, 42};
  static constexpr int kEndY[3] = {1, 18, 36};
  for (const RoadDirection& d : kRoadDirections) {
    if (r & d.bit) {
      raster::ThickLine(panel, 21 * ratio, 18 * ratio, kEndX[d.dx + 1] * ratio,
                        kEndY[d.dy + 1] * ratio, color, ratio);
    }
  }
}

void MiniMapDrawing::BuildMiniMap(const TMap& map, const TMapParams& params) {
  const MiniMapPalette palette(params);
  const Surface mini = SurfaceOf(mini_);
  // Each pixel's colour depends on its own location only.
  for (int y = kMinCoord; y <= kMaxCoord; ++y) {
    QRgb* d = mini.Row(y + 180);
    for (int x = kMinCoord; x <= kMaxCoord; ++x) d[x + 180] = palette.Color(map, x, y);
  }
  if (!ageClasses_.empty()) {
    // A pass of its own: without the tint the sweep above stays as lean as it was.
    for (int x = kMinCoord; x <= kMaxCoord; ++x) {
      const std::uint8_t* ages = ageClasses_.data() + Index(x, kMinCoord);
      for (int v = 0; v < kSide; ++v) {
        if (IsAgeTinted(ages[v])) {
          QRgb& pixel = mini.Row(v)[x + 180];
          pixel = TintMiniByAge(pixel, ages[v]);
        }
      }
    }
  }
  if (params.ShowMiniGrid) {
    // Dotted lines on the multiples of 20, a dot on every fourth location.
    const QRgb grid = ToQRgb(params.ColorMiniGrid);
    for (int u = kMiniGridStep; u <= kMiniGridLast; u += kMiniGridStep) {
      for (int v = kMiniGridDot; v <= kMiniGridDotLast; v += kMiniGridDot) {
        mini.Row(v)[u] = grid;
        mini.Row(u)[v] = grid;
      }
    }
  }
}

void MiniMapDrawing::BuildMiniMapPixel(const TMap& map, const TMapParams& params, std::int32_t x,
                                       std::int32_t y) {
  if (!InWorld(x, y)) return;
  const int u = x + 180;
  const int v = y + 180;
  QRgb color = AgedColor(MiniMapPalette(params).Color(map, x, y), x, y);
  if (params.ShowMiniGrid && (OnMiniGridLine(u, v) || OnMiniGridLine(v, u))) {
    color = ToQRgb(params.ColorMiniGrid);
  }
  reinterpret_cast<QRgb*>(mini_.scanLine(v))[u] = color;
}

QRgb MiniMapDrawing::AgedColor(QRgb color, std::int32_t x, std::int32_t y) const {
  if (ageClasses_.empty()) return color;
  const int a = ageClasses_[static_cast<std::size_t>(Index(x, y))];
  return IsAgeTinted(a) ? TintMiniByAge(color, a) : color;
}

QRect MiniMapDrawing::PaintMiniMapPixel(const TMapParams& params, const ViewState& state,
                                        std::int32_t x, std::int32_t y) {
  const int u = x + 180;
  const int v = y + 180;
  if (miniPanel_.isNull() || u < 1 || u > kMiniShown || v < 1 || v > kMiniShown) return {};
  const std::int64_t r = DevicePixelRatio();
  const QPoint at(kMiniLeft + u - 1, kMiniTop + v - 1);
  FillRect(SurfaceOf(miniPanel_), at.x() * r, at.y() * r, r, r, mini_.pixel(u, v));
  // The frame may run over the pixel: it stays on top.
  DrawFrame(params, state);
  return QRect(at, QSize(1, 1));
}

void MiniMapDrawing::PaintMiniMap(const TMapParams& params, const ViewState& state) {
  const int r = DevicePixelRatio();
  if (miniPanel_.isNull()) {
    miniPanel_ = QImage(kMiniPanelSide * r, kMiniPanelSide * r, QImage::Format_RGB32);
    miniPanel_.setDevicePixelRatio(r);
    miniPanel_.fill(kButtonFace);
  }
  // Window pixels, less the panel's corner; every line is as wide as a window pixel.
  constexpr int x0 = kMiniPanelLeft;
  constexpr int y0 = kMiniPanelTop;
  const Surface panel = SurfaceOf(miniPanel_);
  auto fill = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, QRgb color) {
    FillRect(panel, x * r, y * r, w * r, h * r, color);
  };
  const QImage& rulerTop = palette_->Pictures().RulerTop();
  const QImage& rulerLeft = palette_->Pictures().RulerLeft();
  CopyBlock(panel, (1 - x0) * r, (26 - y0) * r, PixelsOf(rulerTop), 0, 0, rulerTop.width(),
            rulerTop.height());
  CopyBlock(panel, (1 - x0) * r, (35 - y0) * r, PixelsOf(rulerLeft), 0, 0, rulerLeft.width(),
            rulerLeft.height());
  if (r == 1) {
    CopyBlock(panel, kMiniLeft, kMiniTop, PixelsOf(mini_), 1, 1, kMiniShown, kMiniShown);
  } else {
    // One location is one window pixel: a block of device pixels.
    const QImage shown = mini_.copy(1, 1, kMiniShown, kMiniShown);
    raster::CopyEnlarged(panel, kMiniLeft * r, kMiniTop * r, PixelsOf(shown), r);
  }
  // The outline from (0, 25) to (370, 395) and the separators along the rulers.
  fill(0 - x0, 25 - y0, 371, 1, kFrameGrey);
  fill(0 - x0, 395 - y0, 371, 1, kFrameGrey);
  fill(0 - x0, 25 - y0, 1, 371, kFrameGrey);
  fill(370 - x0, 25 - y0, 1, 371, kFrameGrey);
  fill(10 - x0, 35 - y0, 1, 361, kFrameGrey);
  fill(10 - x0, 35 - y0, 361, 1, kFrameGrey);
  DrawFrame(params, state);
}

void MiniMapDrawing::DrawFrame(const TMapParams& params, const ViewState& state) {
  const std::int64_t r = DevicePixelRatio();
  constexpr int x0 = kMiniPanelLeft;
  constexpr int y0 = kMiniPanelTop;
  const Surface panel = SurfaceOf(miniPanel_);
  auto fill = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, QRgb color) {
    FillRect(panel, x * r, y * r, w * r, h * r, color);
  };
  // The frame of the visible part, on the first and last visible columns and rows, squeezed
  // against the edge when the view reaches past the world.
  const MapGeometry g = ComputeGeometry(state);
  auto clamp = [](std::int64_t v) -> std::int64_t {
    if (v <= kMinCoord) return -179;
    if (v >= kMaxCoord) return 179;
    return v;
  };
  const GridPoint topLeft = MiniMapPixelOf(clamp(g.L), clamp(g.T));
  const GridPoint bottomRight = MiniMapPixelOf(clamp(g.R), clamp(g.B));
  const std::int64_t left = std::min(topLeft.x, bottomRight.x) - x0;
  const std::int64_t right = std::max(topLeft.x, bottomRight.x) - x0;
  const std::int64_t top = std::min(topLeft.y, bottomRight.y) - y0;
  const std::int64_t bottom = std::max(topLeft.y, bottomRight.y) - y0;
  const QRgb frame = ToQRgb(params.FrameColor);
  fill(left, top, right - left + 1, 1, frame);
  fill(left, bottom, right - left + 1, 1, frame);
  fill(left, top, 1, bottom - top + 1, frame);
  fill(right, top, 1, bottom - top + 1, frame);
}

template <typename Draw>
void MainMapDrawing::ForEachOverlaySprite(const TMap& map, const ViewState& state, bool portals,
                                          Draw draw) const {
  if (!palette_) return;  // nothing drawn yet
  const MapGeometry g = ComputeGeometry(state);
  const std::int32_t counter = WrapFrameCounter(state.FrameCounter);
  const std::int64_t s = g.S;
  const MapPictures& pictures = palette_->Pictures();
  const std::vector<Sprite>& portalFrames = pictures.PortalFrames();
  // Portals show the frame of the last even tick, on every square whose location has one; the
  // frame is the location's, so that each copy of a location shows the same.
  if (portals && !portalFrames.empty()) {
    const std::int32_t shown = counter - counter % 2;
    const int frames = static_cast<int>(portalFrames.size());
    // The columns and rows whose frames start inside the drawn part.
    auto last = [s](std::int64_t first, std::int64_t lastShown, int start, int drawn) {
      return std::min(lastShown, first + (drawn - start - s / 2 + s - 1) / s - 1);
    };
    const std::int64_t lastColumn = last(g.L, g.R + 1, 20, g.drawWidth);
    const std::int64_t lastRow = last(g.T, g.B + 1, 8, g.drawHeight);
    auto frameLeft = [&](std::int64_t column) { return 20 + (column - g.L) * s + s / 2; };
    auto frameTop = [&](std::int64_t row) { return 8 + (row - g.T) * s + s / 2; };
    if (lastColumn - g.L < 360 && lastRow - g.T < 360) {
      // No location shows twice: column by column, row by row.
      for (std::int64_t column = g.L; column <= lastColumn; ++column) {
        const std::int32_t x = ShownCoord(column);
        for (std::int64_t row = g.T; row <= lastRow; ++row) {
          const std::int32_t y = ShownCoord(row);
          if (map.HasBuildings(x, y, kPortal) == 0) continue;
          draw(portalFrames[static_cast<std::size_t>(PortalFrameIndex(shown, x, y, frames))],
               frameLeft(column), frameTop(row));
        }
      }
    } else {
      // Each location is asked once, however often it shows; the frames of all its copies are
      // then drawn in the order of their columns and rows, so that overlapping frames cover
      // each other as they would column by column, row by row.
      const ShownCoords columns(g.L, lastColumn);
      const ShownCoords rows(g.T, lastRow);
      struct Frame {
        std::int64_t x, y;
        int index;
      };
      std::vector<Frame> copies;
      for (std::size_t cx = 0; cx < columns.Groups(); ++cx) {
        const std::int32_t x = columns.Coord(cx);
        for (std::size_t cy = 0; cy < rows.Groups(); ++cy) {
          const std::int32_t y = rows.Coord(cy);
          if (map.HasBuildings(x, y, kPortal) == 0) continue;
          const int index = PortalFrameIndex(shown, x, y, frames);
          for (const std::int64_t* column = columns.Begin(cx); column != columns.End(cx);
               ++column) {
            for (const std::int64_t* row = rows.Begin(cy); row != rows.End(cy); ++row) {
              copies.push_back({frameLeft(*column), frameTop(*row), index});
            }
          }
        }
      }
      std::sort(copies.begin(), copies.end(),
                [](const Frame& a, const Frame& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
      for (const Frame& f : copies) {
        draw(portalFrames[static_cast<std::size_t>(f.index)], f.x, f.y);
      }
    }
  }
  // The pin, in every visible column that shows the marked location and every row where it
  // reaches into the drawn part (a row just above the first still shows its lower end).
  const std::int64_t bounce = kBounce[counter % 8];
  const std::int64_t pinHeight = pictures.Pin().image().height() / pictures.Ratio();
  ForEachRepeat(state.MarkerY, g.T - (pinHeight + 8) / s - 2, g.T + g.drawHeight / s + 1,
                [&](std::int64_t y) {
                  const std::int64_t pinY = (y - g.T) * s + s / 2 + bounce;
                  if (pinY + pinHeight <= 0 || pinY >= g.drawHeight) return;
                  ForEachRepeat(state.MarkerX, g.L, std::min(g.R, g.L + g.drawWidth / s + 1),
                                [&](std::int64_t x) {
                                  draw(pictures.Pin(), (x - g.L) * s + 24 + s / 2, pinY);
                                });
                });
}

void MainMapDrawing::ComposeMainMapPart(const TMap& map, const ViewState& state, const QRect& rect,
                                        QImage& out) const {
  const int r = DevicePixelRatio();
  const QSize size = rect.size() * r;
  if (out.size() != size || out.format() != QImage::Format_RGB32) {
    out = QImage(size, QImage::Format_RGB32);
  }
  out.setDevicePixelRatio(r);
  if (rect.isEmpty()) return;
  const Surface part = SurfaceOf(out);
  CopyBlock(part, 0, 0, PixelsOf(buffer_), rect.x() * r, rect.y() * r, size.width(), size.height());
  DrawOverlay(map, state, part, -rect.x() * r, -rect.y() * r);
}

void MainMapDrawing::DrawOverlay(const TMap& map, const ViewState& state, const Surface& target,
                                 std::int64_t x0, std::int64_t y0) const {
  const std::int64_t r = DevicePixelRatio();
  ForEachOverlaySprite(map, state, true, [&](const Sprite& sprite, std::int64_t x, std::int64_t y) {
    // Only what reaches into the target is drawn: a tick repaints a few pixels of a large map.
    const std::int64_t left = x0 + x * r;
    const std::int64_t top = y0 + y * r;
    if (left >= target.w || top >= target.h || left + sprite.image().width() <= 0 ||
        top + sprite.image().height() <= 0) {
      return;
    }
    sprite.Draw(target, left, top);
  });
}

QRegion MainMapDrawing::OverlayRegion(const TMap& map, const ViewState& state, bool portals) const {
  const MapGeometry g = ComputeGeometry(state);
  const QRect area(0, 0, static_cast<int>(std::clamp<std::int64_t>(g.W, 0, kBufferSide)),
                   static_cast<int>(std::clamp<std::int64_t>(g.H, 0, kBufferSide)));
  // One rectangle around all portals: thousands of them would make a region of as many
  // rectangles, dearer to build than the pixels are to paint. The pin's copies (a few at most,
  // far apart) each have their own.
  QRect portalBounds;
  QRegion pins;
  ForEachOverlaySprite(
      map, state, portals, [&](const Sprite& sprite, std::int64_t x, std::int64_t y) {
        const QRect covered = QRect(QPoint(static_cast<int>(x), static_cast<int>(y)),
                                    sprite.image().size() / DevicePixelRatio()) &
                              area;
        if (&sprite == &palette_->Pictures().Pin()) {
          pins += covered;
        } else {
          portalBounds |= covered;
        }
      });
  return pins + portalBounds;
}

QImage MainMapDrawing::ComposeMainMap(const TMap& map, const ViewState& state) const {
  const MapGeometry g = ComputeGeometry(state);
  if (g.drawWidth <= 0 || g.drawHeight <= 0 || buffer_.isNull() ||
      buffer_.devicePixelRatio() != DevicePixelRatio()) {
    return QImage();
  }
  QImage image;
  ComposeMainMapPart(map, state, QRect(0, 0, g.drawWidth, g.drawHeight), image);
  return image;
}

}  // namespace veldmap
