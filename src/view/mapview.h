#pragma once

#include <QImage>
#include <QRegion>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

#include "model/tmap.h"
#include "settings/mapparams.h"
#include "view/assets.h"
#include "view/geometry.h"
#include "view/minimapcolor.h"
#include "view/raster.h"

namespace veldmap {

// The button-face colour of the window: background of the map, its labels and the outline of
// the selection squares.
inline constexpr QRgb kButtonFace = 0xFFF0F0F0u;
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

// The main window's drawings, without any widget: the six terrain textures, the main map's back
// buffer, the mini-map image with its panel, and the road panel. Each view of the window shows
// one of them: the main map its back buffer with the animated overlay composed over it
// (ComposeMainMapPart), the mini-map its panel, the inspector its road panel.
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
  // `DrawMap`: composes the main map in the back buffer, whose (0, 0) is the map area's top-left
  // corner (window column 372). The part drawn is MapGeometry's drawWidth x drawHeight.
  void DrawMap(const TMap& map, const TMapParams& params, const ViewState& state);
  // Draws the part `part` (pixels of the back buffer) of the main map again, exactly as DrawMap
  // draws it there, leaving the rest of the back buffer: for a state whose geometry is that of
  // the last DrawMap (the same centre, scale and size), such as one where only the current
  // location moved.
  void DrawMapPart(const TMap& map, const TMapParams& params, const ViewState& state,
                   const QRect& part);
  // The pixels of the back buffer the four squares of the current location cover, in every
  // place where it shows.
  static QRegion SelectionArea(const ViewState& state);
  // `DrawRoadPanel`: draws the inspector's road panel for the current location.
  void DrawRoadPanel(const TMap& map, const TMapParams& params, const ViewState& state);
  // `BuildMiniMap`: recomputes every pixel of the mini-map image.
  void BuildMiniMap(const TMap& map, const TMapParams& params);
  // `PaintMiniMap`: composes the mini-map panel: the mini-map with its rulers and lines and the
  // frame of the part of the world the main map shows.
  void PaintMiniMap(const TMapParams& params, const ViewState& state);
  // The animated overlay at state.FrameCounter, over the main map in the back buffer's pixels:
  // on every location with a portal the frame of the last even tick, and the bouncing pin over
  // the marked location when its column shows.
  // Composes the part `rect` (back buffer pixels) of the main map as a window shows it into
  // `out`: the drawing with the overlay over it. `out` is made rect's size when it is not.
  void ComposeMainMapPart(const TMap& map, const ViewState& state, const QRect& rect,
                          QImage& out) const;
  // Draws the overlay into `target` (device pixels) with the back buffer's (0, 0) at
  // (x, y): only the sprites that reach into the target are drawn.
  void DrawOverlay(const TMap& map, const ViewState& state, const raster::Surface& target,
                   std::int64_t x, std::int64_t y) const;
  // A region around the pixels the overlay covers (the pin alone unless `portals`), so that a
  // view shows only those again after a tick.
  QRegion OverlayRegion(const TMap& map, const ViewState& state, bool portals = true) const;
  // The main map as a window shows it: the drawn part of the back buffer with the overlay.
  QImage ComposeMainMap(const TMap& map, const ViewState& state) const;

  const QImage& BackBuffer() const { return buffer_; }
  // The mini-map panel, kMiniPanelSide square, as the last PaintMiniMap composed it.
  const QImage& MiniPanel() const { return miniPanel_; }
  const QImage& MiniMapImage() const { return mini_; }
  const QImage& RoadPanel() const { return roadPanel_; }
  // Terrain texture 0..5 (terrain 0..3, dome, sea), RGB32 200 x 150 (times the ratio).
  const QImage& Texture(int index) const { return textures_[index]; }
  // Colour of the ground button 0..3 (0x00BBGGRR), as the last BuildPalette set it.
  std::int32_t GroundColor(int index) const { return groundColors_[index]; }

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
  // Calls f(px, py) with the top-left corner of every square that shows the current location
  // and whose selection squares reach into the drawn part.
  template <typename F>
  static void ForEachSelectionCopy(const MapGeometry& g, const ViewState& state, F f);
  const QImage& LabelImage(std::int32_t n);
  // Makes the sprites, rulers and textures from the picture set of the current ratio.
  void Prepare(const ViewAssets& pictures);
  void TintTextures();

  int ratio_ = 1;
  bool ownPictures_ = false;  // the program's pictures, whose sharp versions can be loaded
  ViewAssets assets_;
  ViewAssets sharpAssets_;  // the set for ratio 2, made on first use
  std::array<std::int32_t, 6> tints_{};
  bool tinted_ = false;
  std::array<QImage, 6> textures_;
  std::array<std::int32_t, 4> groundColors_{};
  std::array<raster::Sprite, 5> radiation_;
  raster::Sprite danger_, building_, mine_, plant_, lab_, office_, routeMark_, pin_;
  std::array<raster::Sprite, 16> markerIcons_;
  std::vector<raster::Sprite> portalFrames_;
  QImage base_;  // the ground the textures are tinted from, at the current ratio
  QImage rulerTop_, rulerLeft_;
  std::vector<QImage> labels_;  // rendered coordinate labels, by value + 179
  QImage buffer_;
  QImage mini_;
  QImage miniPanel_;
  QImage roadPanel_;
  // The spans of the eight road lines of a square at (0, 0), for the scale they were made for.
  std::int64_t roadSpansScale_ = 0;
  std::array<std::vector<raster::Span>, 8> roadSpans_;
};

}  // namespace veldmap
