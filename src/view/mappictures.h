#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "settings/mapparams.h"
#include "view/agetint.h"
#include "view/assets.h"
#include "view/raster.h"

namespace veldmap {

// The pictures the drawings take their pixels from, made once for screens of one device pixel
// ratio (1 or 2): the sprites, the rulers of the mini-map, the ground the textures are tinted
// from and the coordinate labels. Shared read-only by every view of that ratio.
class MapPictures {
 public:
  // `pictures` is the picture set of that ratio (twice the size at ratio 2), complete.
  MapPictures(const ViewAssets& pictures, int ratio);

  int Ratio() const { return ratio_; }
  const raster::Sprite& Radiation(int level) const { return radiation_[level]; }
  const raster::Sprite& Danger() const { return danger_; }
  const raster::Sprite& Building() const { return building_; }
  const raster::Sprite& Mine() const { return mine_; }
  const raster::Sprite& Plant() const { return plant_; }
  const raster::Sprite& Lab() const { return lab_; }
  const raster::Sprite& Office() const { return office_; }
  const raster::Sprite& RouteMark() const { return routeMark_; }
  const raster::Sprite& Pin() const { return pin_; }
  const raster::Sprite& MarkerIcon(int marker) const { return markerIcons_[marker]; }
  const std::vector<raster::Sprite>& PortalFrames() const { return portalFrames_; }
  const QImage& Base() const { return base_; }
  const QImage& RulerTop() const { return rulerTop_; }
  const QImage& RulerLeft() const { return rulerLeft_; }
  // The coordinate label of value n (-179..179), text on the button face, rendered on first use
  // (blank without a GUI application).
  const QImage& Label(std::int32_t n) const;
  // The legend of the age tint: a framed box on the button face with its title and a swatch and
  // meaning for each tint, rendered on first use (swatches alone without a GUI application).
  const QImage& AgeLegend() const;

 private:
  int ratio_ = 1;
  std::array<raster::Sprite, 5> radiation_;
  raster::Sprite danger_, building_, mine_, plant_, lab_, office_, routeMark_, pin_;
  std::array<raster::Sprite, 16> markerIcons_;
  std::vector<raster::Sprite> portalFrames_;
  QImage base_;
  QImage rulerTop_, rulerLeft_;
  // Rendered on first use: a label cell is the same whoever asks for it first.
  mutable std::vector<QImage> labels_;
  mutable QImage ageLegend_;
};

// The pictures of one ratio with the settings' colours: the six terrain textures (terrain 0..3,
// dome, sea) tinted from the ground, and the colours of the four ground buttons. Made afresh
// whenever the colours change; never changed afterwards.
class MapPalette {
 public:
  // Untinted (textures of the button face) without colours.
  MapPalette(std::shared_ptr<const MapPictures> pictures, const std::optional<TMapParams>& colours);

  const MapPictures& Pictures() const { return *pictures_; }
  int Ratio() const { return pictures_->Ratio(); }
  // Terrain texture 0..5, RGB32 200 x 150 (times the ratio).
  const QImage& Texture(int index) const { return textures_[index]; }
  // Colour of the ground button 0..3 (0x00BBGGRR).
  std::int32_t GroundColor(int index) const { return groundColors_[index]; }
  // Terrain texture 0..5 under the age tint of class 1..kAgeTints (view/agetint.h), made on first
  // use: a tinted square is then a copy like any other.
  const QImage& AgeTexture(int index, int ageClass) const;

 private:
  std::shared_ptr<const MapPictures> pictures_;
  std::array<QImage, 6> textures_;
  mutable std::array<QImage, 6 * kAgeTints> ageTextures_;
  std::array<std::int32_t, 4> groundColors_{};
};

// Where the views get their pictures: the picture sets (the program's own, or given), the
// pictures made from them per ratio, and the palettes of the current colours per ratio.
class PictureStore {
 public:
  // Takes the pictures (missing or misfit ones replaced by placeholders).
  explicit PictureStore(ViewAssets assets);
  PictureStore();  // with the program's own pictures

  // The pictures for `ratio` (clamped to 1..2), made on first use.
  std::shared_ptr<const MapPictures> Pictures(int ratio);
  // The palette of the last BuildPalette for `ratio` (clamped to 1..2), made on first use.
  std::shared_ptr<const MapPalette> Palette(int ratio);
  // `BuildPalette`: the colours of the textures and the ground buttons; palettes asked for from
  // now on are made with them.
  void BuildPalette(const TMapParams& params);

 private:
  bool ownPictures_ = false;  // the program's pictures, whose sharp versions can be loaded
  ViewAssets assets_;
  ViewAssets sharpAssets_;  // the set for ratio 2, made on first use
  std::optional<TMapParams> colours_;
  std::array<std::shared_ptr<const MapPictures>, 2> pictures_;
  std::array<std::shared_ptr<const MapPalette>, 2> palettes_;
};

}  // namespace veldmap
