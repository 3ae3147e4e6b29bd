#pragma once

#include <QImage>
#include <QRegion>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

#include "model/tmap.h"
#include "settings/mapparams.h"
#include "view/assets.h"
#include "view/geometry.h"
#include "view/mappictures.h"
#include "view/minimapcolor.h"
#include "view/raster.h"

namespace veldmap {

// The button-face colour of the window: background of the map, its labels and the outline of
// the selection squares.
inline constexpr QRgb kButtonFace = 0xFFF0F0F0u;
inline QColor ButtonFace() {
  return QColor::fromRgb(kButtonFace);
}
// Colours the views use whatever the settings say.
inline constexpr QRgb kSelectionFill = 0xFF0000FFu;  // pure blue
inline constexpr QRgb kFrameGrey = 0xFF808080u;      // lines around the mini-map and its rulers

// The mini-map inside its panel: where image pixel (1, 1) is shown, and the side shown.
inline constexpr int kMiniLeft = 11 - kMiniPanelLeft;
inline constexpr int kMiniTop = 36 - kMiniPanelTop;
inline constexpr int kMiniShown = 359;
// Size of the road panel of the location inspector.
inline constexpr int kRoadPanelWidth = 42;
inline constexpr int kRoadPanelHeight = 36;

// The main map's drawing: its back buffer, whose (0, 0) is the map area's top-left corner
// (window column 372), drawn from a palette of the ratio the view shows it at. A view shows the
// back buffer with the animated overlay composed over it (ComposeMainMapPart).
class MainMapDrawing {
 public:
  // The palette to draw with; one of another ratio makes the next DrawMap draw afresh at that
  // ratio. Until one is set nothing can be drawn.
  void SetPalette(std::shared_ptr<const MapPalette> palette);
  const std::shared_ptr<const MapPalette>& Palette() const { return palette_; }
  int DevicePixelRatio() const { return palette_ ? palette_->Ratio() : 1; }

  // `DrawMap`: composes the main map in the back buffer. The part drawn is MapGeometry's
  // drawWidth x drawHeight, as an image of the ratio times that size.
  void DrawMap(const TMap& map, const TMapParams& params, const ViewState& state);
  // Draws the part `part` (pixels of the back buffer) of the main map again, exactly as DrawMap
  // draws it there, leaving the rest of the back buffer: for a state whose geometry is that of
  // the last DrawMap (the same centre, scale and size), such as one where only the current
  // location moved or one location changed.
  void DrawMapPart(const TMap& map, const TMapParams& params, const ViewState& state,
                   const QRect& part);
  // The pixels of the back buffer the four squares of the current location cover, in every
  // place where it shows.
  static QRegion SelectionArea(const ViewState& state);
  // The pixels of the back buffer and of the overlay that what location (x, y) holds can
  // change, in every place where it shows: its squares, the roads and icons that reach into the
  // neighbours and the portal frame over it.
  QRegion LocationArea(const ViewState& state, std::int32_t x, std::int32_t y) const;
  // Composes the part `rect` (back buffer pixels) of the main map as a window shows it into
  // `out`: the drawing with the overlay over it. `out` is made rect's size when it is not.
  void ComposeMainMapPart(const TMap& map, const ViewState& state, const QRect& rect,
                          QImage& out) const;
  // The animated overlay at state.FrameCounter, over the main map in the back buffer's pixels:
  // on every location with a portal the frame of the last even tick, and the bouncing pin over
  // the marked location when its column shows. Draws it into `target` (device pixels) with the
  // back buffer's (0, 0) at (x, y): only the sprites that reach into the target are drawn.
  void DrawOverlay(const TMap& map, const ViewState& state, const raster::Surface& target,
                   std::int64_t x, std::int64_t y) const;
  // A region around the pixels the overlay covers (the pin alone unless `portals`), so that a
  // view shows only those again after a tick.
  QRegion OverlayRegion(const TMap& map, const ViewState& state, bool portals = true) const;
  // The main map as a window shows it: the drawn part of the back buffer with the overlay.
  QImage ComposeMainMap(const TMap& map, const ViewState& state) const;

  const QImage& BackBuffer() const { return buffer_; }

  // The age class of every location (view/agetint.h), indexed as TMap's Index(x, y): each
  // location of a class 1..kAgeTints is drawn through its tint, and the legend of the tints shows
  // in the bottom-right corner. Empty (or of any other size than kLocations): no tint and no
  // legend, the drawing as ever. Taken by the next DrawMap or DrawMapPart.
  void SetAgeClasses(std::vector<std::uint8_t> classes);
  const std::vector<std::uint8_t>& AgeClasses() const { return ageClasses_; }
  // Where the legend lies in the back buffer for a state, or an empty rectangle when there is no
  // tint: cut to the drawn part, in whose bottom-right corner it sits.
  QRect AgeLegendArea(const ViewState& state) const;

 private:
  // Calls `draw` with every sprite of the overlay and its top-left corner.
  template <typename Draw>
  void ForEachOverlaySprite(const TMap& map, const ViewState& state, bool portals, Draw draw) const;
  void Compose(const TMap& map, const TMapParams& params, const ViewState& state,
               const MapGeometry& g, const raster::Surface& buffer);
  void DrawTerrain(const TMap& map, const MapGeometry& g, const raster::Surface& buffer);
  void DrawGrid(const TMapParams& params, const MapGeometry& g, const raster::Surface& buffer);
  void DrawRoads(const TMap& map, const TMapParams& params, const MapGeometry& g,
                 const raster::Surface& buffer);
  void DrawFeatures(const TMap& map, const MapGeometry& g, std::int32_t danger,
                    const raster::Surface& buffer);
  void DrawLabels(const MapGeometry& g, const raster::Surface& buffer);
  void DrawSelection(const MapGeometry& g, const ViewState& state, const raster::Surface& buffer);
  void DrawAgeLegend(const MapGeometry& g, const raster::Surface& buffer);
  // The legend's top-left corner in the back buffer for a drawing of that geometry.
  QPoint AgeLegendCorner(const MapGeometry& g) const;
  // Calls f(px, py) with the top-left corner of every square that shows the current location
  // and whose selection squares reach into the drawn part.
  template <typename F>
  static void ForEachSelectionCopy(const MapGeometry& g, const ViewState& state, F f);

  std::shared_ptr<const MapPalette> palette_;
  QImage buffer_;
  // The spans of the eight road lines of a square at (0, 0), for the scale and ratio they were
  // made for.
  std::int64_t roadSpansScale_ = 0;
  int roadSpansRatio_ = 0;
  std::array<std::vector<raster::Span>, 8> roadSpans_;
  std::vector<std::uint8_t> ageClasses_;
};

// The mini-map: the world at one pixel per location (ratio-free), and the panel a view shows
// at its ratio, with the rulers and lines and the frame of what the main map shows.
class MiniMapDrawing {
 public:
  MiniMapDrawing();
  // The pictures of the rulers, of the view's ratio; another ratio drops the panel.
  void SetPalette(std::shared_ptr<const MapPalette> palette);
  const std::shared_ptr<const MapPalette>& Palette() const { return palette_; }
  int DevicePixelRatio() const { return palette_ ? palette_->Ratio() : 1; }

  // `BuildMiniMap`: recomputes every pixel of the mini-map image.
  void BuildMiniMap(const TMap& map, const TMapParams& params);
  // Recomputes the pixel of location (x, y) alone, exactly as BuildMiniMap makes it.
  void BuildMiniMapPixel(const TMap& map, const TMapParams& params, std::int32_t x, std::int32_t y);
  // `PaintMiniMap`: composes the mini-map panel: the mini-map with its rulers and lines and the
  // frame of the part of the world the main map shows.
  void PaintMiniMap(const TMapParams& params, const ViewState& state);
  // Composes again the panel's pixel of location (x, y) from the mini-map image, with the
  // frame over it, as PaintMiniMap would; the panel's pixels (ratio 1) it covers, or an empty
  // rectangle when the panel is not made yet or does not show the location.
  QRect PaintMiniMapPixel(const TMapParams& params, const ViewState& state, std::int32_t x,
                          std::int32_t y);

  // The mini-map panel, kMiniPanelSide square, as the last PaintMiniMap composed it.
  const QImage& MiniPanel() const { return miniPanel_; }
  const QImage& MiniMapImage() const { return mini_; }

  // The age classes as the main map takes them (MainMapDrawing::SetAgeClasses): each location of
  // a class 1..kAgeTints gets its tint. Taken by the next BuildMiniMap or BuildMiniMapPixel.
  void SetAgeClasses(std::vector<std::uint8_t> classes);
  const std::vector<std::uint8_t>& AgeClasses() const { return ageClasses_; }

 private:
  void DrawFrame(const TMapParams& params, const ViewState& state);
  // The mini-map colour of a location with its age tint.
  QRgb AgedColor(QRgb color, std::int32_t x, std::int32_t y) const;

  std::vector<std::uint8_t> ageClasses_;
  std::shared_ptr<const MapPalette> palette_;
  QImage mini_;
  QImage miniPanel_;
};

// The road panel of the location inspector: the current location's ground and road links.
class RoadPanelDrawing {
 public:
  // The palette to draw with; another ratio makes the panel of the button face at that ratio.
  void SetPalette(std::shared_ptr<const MapPalette> palette);
  const std::shared_ptr<const MapPalette>& Palette() const { return palette_; }
  int DevicePixelRatio() const { return palette_ ? palette_->Ratio() : 1; }

  // `DrawRoadPanel`: draws the inspector's road panel for the current location.
  void DrawRoadPanel(const TMap& map, const TMapParams& params, const ViewState& state);
  const QImage& RoadPanel() const { return roadPanel_; }

 private:
  std::shared_ptr<const MapPalette> palette_;
  QImage roadPanel_;
};

// The three drawings of the main window at one ratio, with their pictures, without any widget:
// what the command line renders and the tests compare the window with. The window's views each
// own their drawing instead and share the pictures.
class MapView {
 public:
  // Takes the pictures (missing or misfit ones replaced by placeholders) and prepares them once.
  explicit MapView(ViewAssets assets);
  MapView();  // with the program's own pictures

  // Draws for screens of `ratio` (1 or 2; anything else is clamped) device pixels per pixel:
  // every drawing below is then an image of ratio times the size in each direction, with that
  // device pixel ratio, and everything in it is where it is at ratio 1 in pixels of the window,
  // drawn at the finer resolution from pictures of twice the size. Changing the ratio keeps the
  // palette and the mini-map; the drawings are made again by the next calls.
  void SetDevicePixelRatio(int ratio);
  int DevicePixelRatio() const { return ratio_; }

  // `BuildPalette`: tints the base picture into the six terrain textures and sets the colours of
  // the four ground buttons.
  void BuildPalette(const TMapParams& params);
  void DrawMap(const TMap& map, const TMapParams& params, const ViewState& state) {
    main_.DrawMap(map, params, state);
  }
  void DrawMapPart(const TMap& map, const TMapParams& params, const ViewState& state,
                   const QRect& part) {
    main_.DrawMapPart(map, params, state, part);
  }
  static QRegion SelectionArea(const ViewState& state) {
    return MainMapDrawing::SelectionArea(state);
  }
  void DrawRoadPanel(const TMap& map, const TMapParams& params, const ViewState& state) {
    road_.DrawRoadPanel(map, params, state);
  }
  void BuildMiniMap(const TMap& map, const TMapParams& params) { mini_.BuildMiniMap(map, params); }
  void PaintMiniMap(const TMapParams& params, const ViewState& state) {
    mini_.PaintMiniMap(params, state);
  }
  void ComposeMainMapPart(const TMap& map, const ViewState& state, const QRect& rect,
                          QImage& out) const {
    main_.ComposeMainMapPart(map, state, rect, out);
  }
  void DrawOverlay(const TMap& map, const ViewState& state, const raster::Surface& target,
                   std::int64_t x, std::int64_t y) const {
    main_.DrawOverlay(map, state, target, x, y);
  }
  QRegion OverlayRegion(const TMap& map, const ViewState& state, bool portals = true) const {
    return main_.OverlayRegion(map, state, portals);
  }
  QImage ComposeMainMap(const TMap& map, const ViewState& state) const {
    return main_.ComposeMainMap(map, state);
  }
  // The age tint of the main map and the mini-map (MainMapDrawing::SetAgeClasses), taken by the
  // next drawings.
  void SetAgeClasses(const std::vector<std::uint8_t>& classes) {
    main_.SetAgeClasses(classes);
    mini_.SetAgeClasses(classes);
  }
  QRect AgeLegendArea(const ViewState& state) const { return main_.AgeLegendArea(state); }

  const QImage& BackBuffer() const { return main_.BackBuffer(); }
  const QImage& MiniPanel() const { return mini_.MiniPanel(); }
  const QImage& MiniMapImage() const { return mini_.MiniMapImage(); }
  const QImage& RoadPanel() const { return road_.RoadPanel(); }
  // Terrain texture 0..5 (terrain 0..3, dome, sea), RGB32 200 x 150 (times the ratio).
  const QImage& Texture(int index) const { return main_.Palette()->Texture(index); }
  // Colour of the ground button 0..3 (0x00BBGGRR), as the last BuildPalette set it.
  std::int32_t GroundColor(int index) const { return main_.Palette()->GroundColor(index); }

 private:
  // Hands the palette of the current ratio to the three drawings.
  void TakePalette();

  PictureStore pictures_;
  int ratio_ = 1;
  MainMapDrawing main_;
  MiniMapDrawing mini_;
  RoadPanelDrawing road_;
};

}  // namespace veldmap
