/*
 * Turns picture sets into the pixels the drawings copy: keyed sprites, rulers, text labels, the
 * age legend and terrain textures tinted with the settings' colours. PictureStore keeps the sets
 * and caches one MapPictures and one MapPalette per ratio, and each palette shares ownership of
 * the pictures it was tinted from. New colours drop the palettes but leave the pictures and their
 * rendered labels in place. Labels, legend and age textures are filled in by const getters, where
 * a null image means not made yet; these caches take no lock, so calls on a shared object must
 * come one at a time.
 */
#include "view/mappictures.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "model/tmap.h"
#include "view/mapview.h"
#include "view/tintcolor.h"

namespace veldmap {

using raster::Sprite;

MapPictures::MapPictures(const ViewAssets& pictures, int ratio) : ratio_(ratio) {
  const int r = ratio_;
  for (int i = 0; i < 5; ++i) radiation_[i] = Sprite(ApplyBottomLeftKey(pictures.radiation[i]));
  danger_ = Sprite(ApplyBottomLeftKey(pictures.danger));
  building_ = Sprite(ApplyBottomLeftKey(pictures.building));
  mine_ = Sprite(ApplyBottomLeftKey(pictures.mine));
  plant_ = Sprite(ApplyBottomLeftKey(pictures.plant));
  lab_ = Sprite(ApplyBottomLeftKey(pictures.lab));
  office_ = Sprite(ApplyBottomLeftKey(pictures.office));
  routeMark_ = Sprite(ApplyBottomLeftKey(pictures.routeMark));
  pin_ = Sprite(ApplyColorKey(pictures.pin, qRgb(255, 255, 255)));
  // The marker icons are cut out of the picker once: white pixels are not drawn.
  const QImage picker = pictures.markers.convertToFormat(QImage::Format_RGB32);
  // The picker is a 4 x 4 grid of 10-pixel icons, each behind a one-pixel line, so cells repeat
  // every 11 pixels. Marker 6 is column 2, row 1 and starts at (23, 12); at ratio 2 that becomes
  // (46, 24) with a side of 20.
  for (int m = 0; m < 16; ++m) {
    markerIcons_[m] = Sprite(
        ApplyColorKey(picker.copy(((m % 4) * 11 + 1) * r, ((m / 4) * 11 + 1) * r, 10 * r, 10 * r),
                      qRgb(255, 255, 255)));
  }
  for (const QImage& frame : pictures.portalFrames) {
    portalFrames_.emplace_back(ApplyAlphaMask(frame));
  }
  rulerTop_ = pictures.rulerTop.convertToFormat(QImage::Format_RGB32);
  rulerLeft_ = pictures.rulerLeft.convertToFormat(QImage::Format_RGB32);
  // MapPalette reads the rows of this image as QRgb values, which needs a 32-bit format.
  base_ = pictures.base.convertToFormat(QImage::Format_RGB32);
  labels_.assign(kSide - 1, QImage());
}

// Values -179..179 map to slots 0..358; n is not checked, so callers must stay in that range. The
// list is never resized after construction, so a returned reference lasts as long as this object.
// A blank result leaves its slot null, and a later call with a GUI application still renders it.
const QImage& MapPictures::Label(std::int32_t n) const {
  QImage& image = labels_[static_cast<std::size_t>(n + 179)];
  if (!image.isNull()) return image;
  // The font needs a GUI application; without one the labels stay blank.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return image;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QString text = QString::number(n);
  const QFontMetrics metrics(font);
  // Text on an opaque background: the whole text cell takes the button face. At a higher ratio
  // the same cell holds the text drawn at the finer resolution.
  const int r = ratio_;
  // At least one pixel each way: a null image could not be painted on and would look like a label
  // not made yet.
  image = QImage(std::max(1, metrics.horizontalAdvance(text)) * r,
                 std::max(1, metrics.height()) * r, QImage::Format_RGB32);
  // From here the painter counts in window pixels, so the font size and text position below need
  // no factor r.
  image.setDevicePixelRatio(r);
  image.fill(kButtonFace);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0));
  // drawText takes the baseline, so the ascent puts the top of the text cell at row 0.
  painter.drawText(0, metrics.ascent(), text);
  return image;
}

// The first call settles the form: a legend made without a GUI application is kept and stays
// without text, unlike a blank label, which is tried again.
const QImage& MapPictures::AgeLegend() const {
  if (!ageLegend_.isNull()) return ageLegend_;
  // Window pixels; the picture holds them at the ratio's finer resolution.
  constexpr int kPad = 5;
  constexpr int kSwatchWidth = 16;
  constexpr int kSwatchHeight = 11;
  constexpr int kGap = 5;
  // The font needs a GUI application; without one the legend shows its swatches alone.
  const bool text = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QString title = QString::fromUtf8(kAgeLegendTitle);
  int titleWidth = 0;
  int textWidth = 0;
  int lineHeight = kSwatchHeight + 3;
  int ascent = 0;
  if (text) {
    const QFontMetrics metrics(font);
    titleWidth = metrics.horizontalAdvance(title);
    for (const AgeTint& tint : kAgeTintTable) {
      textWidth = std::max(textWidth, metrics.horizontalAdvance(QString::fromUtf8(tint.meaning)));
    }
    lineHeight = std::max(lineHeight, metrics.height() + 2);
    ascent = metrics.ascent();
  }
  const int rowsTop = kPad + (text ? lineHeight : 0);
  const int width =
      kPad + std::max(titleWidth, kSwatchWidth + (text ? kGap + textWidth : 0)) + kPad;
  // Each row already ends in two spare pixels, which count towards the bottom padding. Without
  // text the rows are 14 high and start at 5, so the height is 5 + 14 * kAgeTints + 3 and the
  // width 5 + 16 + 5 = 26.
  const int height = rowsTop + kAgeTints * lineHeight + kPad - 2;
  const int r = ratio_;
  ageLegend_ = QImage(width * r, height * r, QImage::Format_RGB32);
  ageLegend_.setDevicePixelRatio(r);
  ageLegend_.fill(kButtonFace);
  QPainter painter(&ageLegend_);
  // Outlines one window pixel wide, as the mini-map's: filled, not stroked.
  painter.fillRect(0, 0, width, height, QColor::fromRgb(kFrameGrey));
  painter.fillRect(1, 1, width - 2, height - 2, QColor::fromRgb(kButtonFace));
  painter.setFont(font);
  if (text) {
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(kPad, kPad + ascent, title);
  }
  for (int i = 0; i < kAgeTints; ++i) {
    const int top = rowsTop + i * lineHeight;
    // Centres the swatch in the row less its two spare pixels: a row of 17 gives (17 - 2 - 11) / 2
    // = 2 pixels above it.
    const int swatchTop = top + (lineHeight - 2 - kSwatchHeight) / 2;
    painter.fillRect(kPad, swatchTop, kSwatchWidth, kSwatchHeight, QColor(64, 64, 64));
    painter.fillRect(kPad + 1, swatchTop + 1, kSwatchWidth - 2, kSwatchHeight - 2,
                     QColor::fromRgb(kAgeTintTable[i].color));
    if (text) {
      painter.setPen(QColor(0, 0, 0));
      painter.drawText(kPad + kSwatchWidth + kGap, top + ascent,
                       QString::fromUtf8(kAgeTintTable[i].meaning));
    }
  }
  return ageLegend_;
}

MapPalette::MapPalette(std::shared_ptr<const MapPictures> pictures,
                       const std::optional<TMapParams>& colours)
    : pictures_(std::move(pictures)) {
  // Read through the member, as the parameter has been moved from and is null by now.
  const int r = pictures_->Ratio();
  for (QImage& t : textures_) {
    t = QImage(200 * r, 150 * r, QImage::Format_RGB32);
    t.fill(kButtonFace);
  }
  // Without colours the textures stay plain and the ground colours stay 0.
  if (!colours) return;
  const TMapParams& params = *colours;
  groundColors_ = {params.ColorUnknow, params.ColorRock, params.ColorRiver, params.ColorDesert};
  // Texture order: terrain 0..3, dome, sea.
  const std::array<std::int32_t, 6> tints = {params.ColorUnknow, params.ColorRock,
                                             params.ColorRiver,  params.ColorDesert,
                                             params.ColorSafety, params.ColorMarine};
  const QImage& base = pictures_->Base();
  for (int t = 0; t < 6; ++t) {
    // TintColor treats the three channels apart, so one table per channel gives its result.
    std::uint8_t lut[3][256];
    // Channel 0 is red, as in 0x00BBGGRR. Each value is tinted alone in its channel and read back
    // from the same place: v = 0x40 in green goes in as 0x4000 and comes out of bits 8..15. That
    // takes 768 TintColor calls per texture instead of one for each of at least 30000 pixels.
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        const std::int32_t out = TintColor(v << (8 * c), tints[t]);
        lut[c][v] = static_cast<std::uint8_t>((out >> (8 * c)) & 0xFF);
      }
    }
    const raster::Surface d = raster::SurfaceOf(textures_[t]);
    // The bounds are the texture's, so the base must be at least 200 x 150 times the ratio.
    for (int y = 0; y < d.h; ++y) {
      const QRgb* src = reinterpret_cast<const QRgb*>(base.constScanLine(y));
      QRgb* dst = d.Row(y);
      for (int x = 0; x < d.w; ++x) {
        dst[x] = qRgb(lut[0][qRed(src[x])], lut[1][qGreen(src[x])], lut[2][qBlue(src[x])]);
      }
    }
  }
}

// Classes count from 1, hence the - 1 in the slot: texture 2, class 1 is slot 2 * kAgeTints. A
// made texture is never replaced, so pointers to its pixels hold while the palette lives.
const QImage& MapPalette::AgeTexture(int index, int ageClass) const {
  QImage& made = ageTextures_[static_cast<std::size_t>(index * kAgeTints + ageClass - 1)];
  if (!made.isNull()) return made;
  made = textures_[static_cast<std::size_t>(index)].copy();
  const raster::Surface d = raster::SurfaceOf(made);
  for (int y = 0; y < d.h; ++y) {
    QRgb* row = d.Row(y);
    for (int x = 0; x < d.w; ++x) row[x] = TintByAge(row[x], ageClass);
  }
  return made;
}

PictureStore::PictureStore() : PictureStore(LoadViewAssets()) {
  // Set after the delegated constructor has run, since a delegating constructor cannot initialise
  // members itself.
  ownPictures_ = true;
}

PictureStore::PictureStore(ViewAssets assets) : assets_(std::move(assets)) {
  CompleteViewAssets(assets_);
}

std::shared_ptr<const MapPictures> PictureStore::Pictures(int ratio) {
  ratio = std::clamp(ratio, 1, 2);
  // A reference to the cache slot, so assigning to it below stores the result for the next call.
  std::shared_ptr<const MapPictures>& made = pictures_[static_cast<std::size_t>(ratio - 1)];
  if (made) return made;
  if (ratio == 1) {
    made = std::make_shared<const MapPictures>(assets_, 1);
    return made;
  }
  if (sharpAssets_.base.isNull()) {
    if (ownPictures_) {
      sharpAssets_ = LoadViewAssets(ratio);
    } else {
      // Pictures given by the caller: their own pixels, each made a block.
      sharpAssets_.portalFrames.resize(assets_.portalFrames.size());
      CompleteViewAssets(sharpAssets_, ratio, assets_);
    }
  }
  made = std::make_shared<const MapPictures>(sharpAssets_, ratio);
  return made;
}

std::shared_ptr<const MapPalette> PictureStore::Palette(int ratio) {
  ratio = std::clamp(ratio, 1, 2);
  std::shared_ptr<const MapPalette>& made = palettes_[static_cast<std::size_t>(ratio - 1)];
  if (!made) made = std::make_shared<const MapPalette>(Pictures(ratio), colours_);
  return made;
}

// Resetting drops only the store's own references. A view holding an old palette keeps it alive
// and goes on drawing with the old colours until it is handed the result of a new Palette call, as
// MapView::TakePalette does.
void PictureStore::BuildPalette(const TMapParams& params) {
  colours_ = params;
  for (std::shared_ptr<const MapPalette>& palette : palettes_) palette.reset();
}

}  // namespace veldmap
