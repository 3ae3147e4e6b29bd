#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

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

// Mini-map region of the window: where image pixel (1, 1) is shown, and the side shown.
inline constexpr int kMiniLeft = 11;
inline constexpr int kMiniTop = 36;
inline constexpr int kMiniShown = 359;
// Size of the road panel of the location inspector.
inline constexpr int kRoadPanelWidth = 42;
inline constexpr int kRoadPanelHeight = 36;

// The main window's drawings, without any widget: the six terrain textures, the main map's back
// buffer, the mini-map image, the road panel and the "screen", an image of the window's client
// area holding what the window shows. `DrawMap` and `PaintMiniMap` copy into the screen, each
// timer tick draws the portal frames and the pin into it; a widget only has to show it.
// Outside the mini-map region and the map area the screen is left at the button-face colour.
class MapView {
 public:
  // Takes the pictures (missing or misfit ones replaced by placeholders) and prepares them once.
  explicit MapView(ViewAssets assets);
  MapView();  // with the program's own pictures

  // `BuildPalette`: tints the base picture into the six terrain textures and sets the colours of
  // the four ground buttons.
  void BuildPalette(const TMapParams& params);
  // `DrawMap`: composes the main map in the back buffer and copies it to the screen.
  void DrawMap(const TMap& map, const TMapParams& params, const ViewState& state);
  // `DrawRoadPanel`: draws the inspector's road panel for the current location.
  void DrawRoadPanel(const TMap& map, const TMapParams& params, const ViewState& state);
  // `BuildMiniMap`: recomputes every pixel of the mini-map image.
  void BuildMiniMap(const TMap& map, const TMapParams& params);
  // `PaintMiniMap`: copies the mini-map with its rulers and lines to the screen and draws the
  // frame of the part of the world the main map shows.
  void PaintMiniMap(const TMapParams& params, const ViewState& state);
  // The whole window repaint: PaintMiniMap, DrawMap and DrawRoadPanel, in this order.
  void PaintWindow(const TMap& map, const TMapParams& params, const ViewState& state);
  // One tick of the animation timer: draws the portals (on even ticks) and the pin
  // into the screen and advances FrameCounter.
  void AdvanceOverlay(const TMap& map, ViewState& state);
  // The part of the screen the last AdvanceOverlay drew into (empty when it drew nothing), so
  // that a window shows only that part again.
  const QRect& OverlayBounds() const { return overlayBounds_; }

  const QImage& Screen() const { return screen_; }
  const QImage& BackBuffer() const { return buffer_; }
  const QImage& MiniMapImage() const { return mini_; }
  const QImage& RoadPanel() const { return roadPanel_; }
  // Terrain texture 0..5 (terrain 0..3, dome, sea), RGB32 200 x 150.
  const QImage& Texture(int index) const { return textures_[index]; }
  // Colour of the ground button 0..3 (0x00BBGGRR), as the last BuildPalette set it.
  std::int32_t GroundColor(int index) const { return groundColors_[index]; }

 private:
  void EnsureScreen(const ViewState& state);
  // Gives the back buffer's pixels left of `right` in rows top..bottom-1 the background colour
  // where no drawing has defined them yet.
  void DefineBuffer(std::int64_t right, std::int64_t top, std::int64_t bottom);
  void DrawTerrain(const TMap& map, const MapGeometry& g, const raster::Surface& buffer);
  void DrawGrid(const TMapParams& params, const MapGeometry& g, const raster::Surface& buffer);
  void DrawRoads(const TMap& map, const TMapParams& params, const MapGeometry& g,
                 const raster::Surface& buffer);
  void DrawFeatures(const TMap& map, const MapGeometry& g, std::int32_t danger,
                    const raster::Surface& buffer);
  void DrawLabels(const MapGeometry& g, const raster::Surface& buffer);
  void DrawSelection(const MapGeometry& g, const ViewState& state, const raster::Surface& buffer);
  const QImage& LabelImage(std::int32_t n);

  ViewAssets assets_;
  std::array<QImage, 6> textures_;
  std::array<std::int32_t, 4> groundColors_{};
  std::array<raster::Sprite, 5> radiation_;
  raster::Sprite danger_, building_, mine_, plant_, lab_, office_, routeMark_, pin_;
  std::array<raster::Sprite, 16> markerIcons_;
  std::vector<raster::Sprite> portalFrames_;
  QImage rulerTop_, rulerLeft_;
  std::vector<QImage> labels_;  // rendered coordinate labels, by value + 179
  QImage buffer_;
  // Per row of the back buffer, how many pixels from the left hold a drawing or the background.
  std::vector<int> definedWidth_;
  QImage mini_;
  QImage roadPanel_;
  QImage screen_;
  QRect overlayBounds_;
  // The spans of the eight road lines of a square at (0, 0), for the scale they were made for.
  std::int64_t roadSpansScale_ = 0;
  std::array<std::vector<raster::Span>, 8> roadSpans_;
};

}  // namespace veldmap
